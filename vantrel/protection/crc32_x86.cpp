// Compiled with the PCLMULQDQ and SSE4.1 instruction sets enabled for this
// file only (see vantrel/protection/CMakeLists.txt); nothing here runs unless
// the processor has them. The file includes no header with inline code that
// other files share, so no function built with these instructions can stand
// in for theirs.
//
// The folding follows the published method for CRCs by carry-less
// multiplication. For the reflected CRC-32, folding a 128-bit remainder R
// forward by D bits is clmul(R.low, K1) xor clmul(R.high, K2) with
// K1 = reflect32(x^(D+32) mod P) << 1 and K2 = reflect32(x^(D-32) mod P) << 1.
#include "vantrel/protection/crc32_x86.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vantrel::detail {

namespace {

inline __m128i Load(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// remainder moved forward by the constants' distance, plus the next data.
inline __m128i Fold(__m128i remainder, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(remainder, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(remainder, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

std::uint32_t Crc32FoldWithClmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // Folding constants {K1 (low), K2 (high)} for 512 and for 128 bits; the
  // 64-bit step x^64; the Barrett pair {P, mu} of the polynomial, reflected.
  const __m128i kFold512 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i kFold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  const __m128i kFold64 = _mm_set_epi64x(0, 0x163CD6124);
  const __m128i kBarrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i kLow32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; size -= 64, data += 64) {
    x0 = Fold(x0, kFold512, Load(data));
    x1 = Fold(x1, kFold512, Load(data + 16));
    x2 = Fold(x2, kFold512, Load(data + 32));
    x3 = Fold(x3, kFold512, Load(data + 48));
  }
  __m128i x = Fold(x0, kFold128, x1);
  x = Fold(x, kFold128, x2);
  x = Fold(x, kFold128, x3);
  for (; size >= 16; size -= 16, data += 16) x = Fold(x, kFold128, Load(data));

  // 128 bits to 64: the low half moves forward by 64 bits onto the high half.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, kFold128, 0x10), _mm_srli_si128(x, 8));
  // 64 bits to 32.
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, kLow32), kFold64, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction of the remaining 64 bits to the 32-bit register.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, kLow32), kBarrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, kLow32), kBarrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

}  // namespace vantrel::detail

#endif
