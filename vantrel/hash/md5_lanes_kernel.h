// The side-by-side MD5 compression, written once over a vector type V of
// 32-bit lanes. Included only by the kernels' files, each built with its own
// instruction sets; everything here has internal linkage, so that no function
// built for one instruction set can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantrel/hash/md5_lanes.h"

namespace vantrel::detail {
namespace {

// V provides: type Reg; kLanes; Set1(u32); Load(const uint32_t[kLanes]);
// Store(uint32_t[kLanes], Reg); LoadMessage(blocks, x), the sixteen
// little-endian words of the 64-byte block at blocks[lane] of every lane, word
// w of every lane in x[w]; Add, Xor; RotateLeft<s>(Reg);
// Choose(b, c, d) = (b & c) | (~b & d); Half(b, c, d) = c ^ (b | ~d).
template <class V>
void CompressMd5Lanes(const Md5LaneSet& lanes, std::size_t count) {
  using Reg = typename V::Reg;
  constexpr std::size_t kLanes = V::kLanes;
  alignas(64) std::uint32_t column[kLanes];
  auto gather = [&](std::size_t word) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) column[lane] = lanes.chain_words[lane][word];
    return V::Load(column);
  };
  Reg h[4] = {gather(0), gather(1), gather(2), gather(3)};

  const std::uint8_t* blocks[kLanes];
  for (std::size_t lane = 0; lane < kLanes; ++lane) blocks[lane] = lanes.blocks[lane];
  for (; count != 0; --count) {
    // The sixteen message words, word w of every lane in x[w].
    Reg x[16];
    V::LoadMessage(blocks, x);
    for (std::size_t lane = 0; lane < kLanes; ++lane) blocks[lane] += 64;

    Reg a = h[0], b = h[1], c = h[2], d = h[3];
    auto step = [&]<int kShift>(std::size_t i, Reg f, std::size_t word) {
      const Reg sum = V::Add(V::Add(a, f), V::Add(x[word], V::Set1(kMD5Sines[i])));
      const Reg t = V::Add(b, V::template RotateLeft<kShift>(sum));
      a = d;
      d = c;
      c = b;
      b = t;
    };
    // Four steps of round r from step i on, with the round's four shifts.
    auto four = [&]<int r>(std::size_t i, auto function, auto word_of) {
      step.template operator()<kMD5Shifts[r][0]>(i, function(), word_of(i));
      step.template operator()<kMD5Shifts[r][1]>(i + 1, function(), word_of(i + 1));
      step.template operator()<kMD5Shifts[r][2]>(i + 2, function(), word_of(i + 2));
      step.template operator()<kMD5Shifts[r][3]>(i + 3, function(), word_of(i + 3));
    };
    auto f = [&] { return V::Choose(b, c, d); };
    auto g = [&] { return V::Choose(d, b, c); };
    auto hx = [&] { return V::Xor(V::Xor(b, c), d); };
    auto k = [&] { return V::Half(b, c, d); };
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 16; i += 4) {
      four.template operator()<0>(i, f, [](std::size_t n) { return n; });
    }
#pragma GCC unroll 4
    for (std::size_t i = 16; i < 32; i += 4) {
      four.template operator()<1>(i, g, [](std::size_t n) { return (5 * n + 1) % 16; });
    }
#pragma GCC unroll 4
    for (std::size_t i = 32; i < 48; i += 4) {
      four.template operator()<2>(i, hx, [](std::size_t n) { return (3 * n + 5) % 16; });
    }
#pragma GCC unroll 4
    for (std::size_t i = 48; i < 64; i += 4) {
      four.template operator()<3>(i, k, [](std::size_t n) { return (7 * n) % 16; });
    }
    h[0] = V::Add(h[0], a);
    h[1] = V::Add(h[1], b);
    h[2] = V::Add(h[2], c);
    h[3] = V::Add(h[3], d);
  }

  for (std::size_t word = 0; word < 4; ++word) {
    V::Store(column, h[word]);
    for (std::size_t lane = 0; lane < kLanes; ++lane) lanes.chain_words[lane][word] = column[lane];
  }
}

}  // namespace
}  // namespace vantrel::detail
