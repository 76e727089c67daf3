// Helpers of the sealed-file tests: hexadecimal bytes and reproducible data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::seal_test {

// Reads two digits per byte; OR-ing with 0x20 folds 'A' to 'F' into lower case, so "Ff" gives 15
// << 4 | 15 = 255. Digits are not checked, and an odd last digit is dropped.
inline std::vector<std::uint8_t> Hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
  }
  return bytes;
}

// Copies the characters as bytes, with no terminator.
inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string Text(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// Reproducible bytes of every value.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) {
    // A 32-bit linear congruential step that wraps mod 2^32, and each byte takes bits 23 to 30;
    // for seed 1 the step gives 1103527590, and 1103527590 >> 23 = 131.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 23);
  }
  return bytes;
}

}  // namespace vantrel::seal_test
