/*
 * Q128 block cipher. Init pads the key to 16 bytes, loads it as four little-endian words and
 * applies NextKey three times without keeping the results. It then stores each of the next 16
 * NextKey results as a round key in the schedule. EncryptBlock and DecryptBlock only read that
 * schedule, so Init must run first. Each round updates the words in a chain, every word taking a
 * table lookup of the word before it, then rotates them left by 10 bits; decryption replays the
 * rounds in reverse.
 */
#include "vantrel/cipher/q128.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vantrel/cipher/q128_tables.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr int kRounds = 16;
constexpr int kWarmUpSteps = 3;
constexpr unsigned kRotation = 10;

using RoundKey = std::array<std::uint32_t, 4>;

struct KeySchedule {
  std::array<RoundKey, kRounds> round_keys;
};
// 16 round keys of four 4-byte words fill exactly the 256 schedule bytes.
static_assert(sizeof(KeySchedule) == TCipher_Q128::kContext.ScheduleSize);

// Q is indexed by the low ten bits of a word only, so no index leaves it.
inline std::uint32_t Q(std::uint32_t word) {
  return q128::kQ[word & 0x3FF];
}

// One step of the key schedule: the same chain as a round, without round keys.
RoundKey NextKey(const RoundKey& key) {
  const std::uint32_t d = RotateRight(key[0], kRotation);
  const std::uint32_t c = Q(key[0]) ^ key[1];
  const std::uint32_t e = Q(c) ^ key[2];
  const std::uint32_t f = Q(e) ^ key[3];
  return {Q(f) ^ d, RotateRight(c, kRotation), RotateRight(e, kRotation),
          RotateRight(f, kRotation)};
}

}  // namespace

TCipher_Q128::TCipher_Q128(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Q128::ClassType() const {
  return CipherClassOf<TCipher_Q128>();
}

void TCipher_Q128::EncryptBlock(std::uint8_t* block) {
  const auto& s = ScheduleAs<KeySchedule>();
  std::uint32_t w0 = LoadLE32(block);
  std::uint32_t w1 = LoadLE32(block + 4);
  std::uint32_t w2 = LoadLE32(block + 8);
  std::uint32_t w3 = LoadLE32(block + 12);
  // The order is fixed: each line reads the word just updated by the line before it.
  for (const RoundKey& k : s.round_keys) {
    w1 ^= Q(w0) + k[0];
    w2 ^= Q(w1) + k[1];
    w3 ^= Q(w2) + k[2];
    // Q(w3) uses the w3 updated one line above, before any rotation, and w0 is rotated before the
    // xor.
    w0 = RotateLeft(w0, kRotation) ^ (Q(w3) + k[3]);
    w1 = RotateLeft(w1, kRotation);
    w2 = RotateLeft(w2, kRotation);
    w3 = RotateLeft(w3, kRotation);
  }
  StoreLE32(block, w0);
  StoreLE32(block + 4, w1);
  StoreLE32(block + 8, w2);
  StoreLE32(block + 12, w3);
}

// The rounds backwards, each step of a round undone in the reverse order.
void TCipher_Q128::DecryptBlock(std::uint8_t* block) {
  const auto& s = ScheduleAs<KeySchedule>();
  std::uint32_t w0 = LoadLE32(block);
  std::uint32_t w1 = LoadLE32(block + 4);
  std::uint32_t w2 = LoadLE32(block + 8);
  std::uint32_t w3 = LoadLE32(block + 12);
  for (int r = kRounds - 1; r >= 0; --r) {
    const RoundKey& k = s.round_keys[static_cast<std::size_t>(r)];
    // w1 to w3 are rotated back first, because the encryption xors used them unrotated.
    w1 = RotateRight(w1, kRotation);
    w2 = RotateRight(w2, kRotation);
    w3 = RotateRight(w3, kRotation);
    // Uses the already rotated-back w3, which is the value encryption used here.
    w0 = RotateRight(w0 ^ (Q(w3) + k[3]), kRotation);
    w3 ^= Q(w2) + k[2];
    w2 ^= Q(w1) + k[1];
    w1 ^= Q(w0) + k[0];
  }
  StoreLE32(block, w0);
  StoreLE32(block + 4, w1);
  StoreLE32(block + 8, w2);
  StoreLE32(block + 12, w3);
}

void TCipher_Q128::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  // Only the clamped length is copied. A 5-byte key leaves padded bytes 5 to 15 zero.
  const auto size = static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size())));

  std::array<std::uint8_t, 16> padded{};
  std::copy_n(key.begin(), size, padded.begin());
  RoundKey work{LoadLE32(padded.data()), LoadLE32(padded.data() + 4), LoadLE32(padded.data() + 8),
                LoadLE32(padded.data() + 12)};

  // Three discarded steps, so the first round key is the fourth NextKey result.
  for (int step = 0; step < kWarmUpSteps; ++step) work = NextKey(work);
  auto& s = ScheduleAs<KeySchedule>();
  for (RoundKey& round_key : s.round_keys) {
    work = NextKey(work);
    round_key = work;
  }

  // Both the padded key and the last key state are cleared before FinishInit.
  SecureWipe(padded.data(), padded.size());
  SecureWipe(work.data(), sizeof(work));
  FinishInit(ivector);
}

}  // namespace vantrel
