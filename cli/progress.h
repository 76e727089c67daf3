// A one-line progress bar on standard error, drawn from the library's
// progress reports (ProgressHandler) while a long file is processed.
#pragma once

#include <cstdint>
#include <string>

#include "cli/inputs.h"
#include "vantrel/protection/protection.h"

namespace vantrel::cli {

// Files up to this size finish too fast for a bar to be of use.
inline constexpr std::int64_t kProgressMinimumSize = std::int64_t{1} << 20;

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
  void Draw(int percent);
  void Clear();

  bool active_ = false;
  std::string label_;
  TProgressEvent previous_handler_;
  int drawn_percent_ = -1;
  std::size_t drawn_width_ = 0;
};

}  // namespace vantrel::cli
