// The tables of the Square block cipher (1997) that the Square hash carries
// with it, computed at compile time: the S-box (inversion in GF(2^8) modulo
// 1F5 hex followed by Square's affine map), the column-mixing table T of the
// key schedule and the four round tables T0..T3 that join the S-box and the
// column mixing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vantrel::square_hash {

constexpr std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  unsigned x = a;
  for (unsigned y = b; y != 0; y >>= 1) {
    if ((y & 1) != 0) product ^= x;
    x <<= 1;
    if ((x & 0x100) != 0) x ^= 0x1F5;
  }
  return static_cast<std::uint8_t>(product);
}

// a^254, the inverse of a (0 for 0).
constexpr std::uint8_t GfInverse(std::uint8_t a) {
  std::uint8_t result = 1;
  std::uint8_t power = a;
  for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) result = GfMultiply(result, power);
    power = GfMultiply(power, power);
  }
  return result;
}

// Output bit j of the affine map is the parity of kAffineRows[j] and the
// input, then the constant B1 hex is added.
inline constexpr std::array<std::uint8_t, 8> kAffineRows = {0x01, 0x03, 0x05, 0x0F,
                                                            0x1F, 0x3D, 0x7B, 0xD6};
inline constexpr std::uint8_t kAffineConstant = 0xB1;

constexpr std::array<std::uint8_t, 256> MakeSBox() {
  std::array<std::uint8_t, 256> box{};
  for (std::size_t x = 0; x < 256; ++x) {
    const std::uint8_t inverse = GfInverse(static_cast<std::uint8_t>(x));
    std::uint8_t value = kAffineConstant;
    for (std::size_t j = 0; j < 8; ++j) {
      value ^= static_cast<std::uint8_t>((std::popcount<std::uint8_t>(kAffineRows[j] & inverse) & 1)
                                         << j);
    }
    box[x] = value;
  }
  return box;
}

inline constexpr std::array<std::uint8_t, 256> kSBox = MakeSBox();

// The column of bytes (2x, x, x, 3x) as a little-endian word.
constexpr std::uint32_t MixColumnWord(std::uint8_t x) {
  return GfMultiply(x, 2) | std::uint32_t{x} << 8 | std::uint32_t{x} << 16 |
         std::uint32_t{GfMultiply(x, 3)} << 24;
}

using WordTable = std::array<std::uint32_t, 256>;

constexpr WordTable MakeMixTable() {
  WordTable table{};
  for (std::size_t x = 0; x < 256; ++x) table[x] = MixColumnWord(static_cast<std::uint8_t>(x));
  return table;
}

// T0[x] is the column of S[x], T1..T3 the same rotated left by 8, 16, 24 bits.
constexpr std::array<WordTable, 4> MakeRoundTables() {
  std::array<WordTable, 4> tables{};
  for (std::size_t x = 0; x < 256; ++x) {
    const std::uint32_t column = MixColumnWord(kSBox[x]);
    for (std::size_t t = 0; t < 4; ++t) tables[t][x] = std::rotl(column, static_cast<int>(8 * t));
  }
  return tables;
}

inline constexpr WordTable kMixTable = MakeMixTable();
inline constexpr std::array<WordTable, 4> kRoundTables = MakeRoundTables();

static_assert(kSBox[0] == 0xB1 && kSBox[1] == 0xCE && kSBox[255] != kSBox[254]);

}  // namespace vantrel::square_hash
