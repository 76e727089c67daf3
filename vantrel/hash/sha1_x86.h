// SHA-1 block compression with the processor's SHA instructions, for x86
// processors that have them (kCpuSha with SSSE3 and SSE4.1). Gives the same
// chaining words as the portable compression.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kSha1InstructionsBuilt = true;
#else
inline constexpr bool kSha1InstructionsBuilt = false;
#endif

// Compresses count 64-byte blocks into the five chaining words A..E. Call it
// only where HasCpuFeatures(kCpuSha | kCpuSsse3 | kCpuSse41) holds. (This
// header is included by the file built with those instruction sets, so it
// includes nothing with inline code of its own.)
void Sha1CompressWithShaInstructions(std::uint32_t* state, const std::uint8_t* blocks,
                                     std::size_t count);

}  // namespace vantrel::detail
