// Splits a fuzzer's input into small choices and the rest as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte as a choice among count (0 when the input is used up).
  std::size_t Choose(std::size_t count) {
    if (rest_.empty() || count == 0) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte % count;
  }

  // Text up to the next newline (which is consumed), or everything left.
  std::string_view Line() {
    const std::size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return line;
  }

  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace vantrel::fuzz
