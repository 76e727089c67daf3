#include "vantrel/cipher/tea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// The key schedule of both classes.
struct KeySchedule {
  std::array<std::uint32_t, 4> key;     // k0..k3, each from four key bytes, little-endian
  std::array<std::uint32_t, 4> unused;  // never written
};
static_assert(sizeof(KeySchedule) == TCipher_TEA::kContext.ScheduleSize);

constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr std::int32_t kMinRounds = 16;
constexpr std::int32_t kMaxRounds = 32;

// The sum after `rounds` cycles, where decryption starts (modulo 2^32).
constexpr std::uint32_t FinalSum(std::int32_t rounds) {
  return kDelta * static_cast<std::uint32_t>(rounds);
}
static_assert(FinalSum(16) == 0xE3779B90);

// The TEA round term: v is combined with its shifted-plus-key term by XOR
// before the sum is added (the published cipher adds the sum to v instead).
constexpr std::uint32_t TeaTerm(std::uint32_t v, std::uint32_t sum, std::uint32_t ka,
                                std::uint32_t kb) {
  return ((((v << 4) + ka) ^ v) + sum) ^ ((v >> 5) + kb);
}

// The TEAN round term: the three parts are added (the published extension
// combines them with XOR).
constexpr std::uint32_t TeanTerm(std::uint32_t v, std::uint32_t sum, std::uint32_t k) {
  return ((v << 4) ^ (v >> 5)) + (v ^ sum) + k;
}

}  // namespace

TCipher_TEA::TCipher_TEA(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_TEA::ClassType() const {
  return CipherClassOf<TCipher_TEA>();
}

void TCipher_TEA::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  std::array<std::uint8_t, kContext.MaxKeySize> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  std::array<std::uint32_t, 4>& k = ScheduleAs<KeySchedule>().key;
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = LoadLE32(padded.data() + 4 * i);
  SecureWipe(padded.data(), padded.size());

  rounds_ = std::clamp(rounds_, kMinRounds, kMaxRounds);
  FinishInit(ivector);
}

void TCipher_TEA::EncryptBlock(std::uint8_t* block) {
  const std::array<std::uint32_t, 4>& k = ScheduleAs<KeySchedule>().key;
  std::uint32_t y = LoadLE32(block);
  std::uint32_t z = LoadLE32(block + 4);
  std::uint32_t sum = 0;
  for (std::int32_t cycle = 0; cycle < rounds_; ++cycle) {
    sum += kDelta;
    y += TeaTerm(z, sum, k[0], k[1]);
    z += TeaTerm(y, sum, k[2], k[3]);
  }
  StoreLE32(block, y);
  StoreLE32(block + 4, z);
}

void TCipher_TEA::DecryptBlock(std::uint8_t* block) {
  const std::array<std::uint32_t, 4>& k = ScheduleAs<KeySchedule>().key;
  std::uint32_t y = LoadLE32(block);
  std::uint32_t z = LoadLE32(block + 4);
  std::uint32_t sum = FinalSum(rounds_);
  for (std::int32_t cycle = 0; cycle < rounds_; ++cycle) {
    z -= TeaTerm(y, sum, k[2], k[3]);
    y -= TeaTerm(z, sum, k[0], k[1]);
    sum -= kDelta;
  }
  StoreLE32(block, y);
  StoreLE32(block + 4, z);
}

TCipher_TEAN::TCipher_TEAN(TProtection* successor) : TCipher_TEA(successor) {}

const TCipherClass& TCipher_TEAN::ClassType() const {
  return CipherClassOf<TCipher_TEAN>();
}

// The key word of the first half-update is chosen by the sum before it
// advances, that of the second by bits 11-12 of the advanced sum.
void TCipher_TEAN::EncryptBlock(std::uint8_t* block) {
  const std::array<std::uint32_t, 4>& k = ScheduleAs<KeySchedule>().key;
  std::uint32_t y = LoadLE32(block);
  std::uint32_t z = LoadLE32(block + 4);
  std::uint32_t sum = 0;
  for (std::int32_t cycle = 0; cycle < Rounds(); ++cycle) {
    y += TeanTerm(z, sum, k[sum & 3]);
    sum += kDelta;
    z += TeanTerm(y, sum, k[(sum >> 11) & 3]);
  }
  StoreLE32(block, y);
  StoreLE32(block + 4, z);
}

void TCipher_TEAN::DecryptBlock(std::uint8_t* block) {
  const std::array<std::uint32_t, 4>& k = ScheduleAs<KeySchedule>().key;
  std::uint32_t y = LoadLE32(block);
  std::uint32_t z = LoadLE32(block + 4);
  std::uint32_t sum = FinalSum(Rounds());
  for (std::int32_t cycle = 0; cycle < Rounds(); ++cycle) {
    z -= TeanTerm(y, sum, k[(sum >> 11) & 3]);
    sum -= kDelta;
    y -= TeanTerm(z, sum, k[sum & 3]);
  }
  StoreLE32(block, y);
  StoreLE32(block + 4, z);
}

}  // namespace vantrel
