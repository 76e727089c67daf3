// Compiled with AVX-512F enabled for this file only (see vantrel/hash/CMakeLists.txt);
// nothing here runs unless the processor and the operating system support it.
// The kernel is the one the SSE4.1 and AVX2 paths instantiate; only the
// register primitives below are this file's own.
#include "vantrel/hash/blake3_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "vantrel/hash/blake3_lanes_kernel.h"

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
  // its own header (as for the rotations below).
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
  static void LoadMessage(const std::uint8_t* const* inputs, std::size_t offset, Reg* m) {
    Reg rows[16];
    for (std::size_t lane = 0; lane < 16; ++lane)
      rows[lane] = _mm512_loadu_si512(inputs[lane] + offset);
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
      m[j] = ShuffleQuarters<0x88>(low01, high01);
      m[4 + j] = ShuffleQuarters<0xDD>(low01, high01);
      m[8 + j] = ShuffleQuarters<0x88>(low23, high23);
      m[12 + j] = ShuffleQuarters<0xDD>(low23, high23);
    }
  }
  static Reg Add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  template <int kShift>
  static Reg RotateRight(Reg a) {
    return _mm512_maskz_ror_epi32(kAll16, a, kShift);
  }
  static Reg RotateRight16(Reg a) { return RotateRight<16>(a); }
  static Reg RotateRight12(Reg a) { return RotateRight<12>(a); }
  static Reg RotateRight8(Reg a) { return RotateRight<8>(a); }
  static Reg RotateRight7(Reg a) { return RotateRight<7>(a); }
};

}  // namespace

void HashBlake3InputsAvx512(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                            std::uint8_t* cvs) {
  HashBlake3Inputs<Avx512>(shared, inputs, cvs);
}

}  // namespace vantrel::detail

#endif
