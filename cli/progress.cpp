#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/signal_cleanup.h"

namespace vantrel::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 32;

// The path, shortened from the left so that its end (the file name) shows.
std::string ProgressLabel(const std::string& path) {
  if (path.size() <= kLabelWidth) return path;
  return "..." + path.substr(path.size() - (kLabelWidth - 3));
}

}  // namespace

void BarLine::Show(std::int64_t current, std::int64_t maximal) {
  if (maximal <= 0) return;
  const auto percent = static_cast<int>(std::clamp<std::int64_t>(current * 100 / maximal, 0, 100));
  if (percent == drawn_percent_) return;
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r" + label_ + " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  char number[8];
  std::snprintf(number, sizeof number, "] %3d%%", percent);
  line += number;
  // Told before it is drawn: a signal right after the drawing blanks it.
  SetProgressWidthOnSignal(std::max(drawn_width_, line.size() - 1));
  std::fputs(line.c_str(), stderr);
  drawn_percent_ = percent;
  drawn_width_ = line.size() - 1;
}

void BarLine::Clear() {
  if (drawn_width_ == 0) return;
  const std::string blank = "\r" + std::string(drawn_width_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  SetProgressWidthOnSignal(0);  // a signal before this blanks the line once more
  drawn_width_ = 0;
  drawn_percent_ = -1;
}

ProgressBar::ProgressBar(const Input& input)
    : active_(::isatty(STDERR_FILENO) == 1 && InputFileSize(input) > kProgressMinimumSize) {
  if (!active_) return;
  InstallSignalCleanup();
  line_ = BarLine(ProgressLabel(input.value));
  previous_handler_ = std::exchange(
      ProgressHandler, TProgressEvent([this](TObject* /*sender*/, std::int64_t current,
                                             std::int64_t maximal) { Report(current, maximal); }));
}

ProgressBar::~ProgressBar() {
  if (!active_) return;
  ProgressHandler = std::move(previous_handler_);
  line_.Clear();
}

void ProgressBar::Report(std::int64_t current, std::int64_t maximal) {
  if (current == 0 && maximal == 0) {  // the end of a run
    line_.Clear();
    return;
  }
  line_.Show(current, maximal);
}

SummedProgress::SummedProgress(std::string label)
    : active_(::isatty(STDERR_FILENO) == 1), line_(ProgressLabel(label)) {
  if (active_) InstallSignalCleanup();
}

SummedProgress::~SummedProgress() {
  const std::lock_guard lock(mutex_);
  line_.Clear();
}

void SummedProgress::Expect(std::int64_t bytes) {
  if (bytes > 0) total_.fetch_add(bytes, std::memory_order_relaxed);
}

void SummedProgress::Add(std::int64_t bytes) {
  if (!active_ || bytes <= 0) return;
  done_.fetch_add(bytes, std::memory_order_relaxed);
  const std::int64_t total = total_.load(std::memory_order_relaxed);
  if (total <= kProgressMinimumSize) return;
  // The count read under the lock: a thread that drew later never draws
  // less than one before it.
  const std::lock_guard lock(mutex_);
  line_.Show(std::min(done_.load(std::memory_order_relaxed), total), total);
}

std::unique_lock<std::mutex> SummedProgress::Hold() {
  std::unique_lock lock(mutex_);
  line_.Clear();
  return lock;
}

}  // namespace vantrel::cli
