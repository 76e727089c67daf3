// Compiled with AVX-512F enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/md5_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#include "vantrel/hash/md5_lanes_kernel.h"

namespace vantrel::detail {
namespace {

struct Avx512 {
  using Reg = __m512i;
  static constexpr std::size_t kLanes = 16;

  static Reg Set1(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
  static Reg Load(const std::uint32_t* words) { return _mm512_load_si512(words); }
  static void Store(std::uint32_t* words, Reg value) { _mm512_store_si512(words, value); }
  static Reg LoadWord(const std::uint8_t* const* blocks, std::size_t offset) {
    auto word = [&](std::size_t lane) {
      int value;
      std::memcpy(&value, blocks[lane] + offset, 4);
      return value;
    };
    return _mm512_set_epi32(word(15), word(14), word(13), word(12), word(11), word(10), word(9),
                            word(8), word(7), word(6), word(5), word(4), word(3), word(2), word(1),
                            word(0));
  }
  static Reg Add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  // The zero-masked form with every lane selected: the same instruction, and
  // unlike _mm512_rol_epi32 it does not trip GCC 12's uninitialised-value
  // warning inside its own header.
  template <int kShift>
  static Reg RotateLeft(Reg a) {
    return _mm512_maskz_rol_epi32(static_cast<__mmask16>(0xFFFF), a, kShift);
  }
  // Bitwise selections in one instruction each, by their truth tables over
  // (b, c, d) = (F0, CC, AA).
  static Reg Choose(Reg b, Reg c, Reg d) { return _mm512_ternarylogic_epi32(b, c, d, 0xCA); }
  static Reg Half(Reg b, Reg c, Reg d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
};

}  // namespace

void CompressMd5LanesAvx512(const Md5LaneSet& lanes, std::size_t count) {
  CompressMd5Lanes<Avx512>(lanes, count);
}

}  // namespace vantrel::detail

#endif
