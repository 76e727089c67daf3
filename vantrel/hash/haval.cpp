/*
 * Computes HAVAL digests: each 128-byte block is read as 32 little-endian words, run through three
 * to five passes over a copy of the eight chaining words, and added back into them. SetPasses
 * picks one of three instantiations of the block compression and keeps it in compress_, which
 * Absorb and Finish reach through CompressBlocks. BlockFraming works on buffer_, which holds the
 * pending partial block and the byte count, and hands whole blocks to that callback. Finish pads
 * with a trailer naming the passes and the length, then folds the chaining words in place, so that
 * the first DigestSize bytes of DigestBuffer are the digest.
 */
#include "vantrel/hash/haval.h"

#include <algorithm>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/haval_tables.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using Words8 = std::array<std::uint32_t, 8>;
using Words32 = std::array<std::uint32_t, 32>;

// The order in which each pass takes the 32 message words.
constexpr std::array<std::array<std::uint8_t, 32>, 5> kWordOrder = {{
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
}};

// The five boolean functions of HAVAL, arguments (x6, x5, x4, x3, x2, x1, x0).
std::uint32_t F1(std::uint32_t x6, std::uint32_t x5, std::uint32_t x4, std::uint32_t x3,
                 std::uint32_t x2, std::uint32_t x1, std::uint32_t x0) {
  // Each of F1..F5 is used by exactly one pass; RunPass feeds it its seven arguments in the order
  // set by that pass's permutation row.
  return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
std::uint32_t F2(std::uint32_t x6, std::uint32_t x5, std::uint32_t x4, std::uint32_t x3,
                 std::uint32_t x2, std::uint32_t x1, std::uint32_t x0) {
  return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
std::uint32_t F3(std::uint32_t x6, std::uint32_t x5, std::uint32_t x4, std::uint32_t x3,
                 std::uint32_t x2, std::uint32_t x1, std::uint32_t x0) {
  return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}
std::uint32_t F4(std::uint32_t x6, std::uint32_t x5, std::uint32_t x4, std::uint32_t x3,
                 std::uint32_t x2, std::uint32_t x1, std::uint32_t x0) {
  return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^
         (x2 & x6) ^ x0;
}
std::uint32_t F5(std::uint32_t x6, std::uint32_t x5, std::uint32_t x4, std::uint32_t x3,
                 std::uint32_t x2, std::uint32_t x1, std::uint32_t x0) {
  return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
}

// How each pass feeds its function: entry k names which of x6..x0 becomes the
// function's k-th argument (x6 first), one row per pass, one table per
// number of passes.
using Permutation = std::array<std::uint8_t, 7>;
constexpr std::array<Permutation, 3> kPermutations3 = {{
    {1, 0, 3, 5, 6, 2, 4},
    {4, 2, 1, 0, 5, 3, 6},
    {6, 1, 2, 3, 4, 5, 0},
}};
constexpr std::array<Permutation, 4> kPermutations4 = {{
    {2, 6, 1, 4, 5, 3, 0},
    {3, 5, 2, 0, 1, 6, 4},
    {1, 4, 3, 6, 0, 2, 5},
    {6, 4, 0, 5, 2, 1, 3},
}};
constexpr std::array<Permutation, 5> kPermutations5 = {{
    {3, 4, 1, 0, 5, 2, 6},
    {6, 2, 1, 0, 3, 4, 5},
    {2, 6, 0, 4, 3, 1, 5},
    {1, 5, 3, 2, 0, 4, 6},
    {2, 5, 0, 6, 4, 3, 1},
}};

// The Passes template argument selects the table at compile time; pass must be below Passes, since
// each table has one row per pass.
template <int Passes>
constexpr const Permutation& PermutationOf(int pass) {
  if constexpr (Passes == 3) {
    return kPermutations3[pass];
  } else if constexpr (Passes == 4) {
    return kPermutations4[pass];
  } else {
    return kPermutations5[pass];
  }
}

// Pass number pass (0-based) of a HAVAL with Passes passes over the state t.
// Step i updates t[7 - i mod 8]; its function sees x6..x0 = the seven words
// that follow it downwards, x_k being t[(k - i) mod 8].
template <int Passes, int Pass>
void RunPass(Words8& t, const Words32& x) {
  // perm[position] is the index k of the word x_k that becomes the function's argument number
  // position, x6 being argument 0.
  constexpr auto& perm = PermutationOf<Passes>(Pass);
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) {
    // Adding 32 keeps the left operand of % non-negative, because k - i reaches -31 and % of a
    // negative int is negative. For example, i = 1 and k = 7 give t[6], so step 1 updates t[6].
    auto word = [&](int k) -> std::uint32_t& { return t[(k - i + 32) % 8]; };
    auto arg = [&](int position) { return word(perm[position]); };
    std::uint32_t f;
    if constexpr (Pass == 0) {
      f = F1(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else if constexpr (Pass == 1) {
      f = F2(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else if constexpr (Pass == 2) {
      f = F3(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else if constexpr (Pass == 3) {
      f = F4(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else {
      f = F5(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    }
    // Pass 0 adds no constant, so the constant table has rows only for passes 1 to 4, indexed by
    // Pass - 1.
    const std::uint32_t constant = Pass == 0 ? 0 : haval::kPassConstants[Pass - 1][i];
    std::uint32_t& x7 = word(7);
    // The step writes into t through the reference, so each later step sees this new word as one
    // of its own x0..x6.
    x7 = RotateRight(f, 7) + RotateRight(x7, 11) + x[kWordOrder[Pass][i]] + constant;
  }
}

template <int Passes>
void CompressHavalBlocks(std::span<std::uint32_t, 8> chain_words, const std::uint8_t* data,
                         std::size_t count) {
  // The stride is 128 bytes, exactly the 32 words of 4 bytes loaded below; count counts whole
  // blocks, and a count of 0 leaves the chaining words unchanged.
  for (; count != 0; --count, data += THash_Haval256::kBlockSize) {
    Words32 x;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = LoadLE32(data + 4 * i);
    Words8 t;
    // The passes work on the copy t, so the starting chaining words stay intact for the
    // feed-forward addition at the end of the block.
    std::copy(chain_words.begin(), chain_words.end(), t.begin());
    RunPass<Passes, 0>(t, x);
    RunPass<Passes, 1>(t, x);
    RunPass<Passes, 2>(t, x);
    // The instantiations for 3 and 4 passes leave out the later passes at compile time.
    if constexpr (Passes >= 4) RunPass<Passes, 3>(t, x);
    if constexpr (Passes >= 5) RunPass<Passes, 4>(t, x);
    for (std::size_t i = 0; i < 8; ++i) chain_words[i] += t[i];
  }
}

// Folds the eight chaining words to digest_bits bits (the published tailoring).
void FoldChainWords(Words8& d, std::int32_t digest_bits) {
  // The folding adds bits of the words beyond the digest into the words kept for it; for example
  // 224 bits adds seven fields of d[7], 5+5+4+5+4+5+4 = 32 bits, to d[0]..d[6]. Any other length,
  // 256 included, leaves the words as they are.
  switch (digest_bits) {
    case 128:
      d[0] += RotateRight(
          (d[7] & 0x000000FF) | (d[6] & 0xFF000000) | (d[5] & 0x00FF0000) | (d[4] & 0x0000FF00), 8);
      d[1] += RotateRight(
          (d[7] & 0x0000FF00) | (d[6] & 0x000000FF) | (d[5] & 0xFF000000) | (d[4] & 0x00FF0000),
          16);
      d[2] += RotateRight(
          (d[7] & 0x00FF0000) | (d[6] & 0x0000FF00) | (d[5] & 0x000000FF) | (d[4] & 0xFF000000),
          24);
      d[3] += (d[7] & 0xFF000000) | (d[6] & 0x00FF0000) | (d[5] & 0x0000FF00) | (d[4] & 0x000000FF);
      break;
    case 160:
      d[0] += RotateRight((d[7] & 0x3F) | (d[6] & 0xFE000000) | (d[5] & 0x01F80000), 19);
      d[1] += RotateRight((d[7] & 0xFC0) | (d[6] & 0x3F) | (d[5] & 0xFE000000), 25);
      d[2] += (d[7] & 0x7F000) | (d[6] & 0xFC0) | (d[5] & 0x3F);
      d[3] += ((d[7] & 0x01F80000) | (d[6] & 0x7F000) | (d[5] & 0xFC0)) >> 6;
      d[4] += ((d[7] & 0xFE000000) | (d[6] & 0x01F80000) | (d[5] & 0x7F000)) >> 12;
      break;
    case 192:
      d[0] += RotateRight((d[7] & 0x1F) | (d[6] & 0xFC000000), 26);
      d[1] += (d[7] & 0x3E0) | (d[6] & 0x1F);
      d[2] += ((d[7] & 0xFC00) | (d[6] & 0x3E0)) >> 5;
      d[3] += ((d[7] & 0x1F0000) | (d[6] & 0xFC00)) >> 10;
      d[4] += ((d[7] & 0x3E00000) | (d[6] & 0x1F0000)) >> 16;
      d[5] += ((d[7] & 0xFC000000) | (d[6] & 0x3E00000)) >> 21;
      break;
    case 224:
      d[0] += (d[7] >> 27) & 0x1F;
      d[1] += (d[7] >> 22) & 0x1F;
      d[2] += (d[7] >> 18) & 0x0F;
      d[3] += (d[7] >> 13) & 0x1F;
      d[4] += (d[7] >> 9) & 0x0F;
      d[5] += (d[7] >> 4) & 0x1F;
      d[6] += d[7] & 0x0F;
      break;
    default:  // 256 bits: nothing to fold
      break;
  }
}

}  // namespace

THash_Haval256::THash_Haval256(TProtection* successor) : THash(successor) {}

THash_Haval256::~THash_Haval256() {
  // Both the chaining words and the framing state (pending block and byte count) are cleared, so
  // no digest or message bytes remain in the object's memory.
  SecureWipe(chain_words_.data(), sizeof(chain_words_));
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_Haval256::DigestBuffer() {
  // The chaining words are reinterpreted as bytes, so every Absorb or Finish changes what this
  // buffer holds.
  return reinterpret_cast<std::uint8_t*>(chain_words_.data());
}

void THash_Haval256::SetPasses(std::int32_t passes) {
  // passes_ starts at 0, so the first Reset takes this branch and picks a count from the digest
  // size: 16 or 20 bytes give 3, 24 or 28 give 4, 32 gives 5. A count set earlier within 3..5 is
  // kept.
  if (passes < kMinPasses || passes > kMaxPasses) {
    const std::int32_t digest_size = DigestSize();
    passes = digest_size <= 20 ? 3 : digest_size <= 28 ? 4 : 5;
  }
  passes_ = passes;
  // The compression is bound here together with passes_, so the two stay in step.
  compress_ = passes == 3   ? &CompressHavalBlocks<3>
              : passes == 4 ? &CompressHavalBlocks<4>
                            : &CompressHavalBlocks<5>;
}

// The framing is emptied and the passes confirmed before the start words are set; THash::Reset
// comes last so that a MAC successor keys the finished starting values.
void THash_Haval256::Reset() {
  BlockFraming(buffer_).Reset();
  SetPasses(passes_);
  chain_words_ = haval::kStartWords;
  THash::Reset();
}

void THash_Haval256::ChooseCompressionOnFirstUse() {
  // compress_ is null only while SetPasses has never run, since the constructor leaves it unset.
  if (compress_ == nullptr) SetPasses(passes_);
}

void THash_Haval256::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ChooseCompressionOnFirstUse();
  compress_(chain_words_, data, count);
}

void THash_Haval256::Absorb(std::span<const std::uint8_t> data) {
  // The lambda receives runs of whole blocks only; a trailing partial block waits in buffer_ for
  // the next Absorb or for Finish.
  BlockFraming(buffer_).Absorb(data, [this](const std::uint8_t* blocks, std::size_t count) {
    CompressBlocks(blocks, count);
  });
}

void THash_Haval256::Finish() {
  // The trailer names the passes that compress it, also when no block has
  // been compressed since the object was made.
  ChooseCompressionOnFirstUse();
  // For example, 32 bytes gives 256 bits, and with 5 passes the trailer bytes are ((256 & 3) << 6)
  // | (5 << 3) | 1 = 0x29 and 256 >> 2 = 0x40, so the 10-bit length is split over the two bytes.
  const std::int32_t digest_bits = DigestSize() * 8;
  // Version 1, the number of passes and the digest length in bits.
  const std::array<std::uint8_t, 2> tail = {
      static_cast<std::uint8_t>(((digest_bits & 3) << 6) | (passes_ << 3) | 1),
      static_cast<std::uint8_t>(digest_bits >> 2),
  };
  // The trailer prefix comes before the bit length, which is written little-endian; the final
  // blocks go through the same CompressBlocks as the absorbed data.
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x01, .length_order = std::endian::little, .prefix = tail},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  // Folding comes after the last compression and before THash::Finish, so the successor receives
  // the folded digest.
  FoldChainWords(chain_words_, digest_bits);
  THash::Finish();
}

}  // namespace vantrel
