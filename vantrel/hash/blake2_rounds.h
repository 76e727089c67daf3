// The BLAKE2 compressions over runs of blocks: the portable ones and the
// vector ones (BLAKE2b with AVX2, BLAKE2s with SSE4.1), which give the same
// chaining words. (The vector files are built with their instruction sets and
// include this header, so it holds declarations and constants only.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

// The starting values of BLAKE2b and BLAKE2s (those of SHA-512 and SHA-256).
inline constexpr std::array<std::uint64_t, 8> kBlake2bIv = {
    0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1,
    0x510E527FADE682D1, 0x9B05688C2B3E6C1F, 0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179,
};
inline constexpr std::array<std::uint32_t, 8> kBlake2sIv = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

// The order in which each round reads the sixteen message words; BLAKE2b's
// rounds 10 and 11 read them as rounds 0 and 1 do.
inline constexpr std::array<std::array<std::uint8_t, 16>, 12> kBlake2Schedule = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
}};

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kBlake2VectorRoundsBuilt = true;
#else
inline constexpr bool kBlake2VectorRoundsBuilt = false;
#endif

// Compresses count consecutive blocks into the eight chaining words. counter
// is the message byte count that the first block brings the total to; each
// further block adds a whole block to it. final_flag is all ones for the
// final block (then count is 1) and 0 otherwise; last_node_flag is all ones
// for the final block of a tree's last node on its level and 0 otherwise.
// @{
void CompressBlake2bPortable(std::uint64_t* chain, const std::uint8_t* blocks, std::size_t count,
                             std::uint64_t counter, std::uint64_t final_flag,
                             std::uint64_t last_node_flag);
void CompressBlake2sPortable(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count,
                             std::uint64_t counter, std::uint32_t final_flag,
                             std::uint32_t last_node_flag);
// @}
// The same with vector rounds. Call them only where HasCpuFeatures(kCpuAvx2),
// respectively HasCpuFeatures(kCpuSsse3 | kCpuSse41), holds.
// @{
void CompressBlake2bAvx2(std::uint64_t* chain, const std::uint8_t* blocks, std::size_t count,
                         std::uint64_t counter, std::uint64_t final_flag,
                         std::uint64_t last_node_flag);
void CompressBlake2sSse41(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count,
                          std::uint64_t counter, std::uint32_t final_flag,
                          std::uint32_t last_node_flag);
// @}

}  // namespace vantrel::detail
