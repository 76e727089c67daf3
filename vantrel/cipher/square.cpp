#include "vantrel/cipher/square.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "vantrel/cipher/square_field.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

using square::FieldMultiply;
using RoundKey = TCipher_Square::RoundKey;
using WordTable = std::array<std::uint32_t, 256>;

constexpr int kRounds = 8;

// The word whose bytes, least significant first, are c0 x, c1 x, c2 x, c3 x:
// byte x of a row multiplied by the four coefficients of a row polynomial.
constexpr std::uint32_t CoefficientWord(std::uint8_t x, const std::array<std::uint8_t, 4>& c) {
  return std::uint32_t{FieldMultiply(c[0], x)} | std::uint32_t{FieldMultiply(c[1], x)} << 8 |
         std::uint32_t{FieldMultiply(c[2], x)} << 16 | std::uint32_t{FieldMultiply(c[3], x)} << 24;
}

// theta multiplies every row by 2 + x + x^2 + 3x^3; its inverse by E + 9x + Dx^2 + Bx^3.
constexpr std::array<std::uint8_t, 4> kTheta = {0x02, 0x01, 0x01, 0x03};
constexpr std::array<std::uint8_t, 4> kInverseTheta = {0x0E, 0x09, 0x0D, 0x0B};

// Whether the product of the two row polynomials modulo x^4 + 1 is 1.
constexpr bool IsInversePair(const std::array<std::uint8_t, 4>& a,
                             const std::array<std::uint8_t, 4>& b) {
  for (std::size_t j = 0; j < 4; ++j) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 4; ++i) sum ^= FieldMultiply(a[i], b[(j + 4 - i) % 4]);
    if (sum != (j == 0 ? 1 : 0)) return false;
  }
  return true;
}
static_assert(IsInversePair(kTheta, kInverseTheta));

// Entry x: the theta coefficients times x (for applying theta to round keys).
constexpr WordTable kThetaTable = [] {
  WordTable table{};
  for (std::size_t x = 0; x < 256; ++x) {
    table[x] = CoefficientWord(static_cast<std::uint8_t>(x), kTheta);
  }
  return table;
}();

// Four tables of one round: table k, entry x holds box[x] times the
// coefficients, rotated left by 8k bits (the byte taken from row k lands in
// column k of the new row).
constexpr std::array<WordTable, 4> RoundTables(const std::array<std::uint8_t, 256>& box,
                                               const std::array<std::uint8_t, 4>& coefficients) {
  std::array<WordTable, 4> tables{};
  for (std::size_t x = 0; x < 256; ++x) {
    const std::uint32_t word = CoefficientWord(box[x], coefficients);
    for (int k = 0; k < 4; ++k) tables[k][x] = std::rotl(word, 8 * k);
  }
  return tables;
}

// gamma, pi and theta in one lookup per byte, for both directions.
constexpr std::array<WordTable, 4> kEncryptTables = RoundTables(square::kSBox, kTheta);
constexpr std::array<WordTable, 4> kDecryptTables =
    RoundTables(square::kInverseSBox, kInverseTheta);

constexpr std::uint8_t ByteOf(std::uint32_t word, int k) {
  return static_cast<std::uint8_t>(word >> (8 * k));
}

// theta on one row word.
std::uint32_t ThetaRow(std::uint32_t row) {
  return kThetaTable[ByteOf(row, 0)] ^ RotateLeft(kThetaTable[ByteOf(row, 1)], 8) ^
         RotateLeft(kThetaTable[ByteOf(row, 2)], 16) ^ RotateLeft(kThetaTable[ByteOf(row, 3)], 24);
}

// One step of the key evolution: the round constant enters byte a(0, 0);
// row 3 is rotated so that its column j + 1 lands in column j.
RoundKey NextRoundKey(const RoundKey& key, std::uint32_t constant) {
  RoundKey next;
  next[0] = key[0] ^ RotateRight(key[3], 8) ^ constant;
  next[1] = key[1] ^ next[0];
  next[2] = key[2] ^ next[1];
  next[3] = key[3] ^ next[2];
  return next;
}

enum class Direction { kEncrypt, kDecrypt };

// Lanes blocks at once from source to dest, the shared walk of both
// directions: xor the first key, seven table rounds, then box and
// transposition alone with the last key. Row i of a round's result takes
// byte i of every row (the transposition). The rounds of independent blocks
// are interleaved, so that their table lookups overlap instead of waiting on
// each other.
template <std::size_t Lanes, Direction direction>
inline void Crypt(const std::array<RoundKey, 9>& keys, const std::uint8_t* source,
                  std::uint8_t* dest) {
  constexpr bool kEncrypt = direction == Direction::kEncrypt;
  const auto& tables = kEncrypt ? kEncryptTables : kDecryptTables;
  const auto& box = kEncrypt ? square::kSBox : square::kInverseSBox;

  std::array<RoundKey, Lanes> state;
  for (std::size_t n = 0; n < Lanes; ++n) {
    for (int i = 0; i < 4; ++i) state[n][i] = LoadLE32(source + 16 * n + 4 * i) ^ keys[0][i];
  }
#pragma GCC unroll 7
  for (int round = 1; round < kRounds; ++round) {
    for (std::size_t n = 0; n < Lanes; ++n) {
      const RoundKey& s = state[n];
      RoundKey next;
      for (int i = 0; i < 4; ++i) {
        next[i] = tables[0][ByteOf(s[0], i)] ^ tables[1][ByteOf(s[1], i)] ^
                  tables[2][ByteOf(s[2], i)] ^ tables[3][ByteOf(s[3], i)] ^ keys[round][i];
      }
      state[n] = next;
    }
  }
  for (std::size_t n = 0; n < Lanes; ++n) {
    const RoundKey& s = state[n];
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t row =
          std::uint32_t{box[ByteOf(s[0], i)]} | std::uint32_t{box[ByteOf(s[1], i)]} << 8 |
          std::uint32_t{box[ByteOf(s[2], i)]} << 16 | std::uint32_t{box[ByteOf(s[3], i)]} << 24;
      StoreLE32(dest + 16 * n + 4 * i, row ^ keys[kRounds][i]);
    }
  }
}

constexpr std::size_t kLanes = 2;
constexpr std::size_t kBlockBytes = TCipher_Square::kContext.BlockSize;

template <Direction direction>
void CryptBlocks(const std::array<RoundKey, 9>& keys, const std::uint8_t* source,
                 std::uint8_t* dest, std::size_t count) {
  for (; count >= kLanes; count -= kLanes) {
    Crypt<kLanes, direction>(keys, source, dest);
    source += kBlockBytes * kLanes;
    dest += kBlockBytes * kLanes;
  }
  for (; count > 0; --count, source += kBlockBytes, dest += kBlockBytes) {
    Crypt<1, direction>(keys, source, dest);
  }
}

}  // namespace

TCipher_Square::TCipher_Square(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Square::ClassType() const {
  return CipherClassOf<TCipher_Square>();
}

void TCipher_Square::EncryptBlock(std::uint8_t* block) {
  Crypt<1, Direction::kEncrypt>(ScheduleAs<Schedule>().encrypt, block, block);
}

void TCipher_Square::DecryptBlock(std::uint8_t* block) {
  Crypt<1, Direction::kDecrypt>(ScheduleAs<Schedule>().decrypt, block, block);
}

void TCipher_Square::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                   std::size_t count) {
  CryptBlocks<Direction::kEncrypt>(ScheduleAs<Schedule>().encrypt, source, dest, count);
}

void TCipher_Square::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                   std::size_t count) {
  CryptBlocks<Direction::kDecrypt>(ScheduleAs<Schedule>().decrypt, source, dest, count);
}

void TCipher_Square::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  Schedule& keys = ScheduleAs<Schedule>();
  std::array<std::uint8_t, 16> first{};
  std::copy(key.begin(), key.end(), first.begin());
  for (int i = 0; i < 4; ++i) keys.encrypt[0][i] = LoadLE32(first.data() + 4 * i);
  SecureWipe(first.data(), first.size());

  // k_t goes to E_t and, still without theta, to D_(8-t); theta is applied to
  // E_(t-1) once k_t has been taken from it.
  std::uint32_t constant = 1;
  for (int t = 1; t <= kRounds; ++t, constant <<= 1) {
    keys.encrypt[t] = NextRoundKey(keys.encrypt[t - 1], constant);
    keys.decrypt[kRounds - t] = keys.encrypt[t];
    for (std::uint32_t& row : keys.encrypt[t - 1]) row = ThetaRow(row);
  }
  keys.decrypt[kRounds] = keys.encrypt[0];

  FinishInit(ivector);
}

}  // namespace vantrel
