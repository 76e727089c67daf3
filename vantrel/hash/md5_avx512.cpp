// Compiled with AVX-512F enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
#include "vantrel/hash/md5_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "vantrel/hash/md5_lanes_kernel.h"

namespace vantrel::detail {
namespace {

struct Avx512 {
  using Reg = __m512i;
  static constexpr std::size_t kLanes = 16;

  static Reg Set1(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
  static Reg Load(const std::uint32_t* words) { return _mm512_load_si512(words); }
  static void Store(std::uint32_t* words, Reg value) { _mm512_store_si512(words, value); }
  // The shuffles in their zero-masked forms with every element selected: the
  // same instructions, without GCC 12's uninitialised-value warning inside
  // its own header (as for RotateLeft below).
  static constexpr __mmask16 kAll16 = 0xFFFF;
  static constexpr __mmask8 kAll8 = 0xFF;
  static Reg UnpackLow32(Reg a, Reg b) { return _mm512_maskz_unpacklo_epi32(kAll16, a, b); }
  static Reg UnpackHigh32(Reg a, Reg b) { return _mm512_maskz_unpackhi_epi32(kAll16, a, b); }
  static Reg UnpackLow64(Reg a, Reg b) { return _mm512_maskz_unpacklo_epi64(kAll8, a, b); }
  static Reg UnpackHigh64(Reg a, Reg b) { return _mm512_maskz_unpackhi_epi64(kAll8, a, b); }
  template <int kSelect>
  static Reg ShuffleQuarters(Reg a, Reg b) {
    return _mm512_maskz_shuffle_i32x4(kAll16, a, b, kSelect);
  }

  // Each lane's block is one register of sixteen words, which a 16 x 16
  // transpose of 32-bit words turns into word w of every lane: interleaving
  // words, then pairs of words, within 128-bit quarters, then regrouping the
  // quarters in two steps.
  static void LoadMessage(const std::uint8_t* const* blocks, Reg* x) {
    Reg rows[16];
    for (std::size_t lane = 0; lane < 16; ++lane) rows[lane] = _mm512_loadu_si512(blocks[lane]);
    Reg pairs[16];
    for (std::size_t i = 0; i < 8; ++i) {
      pairs[2 * i] = UnpackLow32(rows[2 * i], rows[2 * i + 1]);
      pairs[2 * i + 1] = UnpackHigh32(rows[2 * i], rows[2 * i + 1]);
    }
    // quads[4g + j]: in quarter q, word 4q + j of lanes 4g .. 4g + 3.
    Reg quads[16];
    for (std::size_t g = 0; g < 4; ++g) {
      const Reg* p = pairs + 4 * g;
      quads[4 * g + 0] = UnpackLow64(p[0], p[2]);
      quads[4 * g + 1] = UnpackHigh64(p[0], p[2]);
      quads[4 * g + 2] = UnpackLow64(p[1], p[3]);
      quads[4 * g + 3] = UnpackHigh64(p[1], p[3]);
    }
    // Word 4q + j of all lanes: quarter q of quads[j], quads[4 + j],
    // quads[8 + j] and quads[12 + j], in that order.
    for (std::size_t j = 0; j < 4; ++j) {
      const Reg low01 = ShuffleQuarters<0x44>(quads[j], quads[4 + j]);
      const Reg low23 = ShuffleQuarters<0xEE>(quads[j], quads[4 + j]);
      const Reg high01 = ShuffleQuarters<0x44>(quads[8 + j], quads[12 + j]);
      const Reg high23 = ShuffleQuarters<0xEE>(quads[8 + j], quads[12 + j]);
      x[j] = ShuffleQuarters<0x88>(low01, high01);
      x[4 + j] = ShuffleQuarters<0xDD>(low01, high01);
      x[8 + j] = ShuffleQuarters<0x88>(low23, high23);
      x[12 + j] = ShuffleQuarters<0xDD>(low23, high23);
    }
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
