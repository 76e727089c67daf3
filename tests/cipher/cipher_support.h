// Byte helpers shared by the cipher tests.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hexadecimal digits; blanks are skipped.
inline Bytes Hex(std::string_view hex) {
  Bytes bytes;
  int high = -1;
  for (const char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

// A recognisable byte pattern of the given length.
inline Bytes Pattern(std::size_t size, std::uint8_t seed = 7) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 29 + seed);
  return bytes;
}

// size bytes from the generator.
inline Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

inline Bytes ToBytes(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}
inline Bytes ToBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string ToString(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace vantrel::testing
