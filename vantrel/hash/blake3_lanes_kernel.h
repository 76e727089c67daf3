// BLAKE3's side-by-side compression, written once over a vector type V of
// 32-bit lanes. Included only by the kernels' files, each built with its own
// instruction sets; everything here has internal linkage, so that no function
// built for one instruction set can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantrel/hash/blake3_lanes.h"

namespace vantrel::detail {
namespace {

// V provides: type Reg; kLanes; Set1(u32); Load(const uint32_t[kLanes]);
// Store(uint32_t[kLanes], Reg); LoadMessage(inputs, offset, m), the sixteen
// little-endian words of the 64-byte block at inputs[lane] + offset of every
// lane, word w of every lane in m[w]; Add, Xor; RotateRight16, RotateRight12,
// RotateRight8 and RotateRight7.
template <class V>
void HashBlake3Inputs(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                      std::uint8_t* cvs) {
  using Reg = typename V::Reg;
  constexpr std::size_t kLanes = V::kLanes;
  Reg h[8];
  for (std::size_t w = 0; w < 8; ++w) h[w] = V::Set1(shared.key[w]);
  alignas(64) std::uint32_t counter_low[kLanes];
  alignas(64) std::uint32_t counter_high[kLanes];
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    const std::uint64_t counter = shared.counter + (shared.counter_per_input ? lane : 0);
    counter_low[lane] = static_cast<std::uint32_t>(counter);
    counter_high[lane] = static_cast<std::uint32_t>(counter >> 32);
  }
  const Reg low = V::Load(counter_low);
  const Reg high = V::Load(counter_high);
  const Reg block_size = V::Set1(kBlake3BlockSize);

  for (std::size_t block = 0; block < shared.blocks; ++block) {
    Reg m[16];
    V::LoadMessage(inputs, block * kBlake3BlockSize, m);
    std::uint32_t flags = shared.flags;
    if (block == 0) flags |= shared.start_flags;
    if (block + 1 == shared.blocks) flags |= shared.end_flags;
    Reg v[16] = {
        h[0],
        h[1],
        h[2],
        h[3],
        h[4],
        h[5],
        h[6],
        h[7],
        V::Set1(kBlake3Iv[0]),
        V::Set1(kBlake3Iv[1]),
        V::Set1(kBlake3Iv[2]),
        V::Set1(kBlake3Iv[3]),
        low,
        high,
        block_size,
        V::Set1(flags),
    };
    auto g = [&v](std::size_t a, std::size_t b, std::size_t c, std::size_t d, Reg x, Reg y) {
      v[a] = V::Add(V::Add(v[a], v[b]), x);
      v[d] = V::RotateRight16(V::Xor(v[d], v[a]));
      v[c] = V::Add(v[c], v[d]);
      v[b] = V::RotateRight12(V::Xor(v[b], v[c]));
      v[a] = V::Add(V::Add(v[a], v[b]), y);
      v[d] = V::RotateRight8(V::Xor(v[d], v[a]));
      v[c] = V::Add(v[c], v[d]);
      v[b] = V::RotateRight7(V::Xor(v[b], v[c]));
    };
#pragma GCC unroll 7
    for (std::size_t r = 0; r < 7; ++r) {
      const auto& s = kBlake3Schedule[r];
      g(0, 4, 8, 12, m[s[0]], m[s[1]]);
      g(1, 5, 9, 13, m[s[2]], m[s[3]]);
      g(2, 6, 10, 14, m[s[4]], m[s[5]]);
      g(3, 7, 11, 15, m[s[6]], m[s[7]]);
      g(0, 5, 10, 15, m[s[8]], m[s[9]]);
      g(1, 6, 11, 12, m[s[10]], m[s[11]]);
      g(2, 7, 8, 13, m[s[12]], m[s[13]]);
      g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (std::size_t w = 0; w < 8; ++w) h[w] = V::Xor(v[w], v[w + 8]);
  }

  // Word w of every lane back to the lanes' own chaining values.
  alignas(64) std::uint32_t words[8][kLanes];
  for (std::size_t w = 0; w < 8; ++w) V::Store(words[w], h[w]);
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    for (std::size_t w = 0; w < 8; ++w) {
      const std::uint32_t word = words[w][lane];
      std::uint8_t* out = cvs + 32 * lane + 4 * w;
      out[0] = static_cast<std::uint8_t>(word);
      out[1] = static_cast<std::uint8_t>(word >> 8);
      out[2] = static_cast<std::uint8_t>(word >> 16);
      out[3] = static_cast<std::uint8_t>(word >> 24);
    }
  }
}

}  // namespace
}  // namespace vantrel::detail
