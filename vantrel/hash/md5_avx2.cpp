// Compiled with AVX2 enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/md5_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "vantrel/hash/md5_lanes_kernel.h"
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
  static void LoadMessage(const std::uint8_t* const* blocks, Reg* x) {
    for (std::size_t half = 0; half < 2; ++half) {
      Reg rows[8];
      for (std::size_t lane = 0; lane < 8; ++lane) {
        rows[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[lane] + 32 * half));
      }
      TransposeWords8x8(rows, x + 8 * half);
    }
  }
  static Reg Add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  template <int kShift>
  static Reg RotateLeft(Reg a) {
    return _mm256_or_si256(_mm256_slli_epi32(a, kShift), _mm256_srli_epi32(a, 32 - kShift));
  }
  static Reg Choose(Reg b, Reg c, Reg d) {
    return _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(c, d), b), d);
  }
  static Reg Half(Reg b, Reg c, Reg d) {
    return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
  }
};

}  // namespace

void CompressMd5LanesAvx2(const Md5LaneSet& lanes, std::size_t count) {
  CompressMd5Lanes<Avx2>(lanes, count);
}

}  // namespace vantrel::detail

#endif
