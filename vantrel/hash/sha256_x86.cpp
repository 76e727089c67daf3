// Compiled with the SHA, SSSE3 and SSE4.1 instruction sets enabled for this
// file only (see hash/CMakeLists.txt); nothing here runs unless the processor
// has them. The file includes no header with inline code that other files
// share, so no function built with these instructions can stand in for theirs.
#include "vantrel/hash/sha2_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

namespace vantrel::detail {

namespace {

// Four message words, big-endian in the block, lowest word in the lowest lane.
inline __m128i LoadWords(const std::uint8_t* bytes) {
  const __m128i kSwapWords = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), kSwapWords);
}

// Sixteen groups of four rounds. The state is held as ABEF and CDGH, the
// order the round instruction takes; each instruction does two rounds with
// the two words in the low half of its third operand. From group 4 on, the
// words of group g are msg2(msg1(w[g-4], w[g-3]) + (w[g-2] w[g-1] shifted by
// one word), w[g-1]), computed in the slot of w[g-4] as soon as its inputs
// exist.
template <int... kGroup>
inline void Rounds(__m128i& abef, __m128i& cdgh, __m128i (&w)[4],
                   std::integer_sequence<int, kGroup...>) {
  const auto group = [&]<int g>(std::integral_constant<int, g>) {
    const __m128i k =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSha256RoundConstants[4 * g]));
    const __m128i wk = _mm_add_epi32(w[g % 4], k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
    // Complete the words of group g + 1 (begun in the slot of group g - 3) ...
    if constexpr (g >= 3 && g + 1 < 16) {
      const __m128i shifted = _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4);
      w[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(w[(g + 1) % 4], shifted), w[g % 4]);
    }
    // ... and begin those of group g + 3 in the slot of group g - 1.
    if constexpr (g >= 1 && g + 3 < 16) {
      w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    }
  };
  (group(std::integral_constant<int, kGroup>{}), ...);
}

}  // namespace

void Sha256CompressWithShaInstructions(std::uint32_t* state, const std::uint8_t* data,
                                       std::size_t count) {
  // state holds A..H in lanes 0..7; the round instruction wants ABEF and CDGH
  // with A and C in the highest lane.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, data += 64) {
    const __m128i abef_start = abef;
    const __m128i cdgh_start = cdgh;
    __m128i w[4] = {LoadWords(data), LoadWords(data + 16), LoadWords(data + 32),
                    LoadWords(data + 48)};
    Rounds(abef, cdgh, w, std::make_integer_sequence<int, 16>{});
    abef = _mm_add_epi32(abef, abef_start);
    cdgh = _mm_add_epi32(cdgh, cdgh_start);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace vantrel::detail
#endif
