#include "vantrel/cipher/safer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "vantrel/cipher/safer_x86.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr std::size_t kBlockBytes = 8;
constexpr std::size_t kHalfKeyBytes = 8;
constexpr std::size_t kExpandedBytes = kHalfKeyBytes + 1;  // eight key bytes and a ninth

using Block = std::array<std::uint8_t, kBlockBytes>;
// Decryption holds each byte in a full register word: only the low 8 bits
// count, so subtractions need no truncation and only table indices and the
// stored output take the low byte. (Measured faster for decryption; slower
// for encryption, which keeps Block.)
using WideBlock = std::array<unsigned, kBlockBytes>;
using KeyHalf = std::array<std::uint8_t, kExpandedBytes>;

bool IsStrengthened(TSaferVariant variant) {
  return variant == TSaferVariant::kSK40 || variant == TSaferVariant::kSK64 ||
         variant == TSaferVariant::kSK128;
}

bool IsFortyBit(TSaferVariant variant) {
  return variant == TSaferVariant::kK40 || variant == TSaferVariant::kSK40;
}

std::int32_t DefaultRounds(TSaferVariant variant) {
  switch (variant) {
    case TSaferVariant::kK40:
    case TSaferVariant::kSK40:
      return 5;
    case TSaferVariant::kK64:
    case TSaferVariant::kSK64:
      return 6;
    default:
      return 10;
  }
}

// The schedule: the EXP and LOG tables, then the round keys, which take
// 8 * (2 * Rounds + 1) bytes, at most 216; the rest of their area stays zero.
struct KeySchedule {
  std::array<std::uint8_t, 256> exp;  // 45^x modulo 257, 256 stored as 0
  std::array<std::uint8_t, 256> log;  // the inverse: log[exp[x]] == x
  std::array<std::uint8_t, 256> round_keys;
};
static_assert(sizeof(KeySchedule) == TCipher_SAFER::kContext.ScheduleSize);
static_assert(8 * (2 * TCipher_SAFER::kMaxRounds + 1) <= sizeof(KeySchedule::round_keys));
// The largest EXP index of the key schedule, 18 * Rounds + 17, stays in the table.
static_assert(18 * TCipher_SAFER::kMaxRounds + 17 < sizeof(KeySchedule::exp));

// Bytes 0, 3, 4 and 7 of a block take their keys by xor and pass through EXP;
// bytes 1, 2, 5 and 6 take them by addition and pass through LOG.
constexpr std::array<bool, kBlockBytes> kXorByte = {true, false, false, true,
                                                    true, false, false, true};

// The first key layer of a round, also the output transformation.
// KeyByte is std::uint8_t for the round keys as the schedule holds them, or
// a whole word per key byte (see TCipher_SAFER::EncryptChained).
template <class KeyByte>
void MixKey(WideBlock& b, const KeyByte* k) {
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    b[i] = kXorByte[i] ? b[i] ^ k[i] : b[i] + k[i];
  }
}

void UnmixKey(WideBlock& b, const std::uint8_t* k) {
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    b[i] = kXorByte[i] ? b[i] ^ k[i] : b[i] - k[i];
  }
}

// Writes the low bytes of b to dest with one 8-byte store, which the chained
// modes' next 8-byte load of the block can take straight from the store
// buffer (eight byte stores could not be forwarded to it). The word is
// assembled as a tree of depth three rather than a chain of shifts: in the
// chained modes every cycle here adds to every block.
void StoreBlock(const WideBlock& b, std::uint8_t* dest) {
  auto byte = [&b](std::size_t i) { return std::uint64_t{b[i] & 0xFF} << (8 * i); };
  const std::uint64_t low = (byte(0) | byte(1)) | (byte(2) | byte(3));
  const std::uint64_t high = (byte(4) | byte(5)) | (byte(6) | byte(7));
  const std::uint64_t word = low | high;
  std::memcpy(dest, &word, sizeof(word));
}

// The 2-point pseudo-Hadamard transform, (x, y) -> (2x + y, x + y), and its
// inverse. Both new words are formed from the old ones, 2x + y in one step
// (a shift-and-add), rather than x + (x + y): that halves the chain of
// dependent additions through a round, which bounds the chained modes.
void Pht(unsigned& x, unsigned& y) {
  const unsigned old_x = x;
  x = 2 * x + y;
  y = old_x + y;
}

void InversePht(unsigned& x, unsigned& y) {
  x -= y;
  y -= x;
}

// The three layers of 2-point transforms in a round, as pairs of byte positions.
struct BytePair {
  std::size_t x;
  std::size_t y;
};
constexpr std::array<std::array<BytePair, 4>, 3> kPhtLayers = {{
    {{{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    {{{0, 2}, {4, 6}, {1, 3}, {5, 7}}},
    {{{0, 4}, {1, 5}, {2, 6}, {3, 7}}},
}};

// The transform layers of a round followed by the byte permutation that takes
// (B1 .. B6) from the old (B4, B1, B5, B2, B6, B3).
void Diffuse(WideBlock& b) {
  for (const auto& layer : kPhtLayers) {
    for (const BytePair& p : layer) Pht(b[p.x], b[p.y]);
  }
  b = {b[0], b[4], b[1], b[5], b[2], b[6], b[3], b[7]};
}

void Undiffuse(WideBlock& b) {
  b = {b[0], b[2], b[4], b[6], b[1], b[3], b[5], b[7]};
  for (auto layer = kPhtLayers.rbegin(); layer != kPhtLayers.rend(); ++layer) {
    for (const BytePair& p : *layer) InversePht(b[p.x], b[p.y]);
  }
}

void RotateEach(KeyHalf& bytes, int shift) {
  for (std::uint8_t& b : bytes) b = std::rotl(b, shift);
}

std::uint8_t XorOf(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum ^= b;
  return sum;
}

void FillTables(std::array<std::uint8_t, 256>& exp, std::array<std::uint8_t, 256>& log) {
  unsigned v = 1;
  for (unsigned x = 0; x < 256; ++x) {
    exp[x] = static_cast<std::uint8_t>(v);
    log[v & 0xFF] = static_cast<std::uint8_t>(x);
    v = v * 45 % 257;
  }
}

// Writes 8 * (2 * rounds + 1) round-key bytes to out. A key of 8 bytes or
// less serves as both halves; a key of 9 to 15 bytes has its second half
// padded with zero bytes.
void ExpandKey(std::span<const std::uint8_t> key, TSaferVariant variant, std::int32_t rounds,
               const std::array<std::uint8_t, 256>& exp, std::uint8_t* out) {
  KeyHalf ka{};
  KeyHalf kb{};
  const std::size_t first = std::min(key.size(), kHalfKeyBytes);
  std::copy_n(key.begin(), first, ka.begin());
  if (IsFortyBit(variant)) {
    // Bytes 5 to 8 are derived from the five key bytes; no parity byte.
    ka[5] = ka[0] ^ ka[2] ^ 0x81;
    ka[6] = ka[0] ^ ka[3] ^ ka[4] ^ 0x42;
    ka[7] = ka[1] ^ ka[2] ^ ka[4] ^ 0x24;
    ka[8] = ka[1] ^ ka[3] ^ 0x18;
    kb = ka;
  } else {
    if (key.size() <= kHalfKeyBytes) {
      kb = ka;
    } else {
      const auto second =
          key.subspan(kHalfKeyBytes, std::min(key.size(), 2 * kHalfKeyBytes) - kHalfKeyBytes);
      std::copy(second.begin(), second.end(), kb.begin());
    }
    ka[8] = XorOf(std::span(ka).first(kHalfKeyBytes));
    kb[8] = XorOf(std::span(kb).first(kHalfKeyBytes));
  }

  out = std::copy_n(kb.begin(), kHalfKeyBytes, out);
  RotateEach(ka, 5);
  const bool strengthened = IsStrengthened(variant);
  for (std::int32_t i = 1; i <= rounds; ++i) {
    RotateEach(ka, 6);
    RotateEach(kb, 6);
    const auto r = static_cast<std::size_t>(i);
    for (std::size_t j = 0; j < kHalfKeyBytes; ++j) {
      const std::uint8_t a = strengthened ? ka[(j + 2 * r - 1) % kExpandedBytes] : ka[j];
      *out++ = static_cast<std::uint8_t>(a + exp[exp[18 * r + j + 1]]);
    }
    for (std::size_t j = 0; j < kHalfKeyBytes; ++j) {
      const std::uint8_t b = strengthened ? kb[(j + 2 * r) % kExpandedBytes] : kb[j];
      *out++ = static_cast<std::uint8_t>(b + exp[exp[18 * r + j + 10]]);
    }
  }
  SecureWipe(ka.data(), ka.size());
  SecureWipe(kb.data(), kb.size());
}

// Enciphers Lanes blocks held in whole registers with the round keys k: the
// rounds and the output transformation. The rounds of independent blocks are
// interleaved, so that their table lookups overlap instead of waiting on each
// other.
template <std::size_t Lanes, class KeyByte>
inline void EncipherWide(const KeySchedule& s, std::int32_t rounds, const KeyByte* k,
                         std::array<WideBlock, Lanes>& blocks) {
  // Three rounds bring the byte permutation back to where it started, so
  // unrolled by three the loop carries the bytes without moving them.
#pragma GCC unroll 3
  for (std::int32_t round = 0; round < rounds; ++round, k += 2 * kBlockBytes) {
#pragma GCC unroll 8
    for (WideBlock& b : blocks) {
      MixKey(b, k);
      for (std::size_t i = 0; i < kBlockBytes; ++i) {
        const auto index = static_cast<std::uint8_t>(b[i]);
        b[i] = kXorByte[i] ? s.exp[index] + k[8 + i] : s.log[index] ^ k[8 + i];
      }
      Diffuse(b);
    }
  }
  for (WideBlock& b : blocks) MixKey(b, k);
}

// Lanes blocks at once from source to dest.
template <std::size_t Lanes>
inline void EncryptLanes(const KeySchedule& s, std::int32_t rounds, const std::uint8_t* source,
                         std::uint8_t* dest) {
  std::array<WideBlock, Lanes> blocks;
  for (std::size_t n = 0; n < Lanes; ++n) {
    std::copy_n(source + kBlockBytes * n, kBlockBytes, blocks[n].begin());
  }
  EncipherWide<Lanes>(s, rounds, s.round_keys.data(), blocks);
  for (std::size_t n = 0; n < Lanes; ++n) StoreBlock(blocks[n], dest + kBlockBytes * n);
}

// The exact inverse, walking the round keys from the end.
template <std::size_t Lanes>
inline void DecryptLanes(const KeySchedule& s, std::int32_t rounds, const std::uint8_t* source,
                         std::uint8_t* dest) {
  const std::uint8_t* k = s.round_keys.data() + 2 * kBlockBytes * static_cast<std::size_t>(rounds);
  std::array<WideBlock, Lanes> blocks;
  for (std::size_t n = 0; n < Lanes; ++n) {
    std::copy_n(source + kBlockBytes * n, kBlockBytes, blocks[n].begin());
    UnmixKey(blocks[n], k);
  }
  // Unrolled by three for the same reason as encryption.
#pragma GCC unroll 3
  for (std::int32_t round = 0; round < rounds; ++round) {
    k -= 2 * kBlockBytes;
#pragma GCC unroll 8
    for (WideBlock& b : blocks) {
      Undiffuse(b);
      for (std::size_t i = 0; i < kBlockBytes; ++i) {
        b[i] = kXorByte[i] ? s.log[static_cast<std::uint8_t>(b[i] - k[8 + i])]
                           : s.exp[static_cast<std::uint8_t>(b[i] ^ k[8 + i])];
      }
      UnmixKey(b, k);
    }
  }
  for (std::size_t n = 0; n < Lanes; ++n) {
    StoreBlock(blocks[n], dest + kBlockBytes * n);
  }
}

// A SAFER round already offers eight independent lookups; a second lane only
// adds register spills and measured slower, so the batched entry points run
// one block at a time, inlined instead of a virtual call per block.
constexpr std::size_t kLanes = 1;

enum class Direction { kEncrypt, kDecrypt };

template <std::size_t Lanes, Direction direction>
inline void CryptLanes(const KeySchedule& s, std::int32_t rounds, const std::uint8_t* source,
                       std::uint8_t* dest) {
  if constexpr (direction == Direction::kEncrypt) {
    EncryptLanes<Lanes>(s, rounds, source, dest);
  } else {
    DecryptLanes<Lanes>(s, rounds, source, dest);
  }
}

// Runs of eight blocks or more go through the 512-bit kernels where the
// processor has them; the blocks left over take the portable code.
template <Direction direction>
void CryptBlocks(const KeySchedule& s, std::int32_t rounds, const std::uint8_t* source,
                 std::uint8_t* dest, std::size_t count) {
  if constexpr (detail::kSaferVbmiBuilt) {
    if (count >= detail::kSaferVbmiBlocks && HasCpuFeatures(kCpuAvx512 | kCpuAvx512Vbmi)) {
      const detail::SaferKeyView key{s.exp.data(), s.log.data(), s.round_keys.data(), rounds};
      const std::size_t vector_blocks = count / detail::kSaferVbmiBlocks * detail::kSaferVbmiBlocks;
      if constexpr (direction == Direction::kEncrypt) {
        detail::SaferEncryptBlocksVbmi(key, source, dest, vector_blocks);
      } else {
        detail::SaferDecryptBlocksVbmi(key, source, dest, vector_blocks);
      }
      source += kBlockBytes * vector_blocks;
      dest += kBlockBytes * vector_blocks;
      count -= vector_blocks;
    }
  }
  for (; count >= kLanes; count -= kLanes) {
    CryptLanes<kLanes, direction>(s, rounds, source, dest);
    source += kBlockBytes * kLanes;
    dest += kBlockBytes * kLanes;
  }
  for (; count > 0; --count, source += kBlockBytes, dest += kBlockBytes) {
    CryptLanes<1, direction>(s, rounds, source, dest);
  }
}

}  // namespace

TCipher_SAFER::TCipher_SAFER(TProtection* successor) : TCipher_SAFER(kContext, successor) {}

TCipher_SAFER::TCipher_SAFER(const TCipherContext& context, TProtection* successor)
    : TCipher(context, successor) {}

const TCipherClass& TCipher_SAFER::ClassType() const {
  return CipherClassOf<TCipher_SAFER>();
}

TSaferVariant TCipher_SAFER::RequestedVariant(std::size_t key_size) const {
  if (key_size <= 5) return TSaferVariant::kSK40;
  if (key_size <= 8) return TSaferVariant::kSK64;
  return TSaferVariant::kSK128;
}

void TCipher_SAFER::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));
  variant_ = RequestedVariant(key.size());
  if (rounds_ < kMinRounds || rounds_ > kMaxRounds) rounds_ = DefaultRounds(variant_);

  KeySchedule& schedule = ScheduleAs<KeySchedule>();
  FillTables(schedule.exp, schedule.log);
  ExpandKey(key, variant_, rounds_, schedule.exp, schedule.round_keys.data());
  FinishInit(ivector);
}

void TCipher_SAFER::EncryptBlock(std::uint8_t* block) {
  EncryptLanes<1>(ScheduleAs<KeySchedule>(), rounds_, block, block);
}

void TCipher_SAFER::DecryptBlock(std::uint8_t* block) {
  DecryptLanes<1>(ScheduleAs<KeySchedule>(), rounds_, block, block);
}

void TCipher_SAFER::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                  std::size_t count) {
  CryptBlocks<Direction::kEncrypt>(ScheduleAs<KeySchedule>(), rounds_, source, dest, count);
}

void TCipher_SAFER::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                  std::size_t count) {
  CryptBlocks<Direction::kDecrypt>(ScheduleAs<KeySchedule>(), rounds_, source, dest, count);
}

// The register and the block stay in whole registers (only their low bytes
// count) instead of passing through Feedback and the output between blocks:
// in these serial modes every block waits on the one before.
void TCipher_SAFER::EncryptChained(const std::uint8_t* source, std::uint8_t* dest,
                                   std::size_t count, FeedbackRule rule) {
  const KeySchedule& s = ScheduleAs<KeySchedule>();
  // The round keys a word per byte: the rounds then add and xor them straight
  // from memory, without a zero-extension each. Wiped before returning.
  std::array<unsigned, sizeof(s.round_keys)> round_keys;
  const std::size_t key_bytes = 2 * kBlockBytes * static_cast<std::size_t>(rounds_) + kBlockBytes;
  std::copy_n(s.round_keys.begin(), key_bytes, round_keys.begin());
  std::uint8_t* const feedback = MutableFeedback().data();
  WideBlock feedback_bytes;
  std::copy_n(feedback, kBlockBytes, feedback_bytes.begin());
  std::array<WideBlock, 1> block;
  for (; count > 0; --count, source += kBlockBytes, dest += kBlockBytes) {
    for (std::size_t i = 0; i < kBlockBytes; ++i) block[0][i] = source[i] ^ feedback_bytes[i];
    EncipherWide<1>(s, rounds_, round_keys.data(), block);
    StoreBlock(block[0], dest);
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
      feedback_bytes[i] =
          rule == FeedbackRule::kCiphertext ? block[0][i] : feedback_bytes[i] ^ block[0][i];
    }
  }
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    feedback[i] = static_cast<std::uint8_t>(feedback_bytes[i]);
  }
  SecureWipe(round_keys.data(), key_bytes * sizeof(round_keys[0]));
}

TCipher_SAFER_K40::TCipher_SAFER_K40(TProtection* successor) : TCipher_SAFER(kContext, successor) {}

const TCipherClass& TCipher_SAFER_K40::ClassType() const {
  return CipherClassOf<TCipher_SAFER_K40>();
}

TSaferVariant TCipher_SAFER_K40::RequestedVariant(std::size_t) const {
  return TSaferVariant::kK40;
}

TCipher_SAFER_SK40::TCipher_SAFER_SK40(TProtection* successor) : TCipher_SAFER_K40(successor) {}

const TCipherClass& TCipher_SAFER_SK40::ClassType() const {
  return CipherClassOf<TCipher_SAFER_SK40>();
}

TSaferVariant TCipher_SAFER_SK40::RequestedVariant(std::size_t) const {
  return TSaferVariant::kSK40;
}

TCipher_SAFER_K64::TCipher_SAFER_K64(TProtection* successor) : TCipher_SAFER(kContext, successor) {}

const TCipherClass& TCipher_SAFER_K64::ClassType() const {
  return CipherClassOf<TCipher_SAFER_K64>();
}

TSaferVariant TCipher_SAFER_K64::RequestedVariant(std::size_t) const {
  return TSaferVariant::kK64;
}

TCipher_SAFER_SK64::TCipher_SAFER_SK64(TProtection* successor) : TCipher_SAFER_K64(successor) {}

const TCipherClass& TCipher_SAFER_SK64::ClassType() const {
  return CipherClassOf<TCipher_SAFER_SK64>();
}

TSaferVariant TCipher_SAFER_SK64::RequestedVariant(std::size_t) const {
  return TSaferVariant::kSK64;
}

TCipher_SAFER_K128::TCipher_SAFER_K128(TProtection* successor)
    : TCipher_SAFER(kContext, successor) {}

const TCipherClass& TCipher_SAFER_K128::ClassType() const {
  return CipherClassOf<TCipher_SAFER_K128>();
}

TSaferVariant TCipher_SAFER_K128::RequestedVariant(std::size_t) const {
  return TSaferVariant::kK128;
}

TCipher_SAFER_SK128::TCipher_SAFER_SK128(TProtection* successor) : TCipher_SAFER_K128(successor) {}

const TCipherClass& TCipher_SAFER_SK128::ClassType() const {
  return CipherClassOf<TCipher_SAFER_SK128>();
}

TSaferVariant TCipher_SAFER_SK128::RequestedVariant(std::size_t) const {
  return TSaferVariant::kSK128;
}

}  // namespace vantrel
