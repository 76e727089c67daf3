// The field shared by the Square and Shark ciphers: GF(2^8) with the reduction
// polynomial x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1 (1F5h), and their common
// S-box pair (square_tables.h). Everything here is usable at compile
// time, so both ciphers build their word tables as constant data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vantrel/cipher/square_tables.h"

namespace vantrel::square {

inline constexpr unsigned kFieldPolynomial = 0x1F5;

// The product of a and b in the field, by shift and add; zero when either
// factor is zero.
constexpr std::uint8_t FieldMultiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  unsigned shifted = a;
  for (unsigned rest = b; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0) product ^= shifted;
    shifted <<= 1;
    if ((shifted & 0x100) != 0) shifted ^= kFieldPolynomial;
  }
  return static_cast<std::uint8_t>(product);
}

constexpr bool IsInverseBoxPair(const std::array<std::uint8_t, 256>& box,
                                const std::array<std::uint8_t, 256>& inverse) {
  for (std::size_t x = 0; x < box.size(); ++x) {
    if (inverse[box[x]] != x) return false;
  }
  return true;
}
static_assert(IsInverseBoxPair(kSBox, kInverseSBox));

}  // namespace vantrel::square
