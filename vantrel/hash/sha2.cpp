#include "vantrel/hash/sha2.h"

#include <algorithm>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/sha2_kernels.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

// The round loops below carry "#pragma GCC unroll": unrolled, the rotation
// of the eight working words becomes a renaming of registers and the round
// constants become immediates.

namespace vantrel {
namespace {

// The starting values of each hash.
constexpr std::array<std::uint32_t, 8> kSha256Start = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};
constexpr std::array<std::uint32_t, 8> kSha224Start = {
    0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4,
};
constexpr std::array<std::uint64_t, 8> kSha512Start = {
    0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1,
    0x510E527FADE682D1, 0x9B05688C2B3E6C1F, 0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179,
};
constexpr std::array<std::uint64_t, 8> kSha384Start = {
    0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17, 0x152FECD8F70E5939,
    0x67332667FFC00B31, 0x8EB44A8768581511, 0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4,
};
constexpr std::array<std::uint64_t, 8> kSha512_224Start = {
    0x8C3D37C819544DA2, 0x73E1996689DCD4D6, 0x1DFAB7AE32FF9C82, 0x679DD514582F9FCF,
    0x0F6D2B697BD44DA8, 0x77E36F7304C48942, 0x3F9D85A86A1D36C8, 0x1112E6AD91D692A1,
};
constexpr std::array<std::uint64_t, 8> kSha512_256Start = {
    0x22312194FC2BF72C, 0x9F555FA3C84C64C2, 0x2393B86B6F53B151, 0x963877195940EABD,
    0x96283EE2A88EFFE3, 0xBE5E1E2553863992, 0x2B0199FC2C85B8AA, 0x0EB72DDC81C52CA2,
};

// The word functions of both sizes, with the rotation amounts of each.
template <class Word>
constexpr Word Choose(Word x, Word y, Word z) {
  return z ^ (x & (y ^ z));
}
// Written as y ^ ((x ^ y) & (y ^ z)): in the unrolled rounds y ^ z is the
// x ^ y of the round before, which the compiler computes once.
template <class Word>
constexpr Word Majority(Word x, Word y, Word z) {
  return y ^ ((x ^ y) & (y ^ z));
}
// rotr(x, A) ^ rotr(x, B) ^ rotr(x, C), nested so that it takes one copy of
// x instead of three.
template <class Word, int A, int B, int C>
constexpr Word RotateXor(Word x) {
  return std::rotr(x ^ std::rotr(x ^ std::rotr(x, C - B), B - A), A);
}
template <class Word, int A, int B, int Shift>
constexpr Word RotateShiftXor(Word x) {
  return std::rotr(x, A) ^ std::rotr(x, B) ^ (x >> Shift);
}

// What distinguishes the two word sizes: the round count, constants, rotation
// amounts and word loads.
struct Sha256Words {
  using Word = std::uint32_t;
  static constexpr std::size_t kRounds = 64;
  static constexpr std::size_t kBlockSize = 64;
  static constexpr const auto& kConstants = detail::kSha256RoundConstants;
  static Word Load(const std::uint8_t* p) { return LoadBE32(p); }
  static Word BigSigma0(Word x) { return RotateXor<Word, 2, 13, 22>(x); }
  static Word BigSigma1(Word x) { return RotateXor<Word, 6, 11, 25>(x); }
  static Word SmallSigma0(Word x) { return RotateShiftXor<Word, 7, 18, 3>(x); }
  static Word SmallSigma1(Word x) { return RotateShiftXor<Word, 17, 19, 10>(x); }
};
struct Sha512Words {
  using Word = std::uint64_t;
  static constexpr std::size_t kRounds = 80;
  static constexpr std::size_t kBlockSize = 128;
  static constexpr const auto& kConstants = detail::kSha512RoundConstants;
  static Word Load(const std::uint8_t* p) { return LoadBE64(p); }
  static Word BigSigma0(Word x) { return RotateXor<Word, 28, 34, 39>(x); }
  static Word BigSigma1(Word x) { return RotateXor<Word, 14, 18, 41>(x); }
  static Word SmallSigma0(Word x) { return RotateShiftXor<Word, 1, 8, 7>(x); }
  static Word SmallSigma1(Word x) { return RotateShiftXor<Word, 19, 61, 6>(x); }
};

// The compression of count blocks at data into the eight chaining words h.
// The message schedule is kept in a ring of sixteen words, each new word
// computed in the slot of the word sixteen rounds before it.
template <class Sha>
void CompressSha2Blocks(typename Sha::Word* h, const std::uint8_t* data, std::size_t count) {
  using Word = typename Sha::Word;
  for (; count != 0; --count, data += Sha::kBlockSize) {
    std::array<Word, 16> w;
    for (std::size_t i = 0; i < 16; ++i) w[i] = Sha::Load(data + i * sizeof(Word));
    Word a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
#pragma GCC unroll 80
    for (std::size_t i = 0; i < Sha::kRounds; ++i) {
      if (i >= 16) {
        w[i % 16] += Sha::SmallSigma1(w[(i - 2) % 16]) + w[(i - 7) % 16] +
                     Sha::SmallSigma0(w[(i - 15) % 16]);
      }
      const Word t1 = k + Sha::BigSigma1(e) + Choose(e, f, g) + Sha::kConstants[i] + w[i % 16];
      const Word t2 = Sha::BigSigma0(a) + Majority(a, b, c);
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
}

// The chaining words of a chaining value held big-endian, and back.
// @{
std::array<std::uint32_t, 8> LoadChain(const std::array<std::uint8_t, 32>& bytes) {
  std::array<std::uint32_t, 8> words;
  for (std::size_t i = 0; i < 8; ++i) words[i] = LoadBE32(&bytes[4 * i]);
  return words;
}
std::array<std::uint64_t, 8> LoadChain(const std::array<std::uint8_t, 64>& bytes) {
  std::array<std::uint64_t, 8> words;
  for (std::size_t i = 0; i < 8; ++i) words[i] = LoadBE64(&bytes[8 * i]);
  return words;
}
void StoreChain(const std::array<std::uint32_t, 8>& words, std::array<std::uint8_t, 32>& bytes) {
  for (std::size_t i = 0; i < 8; ++i) StoreBE32(&bytes[4 * i], words[i]);
}
void StoreChain(const std::array<std::uint64_t, 8>& words, std::array<std::uint8_t, 64>& bytes) {
  for (std::size_t i = 0; i < 8; ++i) StoreBE64(&bytes[8 * i], words[i]);
}
// @}

}  // namespace

namespace detail {

void CompressSha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data,
                                  std::size_t count) {
  CompressSha2Blocks<Sha256Words>(state, data, count);
}

void CompressSha512BlocksPortable(std::uint64_t* state, const std::uint8_t* data,
                                  std::size_t count) {
  CompressSha2Blocks<Sha512Words>(state, data, count);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// THash_SHA256 and THash_SHA224

THash_SHA256::THash_SHA256(TProtection* successor) : THash(successor) {}

THash_SHA256::~THash_SHA256() {
  SecureWipe(chain_bytes_.data(), chain_bytes_.size());
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_SHA256::DigestBuffer() {
  return chain_bytes_.data();
}

void THash_SHA256::StartFrom(const std::array<std::uint32_t, 8>& start) {
  BlockFraming(buffer_).Reset();
  StoreChain(start, chain_bytes_);
}

void THash_SHA256::Reset() {
  StartFrom(kSha256Start);
  THash::Reset();
}

void THash_SHA224::Reset() {
  StartFrom(kSha224Start);
  THash::Reset();
}

void THash_SHA256::Absorb(std::span<const std::uint8_t> data) {
  AbsorbApartFrom(chain_bytes_, data, [this](std::span<const std::uint8_t> bytes) {
    BlockFraming(buffer_).Absorb(bytes, [this](const std::uint8_t* blocks, std::size_t count) {
      CompressBlocks(blocks, count);
    });
  });
}

void THash_SHA256::Finish() {
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x80, .length_order = std::endian::big},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

void THash_SHA256::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  std::array<std::uint32_t, 8> state = LoadChain(chain_bytes_);
  if (detail::kSha256InstructionsBuilt && HasCpuFeatures(kCpuSha | kCpuSsse3 | kCpuSse41)) {
    detail::Sha256CompressWithShaInstructions(state.data(), data, count);
  } else {
    detail::CompressSha256BlocksPortable(state.data(), data, count);
  }
  StoreChain(state, chain_bytes_);
}

// ---------------------------------------------------------------------------
// THash_SHA512, THash_SHA384, THash_SHA512_224 and THash_SHA512_256

THash_SHA512::THash_SHA512(TProtection* successor) : THash(successor) {}

THash_SHA512::~THash_SHA512() {
  SecureWipe(chain_bytes_.data(), chain_bytes_.size());
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_SHA512::DigestBuffer() {
  return chain_bytes_.data();
}

void THash_SHA512::StartFrom(const std::array<std::uint64_t, 8>& start) {
  BlockFraming(buffer_).Reset();
  StoreChain(start, chain_bytes_);
}

void THash_SHA512::Reset() {
  StartFrom(kSha512Start);
  THash::Reset();
}

void THash_SHA384::Reset() {
  StartFrom(kSha384Start);
  THash::Reset();
}

void THash_SHA512_224::Reset() {
  StartFrom(kSha512_224Start);
  THash::Reset();
}

void THash_SHA512_256::Reset() {
  StartFrom(kSha512_256Start);
  THash::Reset();
}

void THash_SHA512::Absorb(std::span<const std::uint8_t> data) {
  AbsorbApartFrom(chain_bytes_, data, [this](std::span<const std::uint8_t> bytes) {
    BlockFraming(buffer_).Absorb(bytes, [this](const std::uint8_t* blocks, std::size_t count) {
      CompressBlocks(blocks, count);
    });
  });
}

void THash_SHA512::Finish() {
  // The length field is 128 bits wide: its upper half, in front of the 64
  // bits the framing writes, holds the bits of the bit count above 2^64.
  std::array<std::uint8_t, 8> length_high;
  StoreBE64(length_high.data(), buffer_.byte_count >> 61);
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x80, .length_order = std::endian::big, .prefix = length_high},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

void THash_SHA512::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  std::array<std::uint64_t, 8> state = LoadChain(chain_bytes_);
  if (detail::kSha512Avx2Built && HasCpuFeatures(kCpuAvx2 | kCpuBmi2)) {
    detail::Sha512CompressWithAvx2(state.data(), data, count);
  } else {
    detail::CompressSha512BlocksPortable(state.data(), data, count);
  }
  StoreChain(state, chain_bytes_);
}

}  // namespace vantrel
