// Compiled with AVX2 enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/blake2_rounds.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace vantrel::detail {
namespace {

// The sixteen words of the state as four rows of four 64-bit lanes; a column
// step mixes the lanes of each column, a diagonal step first rotates rows b, c
// and d by one, two and three lanes so that the diagonals line up as columns.
inline __m256i RotateRight32(__m256i x) {
  return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
inline __m256i RotateRight24(__m256i x) {
  const __m256i bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4,
                                         5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
  return _mm256_shuffle_epi8(x, bytes);
}
inline __m256i RotateRight16(__m256i x) {
  const __m256i bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3,
                                         4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
  return _mm256_shuffle_epi8(x, bytes);
}
inline __m256i RotateRight63(__m256i x) {
  return _mm256_or_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}

inline void Mix(__m256i& a, __m256i& b, __m256i& c, __m256i& d, __m256i x, __m256i y) {
  a = _mm256_add_epi64(_mm256_add_epi64(a, b), x);
  d = RotateRight32(_mm256_xor_si256(d, a));
  c = _mm256_add_epi64(c, d);
  b = RotateRight24(_mm256_xor_si256(b, c));
  a = _mm256_add_epi64(_mm256_add_epi64(a, b), y);
  d = RotateRight16(_mm256_xor_si256(d, a));
  c = _mm256_add_epi64(c, d);
  b = RotateRight63(_mm256_xor_si256(b, c));
}

// Message words i, j, k, l in lanes 0 .. 3.
inline __m256i Words(const std::uint64_t* m, int i, int j, int k, int l) {
  return _mm256_set_epi64x(static_cast<long long>(m[l]), static_cast<long long>(m[k]),
                           static_cast<long long>(m[j]), static_cast<long long>(m[i]));
}

}  // namespace

void CompressBlake2bAvx2(std::uint64_t* chain, const std::uint8_t* blocks, std::size_t count,
                         std::uint64_t counter, std::uint64_t final_flag,
                         std::uint64_t last_node_flag) {
  const __m256i iv_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBlake2bIv.data()));
  const __m256i iv_high =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBlake2bIv.data() + 4));
  __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chain));
  __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chain + 4));
  for (; count != 0; --count, blocks += 128, counter += 128) {
    std::uint64_t m[16];
    std::memcpy(m, blocks, sizeof(m));
    __m256i a = h0, b = h1, c = iv_low;
    __m256i d = _mm256_xor_si256(
        iv_high, _mm256_set_epi64x(static_cast<long long>(last_node_flag),
                                   static_cast<long long>(final_flag), 0,
                                   static_cast<long long>(counter)));
#pragma GCC unroll 12
    for (int r = 0; r < 12; ++r) {
      const auto& s = kBlake2Schedule[r];
      Mix(a, b, c, d, Words(m, s[0], s[2], s[4], s[6]), Words(m, s[1], s[3], s[5], s[7]));
      b = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(0, 3, 2, 1));
      c = _mm256_permute4x64_epi64(c, _MM_SHUFFLE(1, 0, 3, 2));
      d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(2, 1, 0, 3));
      Mix(a, b, c, d, Words(m, s[8], s[10], s[12], s[14]), Words(m, s[9], s[11], s[13], s[15]));
      b = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(2, 1, 0, 3));
      c = _mm256_permute4x64_epi64(c, _MM_SHUFFLE(1, 0, 3, 2));
      d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(0, 3, 2, 1));
    }
    h0 = _mm256_xor_si256(h0, _mm256_xor_si256(a, c));
    h1 = _mm256_xor_si256(h1, _mm256_xor_si256(b, d));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(chain), h0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(chain + 4), h1);
}

}  // namespace vantrel::detail

#endif
