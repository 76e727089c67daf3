// The 8 x 8 transpose of 32-bit words that the AVX2 lane kernels (MD5's
// and BLAKE3's) load their messages with: rows[lane] holds eight words of one
// lane's block, and words[j] receives word j of all eight lanes. Include it
// only in sources compiled for AVX2.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace vantrel::detail {

inline void TransposeWords8x8(const __m256i* rows, __m256i* words) {
  __m256i pairs[8];  // words 2k, 2k + 1 of two lanes interleaved
  for (std::size_t i = 0; i < 4; ++i) {
    pairs[2 * i] = _mm256_unpacklo_epi32(rows[2 * i], rows[2 * i + 1]);
    pairs[2 * i + 1] = _mm256_unpackhi_epi32(rows[2 * i], rows[2 * i + 1]);
  }
  // quads[4g + j]: word j (low half) and word j + 4 (high half) of lanes 4g .. 4g + 3.
  __m256i quads[8];
  for (std::size_t g = 0; g < 2; ++g) {
    const __m256i* p = pairs + 4 * g;
    quads[4 * g + 0] = _mm256_unpacklo_epi64(p[0], p[2]);
    quads[4 * g + 1] = _mm256_unpackhi_epi64(p[0], p[2]);
    quads[4 * g + 2] = _mm256_unpacklo_epi64(p[1], p[3]);
    quads[4 * g + 3] = _mm256_unpackhi_epi64(p[1], p[3]);
  }
  for (std::size_t j = 0; j < 4; ++j) {
    words[j] = _mm256_permute2x128_si256(quads[j], quads[4 + j], 0x20);
    words[j + 4] = _mm256_permute2x128_si256(quads[j], quads[4 + j], 0x31);
  }
}

}  // namespace vantrel::detail
