// Compiled with SSSE3 and SSE4.1 enabled for this file only (see
// vantrel/hash/CMakeLists.txt); nothing here runs unless the processor
// supports them.
#include "vantrel/hash/blake2_rounds.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace vantrel::detail {
namespace {

// The sixteen words of the state as four rows of four 32-bit lanes, mixed by
// columns and then, with rows b, c and d rotated by one, two and three lanes,
// by diagonals.
inline __m128i RotateRight16(__m128i x) {
  return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
}
inline __m128i RotateRight8(__m128i x) {
  return _mm_shuffle_epi8(x, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
}
template <int kShift>
inline __m128i RotateRight(__m128i x) {
  return _mm_or_si128(_mm_srli_epi32(x, kShift), _mm_slli_epi32(x, 32 - kShift));
}

inline void Mix(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i x, __m128i y) {
  a = _mm_add_epi32(_mm_add_epi32(a, b), x);
  d = RotateRight16(_mm_xor_si128(d, a));
  c = _mm_add_epi32(c, d);
  b = RotateRight<12>(_mm_xor_si128(b, c));
  a = _mm_add_epi32(_mm_add_epi32(a, b), y);
  d = RotateRight8(_mm_xor_si128(d, a));
  c = _mm_add_epi32(c, d);
  b = RotateRight<7>(_mm_xor_si128(b, c));
}

// Message words i, j, k, l in lanes 0 .. 3.
inline __m128i Words(const std::uint32_t* m, int i, int j, int k, int l) {
  return _mm_setr_epi32(static_cast<int>(m[i]), static_cast<int>(m[j]), static_cast<int>(m[k]),
                        static_cast<int>(m[l]));
}

}  // namespace

void CompressBlake2sSse41(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count,
                          std::uint64_t counter, std::uint32_t final_flag,
                          std::uint32_t last_node_flag) {
  const __m128i iv_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBlake2sIv.data()));
  const __m128i iv_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBlake2sIv.data() + 4));
  __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain + 4));
  for (; count != 0; --count, blocks += 64, counter += 64) {
    std::uint32_t m[16];
    std::memcpy(m, blocks, sizeof(m));
    __m128i a = h0, b = h1, c = iv_low;
    __m128i d = _mm_xor_si128(
        iv_high, _mm_setr_epi32(static_cast<int>(counter), static_cast<int>(counter >> 32),
                                static_cast<int>(final_flag), static_cast<int>(last_node_flag)));
#pragma GCC unroll 10
    for (int r = 0; r < 10; ++r) {
      const auto& s = kBlake2Schedule[r];
      Mix(a, b, c, d, Words(m, s[0], s[2], s[4], s[6]), Words(m, s[1], s[3], s[5], s[7]));
      b = _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 2, 1));
      c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
      d = _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 1, 0, 3));
      Mix(a, b, c, d, Words(m, s[8], s[10], s[12], s[14]), Words(m, s[9], s[11], s[13], s[15]));
      b = _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 1, 0, 3));
      c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
      d = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 3, 2, 1));
    }
    h0 = _mm_xor_si128(h0, _mm_xor_si128(a, c));
    h1 = _mm_xor_si128(h1, _mm_xor_si128(b, d));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), h0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + 4), h1);
}

}  // namespace vantrel::detail

#endif
