// The Keccak-f[1600] permutation and the absorbing of whole blocks, written
// once here and compiled into two files: the portable sha3.cpp and
// keccak_bmi.cpp, built with the BMI1 and BMI2 instruction sets (AND-NOT in
// one instruction, rotations into a separate register). The code lies in an
// unnamed namespace and calls nothing with external linkage, so each file
// has its own copy built with its own instruction sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kKeccakBmiBuilt = true;
#else
inline constexpr bool kKeccakBmiBuilt = false;
#endif

// The round constants of the 24 rounds.
inline constexpr std::array<std::uint64_t, 24> kKeccakRoundConstants = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
    0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
    0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

// The BMI path: the permutation, and count whole blocks of rate_lanes lanes
// at data XORed into the state, each followed by the permutation. Call them
// only where HasCpuFeatures(kCpuBmi2) holds.
// @{
void KeccakPermuteWithBmi(std::uint64_t* state);
void KeccakAbsorbBlocksWithBmi(std::uint64_t* state, const std::uint8_t* data, std::size_t count,
                               std::size_t rate_lanes);
// @}

namespace {

[[gnu::always_inline]] inline std::uint64_t RotateLeft64(std::uint64_t x, int n) {
  return (x << n) | (x >> (64 - n));
}

[[gnu::always_inline]] inline std::uint64_t LoadLane(const std::uint8_t* p) {
  std::uint64_t lane;
  __builtin_memcpy(&lane, p, sizeof lane);
  return lane;  // the host is little-endian (see sha3.h)
}

// The permutation on 25 local lanes, which the compiler keeps in registers as
// far as they go. Each round is written out: the column parities c and their
// mixes d (theta), then, for each row of the result, its five lanes rotated
// and moved into place (rho and pi) as b, combined by chi; the first lane
// takes the round constant (iota). Two rounds alternate between the lanes a
// and e, so that no lane is copied. Lane x + 5y is row y, column x.
[[gnu::always_inline]] inline void PermuteLanes(std::uint64_t* state) {
  std::uint64_t a0 = state[0], a1 = state[1], a2 = state[2], a3 = state[3], a4 = state[4],
                a5 = state[5], a6 = state[6], a7 = state[7], a8 = state[8], a9 = state[9],
                a10 = state[10], a11 = state[11], a12 = state[12], a13 = state[13], a14 = state[14],
                a15 = state[15], a16 = state[16], a17 = state[17], a18 = state[18], a19 = state[19],
                a20 = state[20], a21 = state[21], a22 = state[22], a23 = state[23], a24 = state[24];
  std::uint64_t e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18,
      e19, e20, e21, e22, e23, e24;
  for (std::size_t round = 0; round < 24; round += 2) {
    {
      const std::uint64_t c0 = a0 ^ a5 ^ a10 ^ a15 ^ a20;
      const std::uint64_t c1 = a1 ^ a6 ^ a11 ^ a16 ^ a21;
      const std::uint64_t c2 = a2 ^ a7 ^ a12 ^ a17 ^ a22;
      const std::uint64_t c3 = a3 ^ a8 ^ a13 ^ a18 ^ a23;
      const std::uint64_t c4 = a4 ^ a9 ^ a14 ^ a19 ^ a24;
      const std::uint64_t d0 = c4 ^ RotateLeft64(c1, 1);
      const std::uint64_t d1 = c0 ^ RotateLeft64(c2, 1);
      const std::uint64_t d2 = c1 ^ RotateLeft64(c3, 1);
      const std::uint64_t d3 = c2 ^ RotateLeft64(c4, 1);
      const std::uint64_t d4 = c3 ^ RotateLeft64(c0, 1);
      const std::uint64_t b00 = a0 ^ d0;
      const std::uint64_t b01 = RotateLeft64(a6 ^ d1, 44);
      const std::uint64_t b02 = RotateLeft64(a12 ^ d2, 43);
      const std::uint64_t b03 = RotateLeft64(a18 ^ d3, 21);
      const std::uint64_t b04 = RotateLeft64(a24 ^ d4, 14);
      e0 = b00 ^ (~b01 & b02) ^ kKeccakRoundConstants[round];
      e1 = b01 ^ (~b02 & b03);
      e2 = b02 ^ (~b03 & b04);
      e3 = b03 ^ (~b04 & b00);
      e4 = b04 ^ (~b00 & b01);
      const std::uint64_t b10 = RotateLeft64(a3 ^ d3, 28);
      const std::uint64_t b11 = RotateLeft64(a9 ^ d4, 20);
      const std::uint64_t b12 = RotateLeft64(a10 ^ d0, 3);
      const std::uint64_t b13 = RotateLeft64(a16 ^ d1, 45);
      const std::uint64_t b14 = RotateLeft64(a22 ^ d2, 61);
      e5 = b10 ^ (~b11 & b12);
      e6 = b11 ^ (~b12 & b13);
      e7 = b12 ^ (~b13 & b14);
      e8 = b13 ^ (~b14 & b10);
      e9 = b14 ^ (~b10 & b11);
      const std::uint64_t b20 = RotateLeft64(a1 ^ d1, 1);
      const std::uint64_t b21 = RotateLeft64(a7 ^ d2, 6);
      const std::uint64_t b22 = RotateLeft64(a13 ^ d3, 25);
      const std::uint64_t b23 = RotateLeft64(a19 ^ d4, 8);
      const std::uint64_t b24 = RotateLeft64(a20 ^ d0, 18);
      e10 = b20 ^ (~b21 & b22);
      e11 = b21 ^ (~b22 & b23);
      e12 = b22 ^ (~b23 & b24);
      e13 = b23 ^ (~b24 & b20);
      e14 = b24 ^ (~b20 & b21);
      const std::uint64_t b30 = RotateLeft64(a4 ^ d4, 27);
      const std::uint64_t b31 = RotateLeft64(a5 ^ d0, 36);
      const std::uint64_t b32 = RotateLeft64(a11 ^ d1, 10);
      const std::uint64_t b33 = RotateLeft64(a17 ^ d2, 15);
      const std::uint64_t b34 = RotateLeft64(a23 ^ d3, 56);
      e15 = b30 ^ (~b31 & b32);
      e16 = b31 ^ (~b32 & b33);
      e17 = b32 ^ (~b33 & b34);
      e18 = b33 ^ (~b34 & b30);
      e19 = b34 ^ (~b30 & b31);
      const std::uint64_t b40 = RotateLeft64(a2 ^ d2, 62);
      const std::uint64_t b41 = RotateLeft64(a8 ^ d3, 55);
      const std::uint64_t b42 = RotateLeft64(a14 ^ d4, 39);
      const std::uint64_t b43 = RotateLeft64(a15 ^ d0, 41);
      const std::uint64_t b44 = RotateLeft64(a21 ^ d1, 2);
      e20 = b40 ^ (~b41 & b42);
      e21 = b41 ^ (~b42 & b43);
      e22 = b42 ^ (~b43 & b44);
      e23 = b43 ^ (~b44 & b40);
      e24 = b44 ^ (~b40 & b41);
    }
    {
      const std::uint64_t c0 = e0 ^ e5 ^ e10 ^ e15 ^ e20;
      const std::uint64_t c1 = e1 ^ e6 ^ e11 ^ e16 ^ e21;
      const std::uint64_t c2 = e2 ^ e7 ^ e12 ^ e17 ^ e22;
      const std::uint64_t c3 = e3 ^ e8 ^ e13 ^ e18 ^ e23;
      const std::uint64_t c4 = e4 ^ e9 ^ e14 ^ e19 ^ e24;
      const std::uint64_t d0 = c4 ^ RotateLeft64(c1, 1);
      const std::uint64_t d1 = c0 ^ RotateLeft64(c2, 1);
      const std::uint64_t d2 = c1 ^ RotateLeft64(c3, 1);
      const std::uint64_t d3 = c2 ^ RotateLeft64(c4, 1);
      const std::uint64_t d4 = c3 ^ RotateLeft64(c0, 1);
      const std::uint64_t b00 = e0 ^ d0;
      const std::uint64_t b01 = RotateLeft64(e6 ^ d1, 44);
      const std::uint64_t b02 = RotateLeft64(e12 ^ d2, 43);
      const std::uint64_t b03 = RotateLeft64(e18 ^ d3, 21);
      const std::uint64_t b04 = RotateLeft64(e24 ^ d4, 14);
      a0 = b00 ^ (~b01 & b02) ^ kKeccakRoundConstants[round + 1];
      a1 = b01 ^ (~b02 & b03);
      a2 = b02 ^ (~b03 & b04);
      a3 = b03 ^ (~b04 & b00);
      a4 = b04 ^ (~b00 & b01);
      const std::uint64_t b10 = RotateLeft64(e3 ^ d3, 28);
      const std::uint64_t b11 = RotateLeft64(e9 ^ d4, 20);
      const std::uint64_t b12 = RotateLeft64(e10 ^ d0, 3);
      const std::uint64_t b13 = RotateLeft64(e16 ^ d1, 45);
      const std::uint64_t b14 = RotateLeft64(e22 ^ d2, 61);
      a5 = b10 ^ (~b11 & b12);
      a6 = b11 ^ (~b12 & b13);
      a7 = b12 ^ (~b13 & b14);
      a8 = b13 ^ (~b14 & b10);
      a9 = b14 ^ (~b10 & b11);
      const std::uint64_t b20 = RotateLeft64(e1 ^ d1, 1);
      const std::uint64_t b21 = RotateLeft64(e7 ^ d2, 6);
      const std::uint64_t b22 = RotateLeft64(e13 ^ d3, 25);
      const std::uint64_t b23 = RotateLeft64(e19 ^ d4, 8);
      const std::uint64_t b24 = RotateLeft64(e20 ^ d0, 18);
      a10 = b20 ^ (~b21 & b22);
      a11 = b21 ^ (~b22 & b23);
      a12 = b22 ^ (~b23 & b24);
      a13 = b23 ^ (~b24 & b20);
      a14 = b24 ^ (~b20 & b21);
      const std::uint64_t b30 = RotateLeft64(e4 ^ d4, 27);
      const std::uint64_t b31 = RotateLeft64(e5 ^ d0, 36);
      const std::uint64_t b32 = RotateLeft64(e11 ^ d1, 10);
      const std::uint64_t b33 = RotateLeft64(e17 ^ d2, 15);
      const std::uint64_t b34 = RotateLeft64(e23 ^ d3, 56);
      a15 = b30 ^ (~b31 & b32);
      a16 = b31 ^ (~b32 & b33);
      a17 = b32 ^ (~b33 & b34);
      a18 = b33 ^ (~b34 & b30);
      a19 = b34 ^ (~b30 & b31);
      const std::uint64_t b40 = RotateLeft64(e2 ^ d2, 62);
      const std::uint64_t b41 = RotateLeft64(e8 ^ d3, 55);
      const std::uint64_t b42 = RotateLeft64(e14 ^ d4, 39);
      const std::uint64_t b43 = RotateLeft64(e15 ^ d0, 41);
      const std::uint64_t b44 = RotateLeft64(e21 ^ d1, 2);
      a20 = b40 ^ (~b41 & b42);
      a21 = b41 ^ (~b42 & b43);
      a22 = b42 ^ (~b43 & b44);
      a23 = b43 ^ (~b44 & b40);
      a24 = b44 ^ (~b40 & b41);
    }
  }
  state[0] = a0;
  state[1] = a1;
  state[2] = a2;
  state[3] = a3;
  state[4] = a4;
  state[5] = a5;
  state[6] = a6;
  state[7] = a7;
  state[8] = a8;
  state[9] = a9;
  state[10] = a10;
  state[11] = a11;
  state[12] = a12;
  state[13] = a13;
  state[14] = a14;
  state[15] = a15;
  state[16] = a16;
  state[17] = a17;
  state[18] = a18;
  state[19] = a19;
  state[20] = a20;
  state[21] = a21;
  state[22] = a22;
  state[23] = a23;
  state[24] = a24;
}

// XORs count blocks of rate_lanes lanes into the state, permuting after each.
[[gnu::always_inline]] inline void AbsorbLaneBlocks(std::uint64_t* state, const std::uint8_t* data,
                                                    std::size_t count, std::size_t rate_lanes) {
  for (; count > 0; --count, data += 8 * rate_lanes) {
    for (std::size_t i = 0; i < rate_lanes; ++i) state[i] ^= LoadLane(data + 8 * i);
    PermuteLanes(state);
  }
}

}  // namespace

}  // namespace vantrel::detail
