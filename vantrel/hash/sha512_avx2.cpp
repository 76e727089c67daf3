// Compiled with the AVX2 instruction set enabled for this file only (see
// hash/CMakeLists.txt); nothing here runs unless the processor has it. The
// file includes no header with inline code that other files share, so no
// function built with these instructions can stand in for theirs.
#include "vantrel/hash/sha2_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

namespace vantrel::detail {

namespace {

constexpr std::uint64_t Rotr(std::uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// Two message words, big-endian in the block.
inline __m128i LoadWordPair(const std::uint8_t* bytes) {
  const __m128i kSwapWords = _mm_set_epi64x(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), kSwapWords);
}

template <int N>
[[gnu::always_inline]] inline __m128i RotrPair(__m128i x) {
  return _mm_or_si128(_mm_srli_epi64(x, N), _mm_slli_epi64(x, 64 - N));
}

// The next two schedule words from the sixteen before them, held as eight
// pairs x[p % 8] for pair p: W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16].
template <int P>
[[gnu::always_inline]] inline __m128i NextPair(const __m128i (&x)[8]) {
  const __m128i w16 = x[P % 8];                                           // W[t-16], W[t-15]
  const __m128i w15 = _mm_alignr_epi8(x[(P + 1) % 8], x[P % 8], 8);       // W[t-15], W[t-14]
  const __m128i w7 = _mm_alignr_epi8(x[(P + 5) % 8], x[(P + 4) % 8], 8);  // W[t-7], W[t-6]
  const __m128i w2 = x[(P + 7) % 8];                                      // W[t-2], W[t-1]
  const __m128i s0 =
      _mm_xor_si128(_mm_xor_si128(RotrPair<1>(w15), RotrPair<8>(w15)), _mm_srli_epi64(w15, 7));
  const __m128i s1 =
      _mm_xor_si128(_mm_xor_si128(RotrPair<19>(w2), RotrPair<61>(w2)), _mm_srli_epi64(w2, 6));
  return _mm_add_epi64(_mm_add_epi64(w16, s0), _mm_add_epi64(w7, s1));
}

struct Working {
  std::uint64_t a, b, c, d, e, f, g, h;
};

// The sums of rotations are written nested, Rotr(x ^ Rotr(x ^ Rotr(x, k), j), i),
// which takes fewer instructions than three rotations and two XORs of x. The
// majority is b ^ ((a ^ b) & (b ^ c)), whose b ^ c is the a ^ b of the round
// before. h + wk does not wait for the round before, so it is added first.
[[gnu::always_inline]] inline void Round(Working& s, std::uint64_t wk) {
  const std::uint64_t t1 =
      (s.h + wk) + (s.g ^ (s.e & (s.f ^ s.g))) + Rotr(s.e ^ Rotr(s.e ^ Rotr(s.e, 23), 4), 14);
  const std::uint64_t t2 =
      Rotr(s.a ^ Rotr(s.a ^ Rotr(s.a, 5), 6), 28) + (s.b ^ ((s.a ^ s.b) & (s.b ^ s.c)));
  s.h = s.g;
  s.g = s.f;
  s.f = s.e;
  s.e = s.d + t1;
  s.d = s.c;
  s.c = s.b;
  s.b = s.a;
  s.a = t1 + t2;
}

// Forty steps of two rounds. Step p runs rounds 2p and 2p + 1 from the
// schedule words plus constants in wk, and meanwhile computes the pair of
// words eight steps ahead, so that the vector work of the schedule overlaps
// the rounds in the general registers.
template <int p>
[[gnu::always_inline]] inline void Step(Working& s, __m128i (&x)[8], std::uint64_t (&wk)[80]) {
  if constexpr (p + 8 < 40) {
    x[p % 8] = NextPair<p>(x);
    const __m128i k =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSha512RoundConstants[2 * (p + 8)]));
    _mm_store_si128(reinterpret_cast<__m128i*>(&wk[2 * (p + 8)]), _mm_add_epi64(x[p % 8], k));
  }
  Round(s, wk[2 * p]);
  Round(s, wk[2 * p + 1]);
}

template <int... kStep>
[[gnu::always_inline]] inline void Steps(Working& s, __m128i (&x)[8], std::uint64_t (&wk)[80],
                                         std::integer_sequence<int, kStep...>) {
  (Step<kStep>(s, x, wk), ...);
}

}  // namespace

void Sha512CompressWithAvx2(std::uint64_t* state, const std::uint8_t* data, std::size_t count) {
  Working s{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
  alignas(16) std::uint64_t wk[80];
  for (; count > 0; --count, data += 128) {
    __m128i x[8];
    for (int p = 0; p < 8; ++p) {
      x[p] = LoadWordPair(data + 16 * p);
      const __m128i k =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSha512RoundConstants[2 * p]));
      _mm_store_si128(reinterpret_cast<__m128i*>(&wk[2 * p]), _mm_add_epi64(x[p], k));
    }
    const Working start = s;
    Steps(s, x, wk, std::make_integer_sequence<int, 40>{});
    s.a += start.a;
    s.b += start.b;
    s.c += start.c;
    s.d += start.d;
    s.e += start.e;
    s.f += start.f;
    s.g += start.g;
    s.h += start.h;
  }
  state[0] = s.a;
  state[1] = s.b;
  state[2] = s.c;
  state[3] = s.d;
  state[4] = s.e;
  state[5] = s.f;
  state[6] = s.g;
  state[7] = s.h;
}

}  // namespace vantrel::detail
#endif
