// Compiled with the SHA, SSSE3 and SSE4.1 instruction sets enabled for this
// file only (see hash/CMakeLists.txt); nothing here runs unless the processor
// has them. The file includes no header with inline code that other files
// share, so no function built with these instructions can stand in for theirs.
#include "vantrel/hash/sha1_x86.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

namespace vantrel::detail {

namespace {

// The message words of four rounds, big-endian in the block, highest lane first.
inline __m128i LoadWords(const std::uint8_t* bytes) {
  const __m128i kReverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), kReverse);
}

// Twenty groups of four rounds. Group g uses the round function g / 5 and the
// message words w[g % 4]; from group 4 on, the words of group g are
// msg2(msg1(w[g-4], w[g-3]) xor w[g-2], w[g-1]), computed in the slot of
// w[g-4] as soon as its inputs exist. E of a group is derived from A of the
// state two groups back (sha1nexte), except in the first group.
template <int... kGroup>
inline void Rounds(__m128i& abcd, __m128i& before, __m128i e, __m128i (&w)[4],
                   std::integer_sequence<int, kGroup...>) {
  const auto group = [&]<int g>(std::integral_constant<int, g>) {
    if constexpr (g > 0)
      e = _mm_sha1nexte_epu32(before, w[g % 4]);
    else
      e = _mm_add_epi32(e, w[0]);
    before = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, g / 5);
    // Start the words of group g + 3 in the slot of group g - 1 ...
    if constexpr (g >= 1 && g + 3 < 20)
      w[(g + 3) % 4] = _mm_sha1msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    // ... add those of group g + 2 to the words begun for group g + 2 + ...
    if constexpr (g >= 2 && g + 2 < 20) w[(g + 2) % 4] = _mm_xor_si128(w[(g + 2) % 4], w[g % 4]);
    // ... and complete the words of group g + 1.
    if constexpr (g >= 3 && g + 1 < 20)
      w[(g + 1) % 4] = _mm_sha1msg2_epu32(w[(g + 1) % 4], w[g % 4]);
  };
  (group(std::integral_constant<int, kGroup>{}), ...);
}

}  // namespace

void Sha1CompressWithShaInstructions(std::uint32_t* state, const std::uint8_t* blocks,
                                     std::size_t count) {
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcd_start = abcd;
    const __m128i e_start = e;
    __m128i w[4] = {LoadWords(blocks), LoadWords(blocks + 16), LoadWords(blocks + 32),
                    LoadWords(blocks + 48)};
    __m128i before = abcd;
    Rounds(abcd, before, e, w, std::make_integer_sequence<int, 20>{});
    e = _mm_sha1nexte_epu32(before, e_start);
    abcd = _mm_add_epi32(abcd, abcd_start);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace vantrel::detail
#endif
