// Constant tables of Twofish, built at compile time from the definitions of
// the published cipher: the byte permutations q0 and q1 (from their 4-bit
// tables) and the MDS matrix folded with the last permutation of each byte's
// chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::twofish {

using Nibbles = std::array<std::uint8_t, 16>;
using Permutation = std::array<std::uint8_t, 256>;

// The four 4-bit tables t0..t3 of one permutation.
struct PermutationNibbles {
  Nibbles t0, t1, t2, t3;
};

constexpr PermutationNibbles kQ0Nibbles{
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr PermutationNibbles kQ1Nibbles{
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};

constexpr std::uint8_t RotateNibbleRight(std::uint8_t nibble) {
  return static_cast<std::uint8_t>(((nibble >> 1) | (nibble << 3)) & 0xF);
}

// Two rounds of mixing the byte's halves, each followed by two 4-bit tables.
constexpr Permutation MakePermutation(const PermutationNibbles& t) {
  Permutation q{};
  for (unsigned x = 0; x < 256; ++x) {
    std::uint8_t a = static_cast<std::uint8_t>(x >> 4);
    std::uint8_t b = static_cast<std::uint8_t>(x & 0xF);
    const auto mix = [](std::uint8_t& high, std::uint8_t& low, const Nibbles& ta,
                        const Nibbles& tb) {
      const std::uint8_t a1 = high ^ low;
      const std::uint8_t b1 = (high ^ RotateNibbleRight(low) ^ (high << 3)) & 0xF;
      high = ta[a1];
      low = tb[b1];
    };
    mix(a, b, t.t0, t.t1);
    mix(a, b, t.t2, t.t3);
    q[x] = static_cast<std::uint8_t>(b << 4 | a);
  }
  return q;
}

inline constexpr Permutation kQ0 = MakePermutation(kQ0Nibbles);
inline constexpr Permutation kQ1 = MakePermutation(kQ1Nibbles);

// Product in GF(2^8) modulo the given polynomial (with its x^8 term).
constexpr std::uint8_t MultiplyInField(std::uint8_t a, std::uint8_t b, unsigned polynomial) {
  unsigned product = 0;
  unsigned shifted = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) product ^= shifted;
    shifted <<= 1;
    if (shifted & 0x100) shifted ^= polynomial;
  }
  return static_cast<std::uint8_t>(product);
}

constexpr unsigned kMdsPolynomial = 0x169;
constexpr unsigned kRsPolynomial = 0x14D;

// The MDS matrix, rows by columns; row r of the product is byte r of g's word.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kMds{{
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
}};

using WordTable = std::array<std::uint32_t, 256>;

// Column `column` of the MDS matrix times q[x], as a little-endian word.
constexpr WordTable MakeFoldedMdsColumn(std::size_t column, const Permutation& q) {
  WordTable table{};
  for (unsigned x = 0; x < 256; ++x) {
    std::uint32_t word = 0;
    for (std::size_t row = 0; row < 4; ++row) {
      word |= std::uint32_t{MultiplyInField(kMds[row][column], q[x], kMdsPolynomial)} << (8 * row);
    }
    table[x] = word;
  }
  return table;
}

// U0..U3: byte i's last permutation folded into MDS column i (q1, q0, q1, q0).
inline constexpr std::array<WordTable, 4> kFoldedMds{
    MakeFoldedMdsColumn(0, kQ1),
    MakeFoldedMdsColumn(1, kQ0),
    MakeFoldedMdsColumn(2, kQ1),
    MakeFoldedMdsColumn(3, kQ0),
};

}  // namespace vantrel::twofish
