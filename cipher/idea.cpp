#include "vantrel/cipher/idea.h"

#include <algorithm>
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

// The block function of both directions.
void Transform(std::uint8_t* block, const Subkeys& k) {
  using idea::Multiply;
  std::uint16_t x1 = LoadBE16(block);
  std::uint16_t x2 = LoadBE16(block + 2);
  std::uint16_t x3 = LoadBE16(block + 4);
  std::uint16_t x4 = LoadBE16(block + 6);
  const std::uint16_t* key = k.data();
  for (std::size_t round = 0; round < kRounds; ++round, key += kKeysPerRound) {
    x1 = Multiply(x1, key[0]);
    x2 = static_cast<std::uint16_t>(x2 + key[1]);
    x3 = static_cast<std::uint16_t>(x3 + key[2]);
    x4 = Multiply(x4, key[3]);
    std::uint16_t t0 = Multiply(x1 ^ x3, key[4]);
    const std::uint16_t t1 = Multiply(static_cast<std::uint16_t>((x2 ^ x4) + t0), key[5]);
    t0 = static_cast<std::uint16_t>(t0 + t1);
    x1 ^= t1;
    x4 ^= t0;
    const std::uint16_t middle = x2 ^ t0;
    x2 = x3 ^ t1;
    x3 = middle;
  }
  // The output transformation undoes the exchange of the last round.
  StoreBE16(block, Multiply(x1, key[0]));
  StoreBE16(block + 2, static_cast<std::uint16_t>(x3 + key[1]));
  StoreBE16(block + 4, static_cast<std::uint16_t>(x2 + key[2]));
  StoreBE16(block + 6, Multiply(x4, key[3]));
}

}  // namespace

namespace idea {

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) {
  if (a == 0) return static_cast<std::uint16_t>(1 - b);
  if (b == 0) return static_cast<std::uint16_t>(1 - a);
  const std::uint32_t p = std::uint32_t{a} * b;
  const auto low = static_cast<std::uint16_t>(p);
  const auto high = static_cast<std::uint16_t>(p >> 16);
  return static_cast<std::uint16_t>(low - high + (low < high ? 1 : 0));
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
  Transform(block, ScheduleAs<KeySchedule>().encrypt);
}

void TCipher_IDEA::DecryptBlock(std::uint8_t* block) {
  Transform(block, ScheduleAs<KeySchedule>().decrypt);
}

}  // namespace vantrel
