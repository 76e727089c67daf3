// BLAKE3's compression: one block at a time (portable), and whole inputs of
// the same number of blocks side by side, one input to each 32-bit lane of
// the processor's vector registers: 4 lanes with SSE4.1, 8 with AVX2, 16 with
// AVX-512. Each lane gives the chaining value that the one-block compression
// gives. (The kernels' files are built with their instruction sets and include
// this header, so it holds declarations and constants only.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

// The starting values (those of SHA-256), which are also the key of the
// unkeyed hash.
inline constexpr std::array<std::uint32_t, 8> kBlake3Iv = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

// The domain flags of a compression.
inline constexpr std::uint32_t kBlake3ChunkStart = 1u << 0;
inline constexpr std::uint32_t kBlake3ChunkEnd = 1u << 1;
inline constexpr std::uint32_t kBlake3Parent = 1u << 2;
inline constexpr std::uint32_t kBlake3Root = 1u << 3;
inline constexpr std::uint32_t kBlake3KeyedHash = 1u << 4;
inline constexpr std::uint32_t kBlake3DeriveKeyContext = 1u << 5;
inline constexpr std::uint32_t kBlake3DeriveKeyMaterial = 1u << 6;

inline constexpr std::size_t kBlake3BlockSize = 64;
inline constexpr std::size_t kBlake3ChunkSize = 1024;

// The order in which each of the seven rounds reads the sixteen message
// words: round r + 1 reads them in the order of round r permuted once more by
// the fixed permutation below.
inline constexpr std::array<std::array<std::uint8_t, 16>, 7> kBlake3Schedule = [] {
  constexpr std::array<std::uint8_t, 16> kPermutation = {2, 6,  3,  10, 7, 0,  4,  13,
                                                         1, 11, 12, 5,  9, 14, 15, 8};
  std::array<std::array<std::uint8_t, 16>, 7> schedule{};
  for (std::uint8_t i = 0; i < 16; ++i) schedule[0][i] = i;
  for (std::size_t r = 1; r < 7; ++r) {
    for (std::size_t i = 0; i < 16; ++i) schedule[r][i] = schedule[r - 1][kPermutation[i]];
  }
  return schedule;
}();

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kBlake3LanesBuilt = true;
#else
inline constexpr bool kBlake3LanesBuilt = false;
#endif

// The one-block compression: the sixteen output words of chaining value cv
// and the block (as sixteen little-endian words). The first eight are the
// next chaining value; all sixteen are output of the root.
void CompressBlake3Block(const std::uint32_t* cv, const std::uint8_t* block, std::uint64_t counter,
                         std::uint32_t block_size, std::uint32_t flags, std::uint32_t* out);

// What the inputs hashed side by side share. Each input is blocks whole
// 64-byte blocks, compressed in a chain from key; input i has the counter
// counter + i when counter_per_input is set (chunks), counter otherwise
// (parents). Every block carries flags, the first of each input also
// start_flags and the last also end_flags.
struct Blake3Inputs {
  const std::uint32_t* key;
  std::uint64_t counter;
  bool counter_per_input;
  std::uint32_t flags;
  std::uint32_t start_flags;
  std::uint32_t end_flags;
  std::size_t blocks;
};

// Hashes the first 1 (portable), 4 (SSE4.1), 8 (AVX2) or 16 (AVX-512) inputs
// of inputs[], writing the 32-byte chaining value of input i, its words
// little-endian, at cvs + 32 * i. Call the vector forms only where
// HasCpuFeatures(kCpuSsse3 | kCpuSse41), HasCpuFeatures(kCpuAvx2),
// respectively HasCpuFeatures(kCpuAvx512) holds.
// @{
void HashBlake3InputPortable(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                             std::uint8_t* cvs);
void HashBlake3InputsSse41(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                           std::uint8_t* cvs);
void HashBlake3InputsAvx2(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                          std::uint8_t* cvs);
void HashBlake3InputsAvx512(const Blake3Inputs& shared, const std::uint8_t* const* inputs,
                            std::uint8_t* cvs);
// @}

}  // namespace vantrel::detail
