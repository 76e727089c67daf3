#include "vantrel/cipher/tea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// The key schedule of both classes.
using Key = std::array<std::uint32_t, 4>;

struct KeySchedule {
  Key key;                              // k0..k3, each from four key bytes, little-endian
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

// The TEA round term ((((v << 4) + ka) ^ v) + sum) ^ ((v >> 5) + kb), with
// (v << 4) + ka given as `shifted`: v is combined with it by XOR before the
// sum is added (the published cipher adds the sum to v instead).
constexpr std::uint32_t TeaTerm(std::uint32_t v, std::uint32_t shifted, std::uint32_t sum,
                                std::uint32_t kb) {
  return ((shifted ^ v) + sum) ^ ((v >> 5) + kb);
}

// The TEAN round term: the three parts are added (the published extension
// combines them with XOR).
constexpr std::uint32_t TeanTerm(std::uint32_t v, std::uint32_t sum, std::uint32_t k) {
  return ((v << 4) ^ (v >> 5)) + (v ^ sum) + k;
}

// Lanes blocks at once, the halves y and z as little-endian words. The block
// functions below interleave the cycles of independent blocks, so that their
// dependency chains overlap instead of waiting on each other. Each block is
// read and written as one 8-byte word, so that a chained mode reads it back
// without a stall.
template <std::size_t Lanes>
struct Halves {
  std::array<std::uint32_t, Lanes> y;
  std::array<std::uint32_t, Lanes> z;

  explicit Halves(const std::uint8_t* source) {
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint64_t block = LoadLE64(source + 8 * n);
      y[n] = static_cast<std::uint32_t>(block);
      z[n] = static_cast<std::uint32_t>(block >> 32);
    }
  }

  void Store(std::uint8_t* dest) const {
    for (std::size_t n = 0; n < Lanes; ++n) {
      StoreLE64(dest + 8 * n, std::uint64_t{z[n]} << 32 | y[n]);
    }
  }
};

// Runs `cycle` `cycles` times: a keyed cipher runs 16 to 32, and the first
// 16 are unrolled, since 16 is the count in use (and, enciphering, their sums
// become constants); further ones run as a loop. An object never keyed holds
// 0 and runs none.
template <class Cycle>
inline void RunCycles(std::int32_t cycles, Cycle cycle) {
  std::int32_t done = 0;
  if (cycles >= kMinRounds) [[likely]] {
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < kMinRounds; ++i) cycle();
    done = kMinRounds;
  }
  for (; done < cycles; ++done) cycle();
}

// TEA's halves with (y << 4) + k2 and (z << 4) + k0 carried along: when a
// half changes by t, its value changes by t << 4, which is ready one step
// before the new half shifted would be. This shortens the chain from one
// half-update to the next, which bounds chained encryption.
template <std::size_t Lanes>
struct TeaHalves : Halves<Lanes> {
  std::array<std::uint32_t, Lanes> y_shifted;
  std::array<std::uint32_t, Lanes> z_shifted;

  TeaHalves(const std::uint8_t* source, const Key& k) : Halves<Lanes>(source) {
    for (std::size_t n = 0; n < Lanes; ++n) {
      y_shifted[n] = (this->y[n] << 4) + k[2];
      z_shifted[n] = (this->z[n] << 4) + k[0];
    }
  }
};

template <std::size_t Lanes>
inline void TeaEncipher(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                        std::uint8_t* dest) {
  TeaHalves<Lanes> h(source, k);
  std::uint32_t sum = 0;
  RunCycles(cycles, [&] {
    sum += kDelta;
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint32_t t = TeaTerm(h.z[n], h.z_shifted[n], sum, k[1]);
      h.y[n] += t;
      h.y_shifted[n] += t << 4;
    }
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint32_t t = TeaTerm(h.y[n], h.y_shifted[n], sum, k[3]);
      h.z[n] += t;
      h.z_shifted[n] += t << 4;
    }
  });
  h.Store(dest);
}

template <std::size_t Lanes>
inline void TeaDecipher(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                        std::uint8_t* dest) {
  TeaHalves<Lanes> h(source, k);
  std::uint32_t sum = FinalSum(cycles);
  RunCycles(cycles, [&] {
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint32_t t = TeaTerm(h.y[n], h.y_shifted[n], sum, k[3]);
      h.z[n] -= t;
      h.z_shifted[n] -= t << 4;
    }
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint32_t t = TeaTerm(h.z[n], h.z_shifted[n], sum, k[1]);
      h.y[n] -= t;
      h.y_shifted[n] -= t << 4;
    }
    sum -= kDelta;
  });
  h.Store(dest);
}

// The key word of the first half-update is chosen by the sum before it
// advances, that of the second by bits 11-12 of the advanced sum.
template <std::size_t Lanes>
inline void TeanEncipher(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                         std::uint8_t* dest) {
  Halves<Lanes> h(source);
  std::uint32_t sum = 0;
  RunCycles(cycles, [&] {
    for (std::size_t n = 0; n < Lanes; ++n) h.y[n] += TeanTerm(h.z[n], sum, k[sum & 3]);
    sum += kDelta;
    for (std::size_t n = 0; n < Lanes; ++n) h.z[n] += TeanTerm(h.y[n], sum, k[(sum >> 11) & 3]);
  });
  h.Store(dest);
}

template <std::size_t Lanes>
inline void TeanDecipher(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                         std::uint8_t* dest) {
  Halves<Lanes> h(source);
  std::uint32_t sum = FinalSum(cycles);
  RunCycles(cycles, [&] {
    for (std::size_t n = 0; n < Lanes; ++n) h.z[n] -= TeanTerm(h.y[n], sum, k[(sum >> 11) & 3]);
    sum -= kDelta;
    for (std::size_t n = 0; n < Lanes; ++n) h.y[n] -= TeanTerm(h.z[n], sum, k[sum & 3]);
  });
  h.Store(dest);
}

enum class Variant { kTea, kTean };
enum class Direction { kEncrypt, kDecrypt };

template <Variant variant, Direction direction, std::size_t Lanes>
inline void Transform(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                      std::uint8_t* dest) {
  if constexpr (variant == Variant::kTea) {
    if constexpr (direction == Direction::kEncrypt) {
      TeaEncipher<Lanes>(k, cycles, source, dest);
    } else {
      TeaDecipher<Lanes>(k, cycles, source, dest);
    }
  } else {
    if constexpr (direction == Direction::kEncrypt) {
      TeanEncipher<Lanes>(k, cycles, source, dest);
    } else {
      TeanDecipher<Lanes>(k, cycles, source, dest);
    }
  }
}

constexpr std::size_t kLanes = 4;

// count blocks from source to dest: groups of kLanes, then the rest one by
// one.
template <Variant variant, Direction direction>
void TransformBlocks(const Key& k, std::int32_t cycles, const std::uint8_t* source,
                     std::uint8_t* dest, std::size_t count) {
  for (; count >= kLanes; count -= kLanes, source += 8 * kLanes, dest += 8 * kLanes) {
    Transform<variant, direction, kLanes>(k, cycles, source, dest);
  }
  for (; count > 0; --count, source += 8, dest += 8) {
    Transform<variant, direction, 1>(k, cycles, source, dest);
  }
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
  Transform<Variant::kTea, Direction::kEncrypt, 1>(ScheduleAs<KeySchedule>().key, rounds_, block,
                                                   block);
}

void TCipher_TEA::DecryptBlock(std::uint8_t* block) {
  Transform<Variant::kTea, Direction::kDecrypt, 1>(ScheduleAs<KeySchedule>().key, rounds_, block,
                                                   block);
}

void TCipher_TEA::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) {
  TransformBlocks<Variant::kTea, Direction::kEncrypt>(ScheduleAs<KeySchedule>().key, rounds_,
                                                      source, dest, count);
}

void TCipher_TEA::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) {
  TransformBlocks<Variant::kTea, Direction::kDecrypt>(ScheduleAs<KeySchedule>().key, rounds_,
                                                      source, dest, count);
}

TCipher_TEAN::TCipher_TEAN(TProtection* successor) : TCipher_TEA(successor) {}

const TCipherClass& TCipher_TEAN::ClassType() const {
  return CipherClassOf<TCipher_TEAN>();
}

void TCipher_TEAN::EncryptBlock(std::uint8_t* block) {
  Transform<Variant::kTean, Direction::kEncrypt, 1>(ScheduleAs<KeySchedule>().key, Rounds(), block,
                                                    block);
}

void TCipher_TEAN::DecryptBlock(std::uint8_t* block) {
  Transform<Variant::kTean, Direction::kDecrypt, 1>(ScheduleAs<KeySchedule>().key, Rounds(), block,
                                                    block);
}

void TCipher_TEAN::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Variant::kTean, Direction::kEncrypt>(ScheduleAs<KeySchedule>().key, Rounds(),
                                                       source, dest, count);
}

void TCipher_TEAN::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Variant::kTean, Direction::kDecrypt>(ScheduleAs<KeySchedule>().key, Rounds(),
                                                       source, dest, count);
}

}  // namespace vantrel
