// BLAKE3's compression in portable code: the one-block form that the chunk
// state, the parents and the root output use, and the twin of the vector
// kernels, one input at a time.
#include <bit>

#include "vantrel/hash/blake3_lanes.h"
#include "vantrel/protection/utils.h"

namespace vantrel::detail {

// Reads the block as sixteen little-endian words and fills the state with the chaining value, four
// IV words, the 64-bit counter split low word then high word, the block length and the flags. It
// then runs seven rounds and folds the two halves of the state together.
void CompressBlake3Block(const std::uint32_t* cv, const std::uint8_t* block, std::uint64_t counter,
                         std::uint32_t block_size, std::uint32_t flags, std::uint32_t* out) {
  std::uint32_t m[16];
  for (std::size_t i = 0; i < 16; ++i) m[i] = LoadLE32(block + 4 * i);
  std::uint32_t v[16] = {
      cv[0],
      cv[1],
      cv[2],
      cv[3],
      cv[4],
      cv[5],
      cv[6],
      cv[7],
      kBlake3Iv[0],
      kBlake3Iv[1],
      kBlake3Iv[2],
      kBlake3Iv[3],
      static_cast<std::uint32_t>(counter),
      static_cast<std::uint32_t>(counter >> 32),
      block_size,
      flags,
  };
  // One quarter round on state words a, b, c and d, mixing in message words x and y; unsigned
  // wraparound makes every addition modulo 2^32.
  auto g = [&v](int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    v[a] += v[b] + x;
    v[d] = std::rotr(v[d] ^ v[a], 16);
    v[c] += v[d];
    v[b] = std::rotr(v[b] ^ v[c], 12);
    v[a] += v[b] + y;
    v[d] = std::rotr(v[d] ^ v[a], 8);
    v[c] += v[d];
    v[b] = std::rotr(v[b] ^ v[c], 7);
  };
#pragma GCC unroll 7
  // Each round mixes the four columns (0, 4, 8, 12 and so on), then the four diagonals (0, 5, 10,
  // 15 and so on), taking message words in the order kBlake3Schedule[r] gives.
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
  // The low eight words become the next chaining value; the upper eight, XORed with the input cv,
  // complete the sixteen that root output needs.
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = v[i] ^ v[i + 8];
    out[i + 8] = v[i + 8] ^ cv[i];
  }
}

void HashBlake3InputPortable(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                             std::uint8_t* cvs) {
  std::uint32_t cv[8];
  for (std::size_t i = 0; i < 8; ++i) cv[i] = shared.key[i];
  // Lane 0's counter is shared.counter whether or not counter_per_input is set; when blocks is
  // zero no compression runs and cvs receives the key itself.
  for (std::size_t block = 0; block < shared.blocks; ++block) {
    std::uint32_t flags = shared.flags;
    if (block == 0) flags |= shared.start_flags;
    if (block + 1 == shared.blocks) flags |= shared.end_flags;
    std::uint32_t out[16];
    CompressBlake3Block(cv, inputs[0] + block * kBlake3BlockSize, shared.counter, kBlake3BlockSize,
                        flags, out);
    for (std::size_t i = 0; i < 8; ++i) cv[i] = out[i];
  }
  for (std::size_t i = 0; i < 8; ++i) StoreLE32(cvs + 4 * i, cv[i]);
}

#if !defined(__x86_64__) && !defined(__i386__)
// These bodies are empty and write nothing to cvs; kBlake3LanesBuilt is false in this build.
void HashBlake3InputsSse41(const Blake3Inputs&, const std::uint8_t* const*, std::uint8_t*) {}
void HashBlake3InputsAvx2(const Blake3Inputs&, const std::uint8_t* const*, std::uint8_t*) {}
void HashBlake3InputsAvx512(const Blake3Inputs&, const std::uint8_t* const*, std::uint8_t*) {}
#endif

}  // namespace vantrel::detail
