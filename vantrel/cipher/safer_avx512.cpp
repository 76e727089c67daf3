// Compiled with AVX-512 F, BW and VBMI enabled for this file only (see
// vantrel/cipher/CMakeLists.txt); nothing here runs unless the processor and
// the operating system support them.
#include "vantrel/cipher/safer_x86.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace vantrel::detail {
namespace {

// A register holds eight blocks, block n in bytes 8n .. 8n + 7. A mask that
// picks byte j of every block has bit j of every byte of the pattern set.
constexpr __mmask64 EveryBlock(std::uint8_t pattern) {
  return pattern * __mmask64{0x0101010101010101};
}
// Bytes 0, 3, 4 and 7 take their keys by xor (and EXP when enciphering), the
// others by addition (and LOG).
constexpr __mmask64 kXorBytes = EveryBlock(0x99);
// The first bytes (x) of the pairs of the three transform layers: bytes
// 0, 2, 4, 6; then 0, 1, 4, 5; then 0 to 3. Each pairs byte j with byte j + 1,
// j + 2 and j + 4 respectively.
constexpr __mmask64 kLayerFirstBytes[3] = {EveryBlock(0x55), EveryBlock(0x33), EveryBlock(0x0F)};
constexpr int kLayerDistance[3] = {1, 2, 4};

// A byte shuffle that gives byte j of every block the block's byte source(j).
// The shuffle works within 16-byte lanes, which hold two whole blocks.
template <class Source>
__m512i ShuffleWithinBlocks(Source source) {
  alignas(64) std::uint8_t control[64];
  for (int i = 0; i < 64; ++i) control[i] = static_cast<std::uint8_t>((i & 8) | source(i & 7));
  return _mm512_load_si512(control);
}

struct Shuffles {
  __m512i partner[3];  // byte j <- byte j xor distance, for each layer
  __m512i diffuse;     // (B0, B4, B1, B5, B2, B6, B3, B7): the round's byte permutation
  __m512i undiffuse;   // (B0, B2, B4, B6, B1, B3, B5, B7): its inverse

  Shuffles() {
    for (int layer = 0; layer < 3; ++layer) {
      const int distance = kLayerDistance[layer];
      partner[layer] = ShuffleWithinBlocks([distance](int j) { return j ^ distance; });
    }
    diffuse = ShuffleWithinBlocks([](int j) { return (j % 2) * 4 + j / 2; });
    undiffuse = ShuffleWithinBlocks([](int j) { return j < 4 ? 2 * j : 2 * (j - 4) + 1; });
  }
};

// A 256-byte table in four registers; a lookup shuffles the two halves by the
// low seven bits of each index and takes the half its top bit names.
struct Table {
  __m512i quarter[4];

  explicit Table(const std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) quarter[i] = _mm512_loadu_si512(bytes + 64 * i);
  }
  __m512i Lookup(__m512i index, __mmask64 high) const {
    const __m512i low_half = _mm512_permutex2var_epi8(quarter[0], index, quarter[1]);
    const __m512i high_half = _mm512_permutex2var_epi8(quarter[2], index, quarter[3]);
    return _mm512_mask_blend_epi8(high, low_half, high_half);
  }
};

// Eight key bytes repeated for every block.
__m512i BroadcastKey(const std::uint8_t* k) {
  std::uint64_t word;
  std::memcpy(&word, k, sizeof(word));
  return _mm512_set1_epi64(static_cast<long long>(word));
}

// The xor bytes take k by xor, the others by addition; Unmix undoes it.
__m512i MixKey(__m512i v, __m512i k) {
  return _mm512_mask_blend_epi8(kXorBytes, _mm512_add_epi8(v, k), _mm512_xor_si512(v, k));
}
__m512i UnmixKey(__m512i v, __m512i k) {
  return _mm512_mask_blend_epi8(kXorBytes, _mm512_sub_epi8(v, k), _mm512_xor_si512(v, k));
}

// One transform layer, (x, y) -> (2x + y, x + y) on every pair: s = x + y
// everywhere, then x gets s + x.
__m512i Pht(__m512i v, __m512i partner, __mmask64 first) {
  const __m512i sum = _mm512_add_epi8(v, _mm512_shuffle_epi8(v, partner));
  return _mm512_mask_add_epi8(sum, first, sum, v);
}

// Its inverse, (x', y') -> (x' - y', 2y' - x'): d = x' - y' at x and y' - x'
// at y, then y gets d + y'.
__m512i InversePht(__m512i v, __m512i partner, __mmask64 first) {
  const __m512i difference = _mm512_sub_epi8(v, _mm512_shuffle_epi8(v, partner));
  return _mm512_mask_add_epi8(difference, static_cast<__mmask64>(~first), difference, v);
}

}  // namespace

void SaferEncryptBlocksVbmi(const SaferKeyView& key, const std::uint8_t* source, std::uint8_t* dest,
                            std::size_t count) {
  const Shuffles shuffles;
  const Table exp(key.exp);
  const Table log(key.log);
  for (; count >= kSaferVbmiBlocks; count -= kSaferVbmiBlocks) {
    __m512i v = _mm512_loadu_si512(source);
    const std::uint8_t* k = key.round_keys;
    for (std::int32_t round = 0; round < key.rounds; ++round, k += 16) {
      v = MixKey(v, BroadcastKey(k));
      const __mmask64 high = _mm512_movepi8_mask(v);
      const __m512i substituted =
          _mm512_mask_blend_epi8(kXorBytes, log.Lookup(v, high), exp.Lookup(v, high));
      // EXP bytes take the second key by addition, LOG bytes by xor.
      const __m512i k2 = BroadcastKey(k + 8);
      v = _mm512_mask_blend_epi8(kXorBytes, _mm512_xor_si512(substituted, k2),
                                 _mm512_add_epi8(substituted, k2));
      for (int layer = 0; layer < 3; ++layer) {
        v = Pht(v, shuffles.partner[layer], kLayerFirstBytes[layer]);
      }
      v = _mm512_shuffle_epi8(v, shuffles.diffuse);
    }
    _mm512_storeu_si512(dest, MixKey(v, BroadcastKey(k)));
    source += 8 * kSaferVbmiBlocks;
    dest += 8 * kSaferVbmiBlocks;
  }
}

void SaferDecryptBlocksVbmi(const SaferKeyView& key, const std::uint8_t* source, std::uint8_t* dest,
                            std::size_t count) {
  const Shuffles shuffles;
  const Table exp(key.exp);
  const Table log(key.log);
  const std::uint8_t* const last_key = key.round_keys + 16 * static_cast<std::size_t>(key.rounds);
  for (; count >= kSaferVbmiBlocks; count -= kSaferVbmiBlocks) {
    __m512i v = UnmixKey(_mm512_loadu_si512(source), BroadcastKey(last_key));
    const std::uint8_t* k = last_key;
    for (std::int32_t round = 0; round < key.rounds; ++round) {
      k -= 16;
      v = _mm512_shuffle_epi8(v, shuffles.undiffuse);
      for (int layer = 2; layer >= 0; --layer) {
        v = InversePht(v, shuffles.partner[layer], kLayerFirstBytes[layer]);
      }
      // The xor bytes came out of EXP and took k2 by addition: subtract it and
      // take LOG. The others came out of LOG and took k2 by xor.
      const __m512i k2 = BroadcastKey(k + 8);
      const __m512i index =
          _mm512_mask_blend_epi8(kXorBytes, _mm512_xor_si512(v, k2), _mm512_sub_epi8(v, k2));
      const __mmask64 high = _mm512_movepi8_mask(index);
      v = _mm512_mask_blend_epi8(kXorBytes, exp.Lookup(index, high), log.Lookup(index, high));
      v = UnmixKey(v, BroadcastKey(k));
    }
    _mm512_storeu_si512(dest, v);
    source += 8 * kSaferVbmiBlocks;
    dest += 8 * kSaferVbmiBlocks;
  }
}

}  // namespace vantrel::detail

#endif
