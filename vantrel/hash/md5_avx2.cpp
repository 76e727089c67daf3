// Compiled with AVX2 enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/md5_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#include "vantrel/hash/md5_lanes_kernel.h"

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
  static Reg LoadWord(const std::uint8_t* const* blocks, std::size_t offset) {
    auto word = [&](std::size_t lane) {
      int value;
      std::memcpy(&value, blocks[lane] + offset, 4);
      return value;
    };
    return _mm256_set_epi32(word(7), word(6), word(5), word(4), word(3), word(2), word(1),
                            word(0));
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
