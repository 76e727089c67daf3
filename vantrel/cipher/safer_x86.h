// SAFER over eight blocks at once in a 512-bit register: the table lookups
// are byte shuffles across the register (AVX-512 VBMI), the key layers and the
// pseudo-Hadamard transforms byte arithmetic on all 64 bytes. (The kernels'
// file is built with its instruction sets and includes this header, so it
// holds declarations and constants only.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kSaferVbmiBuilt = true;
#else
inline constexpr bool kSaferVbmiBuilt = false;
#endif

// Blocks the kernels take per register.
inline constexpr std::size_t kSaferVbmiBlocks = 8;

// The parts of a SAFER key schedule the kernels read: the EXP and LOG tables
// (256 bytes each), the round keys in encryption order (16 bytes a round, then
// 8) and the number of rounds.
struct SaferKeyView {
  const std::uint8_t* exp;
  const std::uint8_t* log;
  const std::uint8_t* round_keys;
  std::int32_t rounds;
};

// Encipher or decipher count blocks from source to dest (which may be the
// same; count a multiple of kSaferVbmiBlocks), block by block the same bytes
// as the portable code. Call them only where
// HasCpuFeatures(kCpuAvx512 | kCpuAvx512Vbmi) holds.
void SaferEncryptBlocksVbmi(const SaferKeyView& key, const std::uint8_t* source, std::uint8_t* dest,
                            std::size_t count);
void SaferDecryptBlocksVbmi(const SaferKeyView& key, const std::uint8_t* source, std::uint8_t* dest,
                            std::size_t count);

}  // namespace vantrel::detail
