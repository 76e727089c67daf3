// Compiled with AVX2 enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/blake3_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "vantrel/hash/blake3_lanes_kernel.h"
#include "vantrel/hash/transpose_avx2.h"

namespace vantrel::detail {
namespace {

struct Avx2 {
  using Reg = __m256i;
  static constexpr std::size_t kLanes = 8;

  static Reg Set1(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
  static Reg Load(const std::uint32_t* words) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
  }
  static void Store(std::uint32_t* words, Reg value) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), value);
  }
  // Each lane's block is two registers of eight words, which an 8 x 8
  // transpose of 32-bit words turns into word w of every lane, w = 0..7, then
  // again for 8..15: interleaving words, then pairs of words, then halves.
  static void LoadMessage(const std::uint8_t* const* inputs, std::size_t offset, Reg* m) {
    for (std::size_t half = 0; half < 2; ++half) {
      Reg rows[8];
      for (std::size_t lane = 0; lane < 8; ++lane) {
        rows[lane] =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[lane] + offset + 32 * half));
      }
      TransposeWords8x8(rows, m + 8 * half);
    }
  }
  static Reg Add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  // Rotations by whole bytes are byte shuffles; the others shift both ways.
  static Reg RotateRight16(Reg a) {
    return _mm256_shuffle_epi8(
        a, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                            4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static Reg RotateRight8(Reg a) {
    return _mm256_shuffle_epi8(
        a, _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6,
                            7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static Reg RotateRight12(Reg a) {
    return _mm256_or_si256(_mm256_srli_epi32(a, 12), _mm256_slli_epi32(a, 20));
  }
  static Reg RotateRight7(Reg a) {
    return _mm256_or_si256(_mm256_srli_epi32(a, 7), _mm256_slli_epi32(a, 25));
  }
};

}  // namespace

void HashBlake3InputsAvx2(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                          std::uint8_t* cvs) {
  HashBlake3Inputs<Avx2>(shared, inputs, cvs);
}

}  // namespace vantrel::detail

#endif
