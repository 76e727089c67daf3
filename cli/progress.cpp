#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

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

ProgressBar::ProgressBar(const Input& input)
    : active_(::isatty(STDERR_FILENO) == 1 && InputFileSize(input) > kProgressMinimumSize) {
  if (!active_) return;
  label_ = ProgressLabel(input.value);
  previous_handler_ = std::exchange(
      ProgressHandler, TProgressEvent([this](TObject* /*sender*/, std::int64_t current,
                                             std::int64_t maximal) { Report(current, maximal); }));
}

ProgressBar::~ProgressBar() {
  if (!active_) return;
  ProgressHandler = std::move(previous_handler_);
  Clear();
}

void ProgressBar::Report(std::int64_t current, std::int64_t maximal) {
  if (current == 0 && maximal == 0) {  // the end of a run
    Clear();
    return;
  }
  if (maximal <= 0) return;
  const auto percent = static_cast<int>(std::clamp<std::int64_t>(current * 100 / maximal, 0, 100));
  if (percent != drawn_percent_) Draw(percent);
}

void ProgressBar::Draw(int percent) {
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r" + label_ + " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  char number[8];
  std::snprintf(number, sizeof number, "] %3d%%", percent);
  line += number;
  std::fputs(line.c_str(), stderr);
  drawn_percent_ = percent;
  drawn_width_ = line.size() - 1;
}

void ProgressBar::Clear() {
  if (drawn_width_ == 0) return;
  const std::string blank = "\r" + std::string(drawn_width_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  drawn_width_ = 0;
  drawn_percent_ = -1;
}

}  // namespace vantrel::cli
