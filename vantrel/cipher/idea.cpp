#include "vantrel/cipher/idea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr std::size_t kRounds = 8;
constexpr std::size_t kKeysPerRound = 6;
constexpr std::size_t kSubkeys = kKeysPerRound * kRounds + 4;  // 52
constexpr std::size_t kKeyWords = 8;

using Subkeys = std::array<std::uint16_t, kSubkeys>;

// The schedule: the encryption subkeys Z1..Z52 in their published order, then
// the decryption subkeys in the same arrangement.
struct KeySchedule {
  Subkeys encrypt;
  Subkeys decrypt;
};
static_assert(sizeof(KeySchedule) == TCipher_IDEA::kContext.ScheduleSize);

std::uint16_t LoadBE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t Negate(std::uint16_t x) {
  return static_cast<std::uint16_t>(0 - x);
}

// Z1..Z8 are the key's eight big-endian words; each further group of eight is
// the 128-bit key rotated left by 25 bits more than the group before.
void ExpandKey(std::span<const std::uint8_t> key, Subkeys& z) {
  std::array<std::uint8_t, 2 * kKeyWords> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  for (std::size_t j = 0; j < kKeyWords; ++j) z[j] = LoadBE16(&padded[2 * j]);
  SecureWipe(padded.data(), padded.size());

  for (std::size_t j = kKeyWords; j < kSubkeys; ++j) {
    std::size_t high = j - 7;
    std::size_t low = j - 6;
    if (j % 8 == 6) {
      low = j - 14;
    } else if (j % 8 == 7) {
      high = j - 15;
      low = j - 14;
    }
    z[j] = static_cast<std::uint16_t>(z[high] << 9 | z[low] >> 7);
  }
}

// The decryption subkeys: each round's keys of the encryption walked backwards,
// multiplicative keys inverted, additive keys negated (and exchanged in the
// inner rounds, where the middle words are exchanged).
void InvertKeys(const Subkeys& z, Subkeys& d) {
  for (std::size_t r = 0; r <= kRounds; ++r) {
    const std::size_t from = kKeysPerRound * (kRounds - r);  // first key of the mirrored round
    std::uint16_t* out = &d[kKeysPerRound * r];
    const bool outer = r == 0 || r == kRounds;
    out[0] = idea::MultiplicativeInverse(z[from]);
    out[1] = Negate(z[from + (outer ? 1 : 2)]);
    out[2] = Negate(z[from + (outer ? 2 : 1)]);
    out[3] = idea::MultiplicativeInverse(z[from + 3]);
    if (r < kRounds) {
      out[4] = z[from - 2];
      out[5] = z[from - 1];
    }
  }
}

// Multiplication modulo 65537 in which the word 0 stands for 65536.
inline std::uint16_t MultiplyModulo(std::uint16_t a, std::uint16_t b) {
  if (a == 0) return static_cast<std::uint16_t>(1 - b);
  if (b == 0) return static_cast<std::uint16_t>(1 - a);
  const std::uint32_t p = std::uint32_t{a} * b;
  const auto low = static_cast<std::uint16_t>(p);
  const auto high = static_cast<std::uint16_t>(p >> 16);
  return static_cast<std::uint16_t>(low - high + (low < high ? 1 : 0));
}

using Words = std::array<std::uint16_t, 4>;

// One round on the four words x of a block, with the round's six keys.
inline void Round(Words& x, const std::uint16_t* key) {
  x[0] = MultiplyModulo(x[0], key[0]);
  x[1] = static_cast<std::uint16_t>(x[1] + key[1]);
  x[2] = static_cast<std::uint16_t>(x[2] + key[2]);
  x[3] = MultiplyModulo(x[3], key[3]);
  std::uint16_t t0 = MultiplyModulo(x[0] ^ x[2], key[4]);
  const std::uint16_t t1 = MultiplyModulo(static_cast<std::uint16_t>((x[1] ^ x[3]) + t0), key[5]);
  t0 = static_cast<std::uint16_t>(t0 + t1);
  x[0] ^= t1;
  x[3] ^= t0;
  const std::uint16_t middle = x[1] ^ t0;
  x[1] = x[2] ^ t1;
  x[2] = middle;
}

// The block function of both directions, on Lanes blocks at once from
// source to dest. The rounds of independent blocks are interleaved, so that
// their multiplications overlap instead of waiting on each other.
template <std::size_t Lanes>
inline void Transform(const Subkeys& k, const std::uint8_t* source, std::uint8_t* dest) {
  std::array<Words, Lanes> x;
  for (std::size_t n = 0; n < Lanes; ++n) {
    for (std::size_t w = 0; w < 4; ++w) x[n][w] = LoadBE16(source + 8 * n + 2 * w);
  }
  const std::uint16_t* key = k.data();
#pragma GCC unroll 8
  for (std::size_t round = 0; round < kRounds; ++round, key += kKeysPerRound) {
#pragma GCC unroll 4
    for (std::size_t n = 0; n < Lanes; ++n) Round(x[n], key);
  }
  // The output transformation undoes the exchange of the last round.
  for (std::size_t n = 0; n < Lanes; ++n) {
    std::uint8_t* block = dest + 8 * n;
    StoreBE16(block, MultiplyModulo(x[n][0], key[0]));
    StoreBE16(block + 2, static_cast<std::uint16_t>(x[n][2] + key[1]));
    StoreBE16(block + 4, static_cast<std::uint16_t>(x[n][1] + key[2]));
    StoreBE16(block + 6, MultiplyModulo(x[n][3], key[3]));
  }
}

constexpr std::size_t kLanes = 4;

void TransformBlocks(const Subkeys& k, const std::uint8_t* source, std::uint8_t* dest,
                     std::size_t count) {
  for (; count >= kLanes; count -= kLanes, source += 8 * kLanes, dest += 8 * kLanes) {
    Transform<kLanes>(k, source, dest);
  }
  for (; count > 0; --count, source += 8, dest += 8) Transform<1>(k, source, dest);
}

}  // namespace

namespace idea {

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) {
  return MultiplyModulo(a, b);
}

// Extended Euclid on 65537 and x.
std::uint16_t MultiplicativeInverse(std::uint16_t x) {
  if (x <= 1) return x;
  std::int32_t r0 = 65537;
  std::int32_t r1 = x;
  std::int32_t t0 = 0;
  std::int32_t t1 = 1;
  while (r1 != 0) {
    const std::int32_t q = r0 / r1;
    std::tie(r0, r1) = std::pair(r1, r0 - q * r1);
    std::tie(t0, t1) = std::pair(t1, t0 - q * t1);
  }
  if (t0 < 0) t0 += 65537;
  return static_cast<std::uint16_t>(t0);
}

}  // namespace idea

TCipher_IDEA::TCipher_IDEA(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_IDEA::ClassType() const {
  return CipherClassOf<TCipher_IDEA>();
}

void TCipher_IDEA::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));
  KeySchedule& schedule = ScheduleAs<KeySchedule>();
  ExpandKey(key, schedule.encrypt);
  InvertKeys(schedule.encrypt, schedule.decrypt);
  FinishInit(ivector);
}

void TCipher_IDEA::EncryptBlock(std::uint8_t* block) {
  Transform<1>(ScheduleAs<KeySchedule>().encrypt, block, block);
}

void TCipher_IDEA::DecryptBlock(std::uint8_t* block) {
  Transform<1>(ScheduleAs<KeySchedule>().decrypt, block, block);
}

void TCipher_IDEA::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks(ScheduleAs<KeySchedule>().encrypt, source, dest, count);
}

void TCipher_IDEA::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks(ScheduleAs<KeySchedule>().decrypt, source, dest, count);
}

}  // namespace vantrel
