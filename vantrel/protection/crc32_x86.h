// CRC-32 (reflected, IEEE 802.3) by carry-less multiplication, for x86
// processors with PCLMULQDQ and SSE4.1: the input is folded 64 bytes at a
// time into four 128-bit remainders, which are folded into one and reduced
// to 32 bits (Barrett reduction); with AVX-512 and VPCLMULQDQ, 256 bytes at
// a time in four 512-bit registers. Both give the same CRC register as the
// table steps of Crc32Update.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kCrc32ClmulBuilt = true;
#else
inline constexpr bool kCrc32ClmulBuilt = false;
#endif

// The shortest input the folding takes; shorter inputs go through the tables.
inline constexpr std::size_t kCrc32ClmulMinimum = 64;

// Runs the CRC register crc (no inversion) over size bytes at data, where
// size is at least kCrc32ClmulMinimum and a multiple of 16. Call it only
// where HasCpuFeatures(kCpuPclmul | kCpuSse41) holds. (This header is
// included by the file built with those instruction sets, so it includes
// nothing with inline code of its own.)
std::uint32_t Crc32FoldWithClmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The shortest input the 512-bit folding takes.
inline constexpr std::size_t kCrc32VpclmulMinimum = 256;

// Folds size bytes at data, with the CRC register crc (no inversion), into a
// 16-byte remainder whose CRC from the register 0 is the CRC of the whole:
// Crc32Update(0, remainder, 16). size is at least kCrc32VpclmulMinimum and a
// multiple of 64. Call it only where
// HasCpuFeatures(kCpuAvx512 | kCpuVpclmul | kCpuPclmul) holds.
void Crc32FoldWithVpclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size,
                          std::uint8_t (&remainder)[16]);

}  // namespace vantrel::detail
