// Compiled with SSSE3 and SSE4.1 enabled for this file only (see
// vantrel/hash/CMakeLists.txt); nothing here runs unless the processor
// supports them.
#include "vantrel/hash/blake3_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "vantrel/hash/blake3_lanes_kernel.h"

namespace vantrel::detail {
namespace {

struct Sse41 {
  using Reg = __m128i;
  static constexpr std::size_t kLanes = 4;

  static Reg Set1(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
  static Reg Load(const std::uint32_t* words) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
  }
  static void Store(std::uint32_t* words, Reg value) {
    _mm_store_si128(reinterpret_cast<__m128i*>(words), value);
  }
  // Each lane's block is four registers of four words; a 4 x 4 transpose of
  // 32-bit words turns each quarter into word w of every lane.
  static void LoadMessage(const std::uint8_t* const* inputs, std::size_t offset, Reg* m) {
    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
      Reg rows[4];
      for (std::size_t lane = 0; lane < 4; ++lane) {
        rows[lane] =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[lane] + offset + 16 * quarter));
      }
      const Reg low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
      const Reg high01 = _mm_unpackhi_epi32(rows[0], rows[1]);
      const Reg low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
      const Reg high23 = _mm_unpackhi_epi32(rows[2], rows[3]);
      m[4 * quarter + 0] = _mm_unpacklo_epi64(low01, low23);
      m[4 * quarter + 1] = _mm_unpackhi_epi64(low01, low23);
      m[4 * quarter + 2] = _mm_unpacklo_epi64(high01, high23);
      m[4 * quarter + 3] = _mm_unpackhi_epi64(high01, high23);
    }
  }
  static Reg Add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  // Rotations by whole bytes are byte shuffles; the others shift both ways.
  static Reg RotateRight16(Reg a) {
    return _mm_shuffle_epi8(a, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static Reg RotateRight8(Reg a) {
    return _mm_shuffle_epi8(a, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static Reg RotateRight12(Reg a) {
    return _mm_or_si128(_mm_srli_epi32(a, 12), _mm_slli_epi32(a, 20));
  }
  static Reg RotateRight7(Reg a) {
    return _mm_or_si128(_mm_srli_epi32(a, 7), _mm_slli_epi32(a, 25));
  }
};

}  // namespace

void HashBlake3InputsSse41(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                           std::uint8_t* cvs) {
  HashBlake3Inputs<Sse41>(shared, inputs, cvs);
}

}  // namespace vantrel::detail

#endif
