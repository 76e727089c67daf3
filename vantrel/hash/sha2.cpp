/*
 * Implements the SHA-2 block compressions and the hash objects built on them. One template,
 * CompressSha2Blocks, runs the rounds for either word size; Sha256Words or Sha512Words supply the
 * word width, round count, constants, sigma functions and big-endian loads, and the detail
 * functions give it plain signatures for other files. Each hash object keeps its chaining value as
 * big-endian bytes in chain_bytes_. Absorb and Finish pass whole blocks from the block framing to
 * CompressBlocks, which loads those bytes into native words, compresses them and stores them back.
 * The shorter variants differ here only in Reset, which picks their starting values.
 */
#include "vantrel/hash/sha2.h"

#include <algorithm>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/sha2_kernels.h"
#include "vantrel/protection/utils.h"

// The round loops below carry "#pragma GCC unroll": unrolled, the rotation
// of the eight working words becomes a renaming of registers and the round
// constants become immediates.

namespace vantrel {
namespace {

// The round constants: the first 32 (SHA-256) or 64 (SHA-512) bits of the
// fractional parts of the cube roots of the first 64 or 80 primes.
constexpr std::array<std::uint32_t, 64> kSha256RoundConstants = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};
constexpr std::array<std::uint64_t, 80> kSha512RoundConstants = {
    0x428A2F98D728AE22, 0x7137449123EF65CD, 0xB5C0FBCFEC4D3B2F, 0xE9B5DBA58189DBBC,
    0x3956C25BF348B538, 0x59F111F1B605D019, 0x923F82A4AF194F9B, 0xAB1C5ED5DA6D8118,
    0xD807AA98A3030242, 0x12835B0145706FBE, 0x243185BE4EE4B28C, 0x550C7DC3D5FFB4E2,
    0x72BE5D74F27B896F, 0x80DEB1FE3B1696B1, 0x9BDC06A725C71235, 0xC19BF174CF692694,
    0xE49B69C19EF14AD2, 0xEFBE4786384F25E3, 0x0FC19DC68B8CD5B5, 0x240CA1CC77AC9C65,
    0x2DE92C6F592B0275, 0x4A7484AA6EA6E483, 0x5CB0A9DCBD41FBD4, 0x76F988DA831153B5,
    0x983E5152EE66DFAB, 0xA831C66D2DB43210, 0xB00327C898FB213F, 0xBF597FC7BEEF0EE4,
    0xC6E00BF33DA88FC2, 0xD5A79147930AA725, 0x06CA6351E003826F, 0x142929670A0E6E70,
    0x27B70A8546D22FFC, 0x2E1B21385C26C926, 0x4D2C6DFC5AC42AED, 0x53380D139D95B3DF,
    0x650A73548BAF63DE, 0x766A0ABB3C77B2A8, 0x81C2C92E47EDAEE6, 0x92722C851482353B,
    0xA2BFE8A14CF10364, 0xA81A664BBC423001, 0xC24B8B70D0F89791, 0xC76C51A30654BE30,
    0xD192E819D6EF5218, 0xD69906245565A910, 0xF40E35855771202A, 0x106AA07032BBD1B8,
    0x19A4C116B8D2D0C8, 0x1E376C085141AB53, 0x2748774CDF8EEB99, 0x34B0BCB5E19B48A8,
    0x391C0CB3C5C95A63, 0x4ED8AA4AE3418ACB, 0x5B9CCA4F7763E373, 0x682E6FF3D6B2B8A3,
    0x748F82EE5DEFB2FC, 0x78A5636F43172F60, 0x84C87814A1F0AB72, 0x8CC702081A6439EC,
    0x90BEFFFA23631E28, 0xA4506CEBDE82BDE9, 0xBEF9A3F7B2C67915, 0xC67178F2E372532B,
    0xCA273ECEEA26619C, 0xD186B8C721C0C207, 0xEADA7DD6CDE0EB1E, 0xF57D4F7FEE6ED178,
    0x06F067AA72176FBA, 0x0A637DC5A2C898A6, 0x113F9804BEF90DAE, 0x1B710B35131C471B,
    0x28DB77F523047D84, 0x32CAAB7B40C72493, 0x3C9EBE0A15C9BEBC, 0x431D67C49C100D4C,
    0x4CC5D4BECB3E42B6, 0x597F299CFC657E2A, 0x5FCB6FAB3AD6FAEC, 0x6C44198C4A475817,
};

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
  // Takes each bit from y where x has a 1 and from z where x has a 0: a 0 bit of x leaves z, a 1
  // bit gives z ^ y ^ z = y. For example x=0b10, y=0b11, z=0b00 gives 0b10.
  return z ^ (x & (y ^ z));
}
template <class Word>
constexpr Word Majority(Word x, Word y, Word z) {
  // Sets each bit that at least two of the three words have: x & y covers x and y together, and z
  // & (x | y) covers z with either. For example x=0b110, y=0b011, z=0b101 gives 0b111.
  return (x & y) | (z & (x | y));
}
template <class Word, int A, int B, int C>
constexpr Word RotateXor(Word x) {
  return std::rotr(x, A) ^ std::rotr(x, B) ^ std::rotr(x, C);
}
template <class Word, int A, int B, int Shift>
constexpr Word RotateShiftXor(Word x) {
  // Unlike RotateXor, the third term is a plain shift, so its top Shift bits come in as zeros.
  return std::rotr(x, A) ^ std::rotr(x, B) ^ (x >> Shift);
}

// What distinguishes the two word sizes: the round count, constants, rotation
// amounts and word loads.
struct Sha256Words {
  using Word = std::uint32_t;
  // kRounds indexes kConstants, so it must stay within that table's length (64 here, 80 for
  // SHA-512).
  static constexpr std::size_t kRounds = 64;
  // Sixteen words of sizeof(Word) bytes: 16 * 4 = 64 here and 16 * 8 = 128 below. The compression
  // loads exactly sixteen words per block and steps data by this amount.
  static constexpr std::size_t kBlockSize = 64;
  static constexpr const auto& kConstants = kSha256RoundConstants;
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
  static constexpr const auto& kConstants = kSha512RoundConstants;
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
  // A count of zero leaves h untouched.
  for (; count != 0; --count, data += Sha::kBlockSize) {
    std::array<Word, 16> w;
    for (std::size_t i = 0; i < 16; ++i) w[i] = Sha::Load(data + i * sizeof(Word));
    // k holds the eighth working word. All eight start from the chaining words and are added back
    // into them after the block's rounds.
    Word a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
#pragma GCC unroll 80
    for (std::size_t i = 0; i < Sha::kRounds; ++i) {
      // Rounds 0 to 15 use the loaded words as they are. From round 16 on, each round first
      // replaces slot i % 16, which still holds word i - 16, with word i.
      if (i >= 16) {
        // The += keeps word i - 16 as a term, so w[i] = s1(w[i-2]) + w[i-7] + s0(w[i-15]) +
        // w[i-16], wrapping modulo the word width. For i = 16 this reads slots 14, 9 and 1 and
        // updates slot 0. Each slot read here was written at most fifteen rounds earlier, so it
        // still holds the word named.
        w[i % 16] += Sha::SmallSigma1(w[(i - 2) % 16]) + w[(i - 7) % 16] +
                     Sha::SmallSigma0(w[(i - 15) % 16]);
      }
      const Word t1 = k + Sha::BigSigma1(e) + Choose(e, f, g) + Sha::kConstants[i] + w[i % 16];
      const Word t2 = Sha::BigSigma0(a) + Majority(a, b, c);
      // The working words shift down one place, from k up to a. Each assignment reads a word that
      // has not yet been overwritten in this round, so this order must be kept.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adds the rounds' result to the chaining words with unsigned wraparound. This is what makes
    // each block depend on all before it.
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
  // Bytes 4i to 4i+3 give word i, most significant byte first, so word 0 is the first four digest
  // bytes.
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

// A non-template entry point for the instantiation, matching the declaration other files see in
// sha2_kernels.h.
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
  // Zeros the chaining value. The framing wipes the pending block and the byte count.
  SecureWipe(chain_bytes_.data(), chain_bytes_.size());
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_SHA256::DigestBuffer() {
  return chain_bytes_.data();
}

void THash_SHA256::StartFrom(const std::array<std::uint32_t, 8>& start) {
  // Resets the framing first, so a digest restarted midway drops any partial block before the
  // chaining value is replaced.
  BlockFraming(buffer_).Reset();
  StoreChain(start, chain_bytes_);
}

void THash_SHA256::Reset() {
  // The starting values are in the digest buffer before the base Reset runs, so anything it does
  // with DigestBuffer sees them.
  StartFrom(kSha256Start);
  THash::Reset();
}

void THash_SHA224::Reset() {
  StartFrom(kSha224Start);
  THash::Reset();
}

void THash_SHA256::Absorb(std::span<const std::uint8_t> data) {
  // chain_bytes_ is passed as the region to guard: compression rewrites it during the call, so
  // input that lies inside it must be read as it stood at the start.
  AbsorbApartFrom(chain_bytes_, data, [this](std::span<const std::uint8_t> bytes) {
    // The framing holds a partial block in buffer_ and calls back only with whole 64-byte blocks,
    // possibly several at once.
    BlockFraming(buffer_).Absorb(bytes, [this](const std::uint8_t* blocks, std::size_t count) {
      CompressBlocks(blocks, count);
    });
  });
}

void THash_SHA256::Finish() {
  // The digest is complete in chain_bytes_ before the base Finish runs, so that call already sees
  // the final value.
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x80, .length_order = std::endian::big},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

void THash_SHA256::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  // Loads and stores once per call rather than per block, so a run of blocks passed together costs
  // a single round trip through the byte form.
  std::array<std::uint32_t, 8> state = LoadChain(chain_bytes_);
  detail::CompressSha256BlocksPortable(state.data(), data, count);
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
  // The bit count is byte_count * 8, so its bits above 2^64 are byte_count >> 61. For example, a
  // byte_count of 2^61 gives a bit count of 2^64: this word is 1, and the low 64 bits are 0.
  StoreBE64(length_high.data(), buffer_.byte_count >> 61);
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x80, .length_order = std::endian::big, .prefix = length_high},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

void THash_SHA512::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  // As for SHA-256: native words are taken from the big-endian chaining bytes, compressed, and
  // written back once per call.
  std::array<std::uint64_t, 8> state = LoadChain(chain_bytes_);
  detail::CompressSha512BlocksPortable(state.data(), data, count);
  StoreChain(state, chain_bytes_);
}

}  // namespace vantrel
