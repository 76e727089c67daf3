// A one-line progress bar on standard error, drawn from the library's
// progress reports (ProgressHandler) while a long file is processed. A
// signal that ends the process blanks it out first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "cli/inputs.h"
#include "vantrel/protection/protection.h"

namespace vantrel::cli {

// Files up to this size finish too fast for a bar to be of use.
inline constexpr std::int64_t kProgressMinimumSize = std::int64_t{1} << 20;

// The bar line itself: "LABEL [####......]  NN%", redrawn in place.
class BarLine {
 public:
  explicit BarLine(std::string label) : label_(std::move(label)) {}
  // Draws the bar when the percentage differs from the one drawn.
  void Show(std::int64_t current, std::int64_t maximal);
  // Blanks the bar out, if one is drawn.
  void Clear();

 private:
  std::string label_;
  int drawn_percent_ = -1;
  std::size_t drawn_width_ = 0;
};

class ProgressBar {
 public:
  // Draws only when standard error is a terminal and the input is a file of
  // more than kProgressMinimumSize bytes; otherwise it does nothing.
  explicit ProgressBar(const Input& input);
  // Clears the bar and gives the progress hook back to its previous holder.
  ~ProgressBar();

  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  void Report(std::int64_t current, std::int64_t maximal);

  bool active_ = false;
  BarLine line_{{}};
  TProgressEvent previous_handler_;
};

// One bar for inputs hashed side by side on several threads: the bytes done
// of all of them against their sum, under a label such as "12 files".
class SummedProgress {
 public:
  // Draws only when standard error is a terminal and the bytes expected are
  // more than kProgressMinimumSize; otherwise it does nothing.
  explicit SummedProgress(std::string label);
  // Clears the bar.
  ~SummedProgress();

  SummedProgress(const SummedProgress&) = delete;
  SummedProgress& operator=(const SummedProgress&) = delete;

  // Counts bytes to be done, as inputs are handed in, and bytes done; any
  // thread may call them.
  void Expect(std::int64_t bytes);
  void Add(std::int64_t bytes);
  // Clears the bar and keeps it away while the holder writes to standard
  // error or output; it comes back with the next Add after the lock goes.
  std::unique_lock<std::mutex> Hold();

 private:
  const bool active_;
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> done_{0};
  std::mutex mutex_;
  BarLine line_;
};

}  // namespace vantrel::cli
