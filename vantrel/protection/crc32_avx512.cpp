// Compiled with AVX-512F, VPCLMULQDQ and PCLMULQDQ enabled for this file only
// (see vantrel/protection/CMakeLists.txt); nothing here runs unless the
// processor and the operating system support them. The file includes no
// header with inline code that other files share.
//
// The same folding as crc32_x86.cpp, four 128-bit lanes to a register and four
// registers at a time: 256 bytes a step. Each lane folds onto the lane at the
// same place 2048 bits further on; the registers then fold into one (512
// bits), and its four lanes into a single remainder, whose CRC from a zero
// register is the CRC of everything folded.
#include "vantrel/protection/crc32_x86.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vantrel::detail {

namespace {

// {low, high} in each of the four lanes.
inline __m512i PerLane(long long high, long long low) {
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

inline __m512i Load(const std::uint8_t* bytes) {
  return _mm512_loadu_si512(bytes);
}

// Each lane of remainder moved forward by the constants' distance, plus next.
inline __m512i Fold(__m512i remainder, __m512i constants, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(remainder, constants, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(remainder, constants, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

inline __m128i Fold(__m128i remainder, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(remainder, constants, 0x00),
                       _mm_clmulepi64_si128(remainder, constants, 0x11));
}

}  // namespace

void Crc32FoldWithVpclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size,
                          std::uint8_t (&remainder)[16]) {
  // {K1, K2} per lane for 2048 and 512 bits, and for 384, 256 and 128 bits.
  const __m512i kFold2048 = PerLane(0x1322D1430, 0x11542778A);
  const __m512i kFold512 = PerLane(0x1C6E41596, 0x154442BD4);
  const __m128i kFold384 = _mm_set_epi64x(0x174359406, 0x03DB1ECDC);
  const __m128i kFold256 = _mm_set_epi64x(0x15A546366, 0x0F1DA05AA);
  const __m128i kFold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);

  __m512i z0 = _mm512_xor_si512(Load(data),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i z1 = Load(data + 64);
  __m512i z2 = Load(data + 128);
  __m512i z3 = Load(data + 192);
  data += 256;
  size -= 256;
  for (; size >= 256; size -= 256, data += 256) {
    z0 = Fold(z0, kFold2048, Load(data));
    z1 = Fold(z1, kFold2048, Load(data + 64));
    z2 = Fold(z2, kFold2048, Load(data + 128));
    z3 = Fold(z3, kFold2048, Load(data + 192));
  }
  __m512i z = Fold(z0, kFold512, z1);
  z = Fold(z, kFold512, z2);
  z = Fold(z, kFold512, z3);
  for (; size >= 64; size -= 64, data += 64) z = Fold(z, kFold512, Load(data));

  // The four lanes, lowest address first, each folded onto the last.
  alignas(64) __m128i lanes[4];
  _mm512_store_si512(lanes, z);
  const __m128i x = _mm_xor_si128(_mm_xor_si128(Fold(lanes[0], kFold384), Fold(lanes[1], kFold256)),
                                  _mm_xor_si128(Fold(lanes[2], kFold128), lanes[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
}

}  // namespace vantrel::detail

#endif
