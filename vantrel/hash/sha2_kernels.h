// The SHA-2 block compressions: the portable ones, and those built with the
// instruction sets of x86 processors that have them. Each updates the eight
// chaining words a..h (in native byte order) over count whole blocks at data
// and gives the same words as the portable one. (The processor-specific files
// are built with their instruction sets and include this header, so it holds
// declarations only.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

// The portable compressions, over 64-byte (SHA-256) and 128-byte (SHA-512) blocks.
// @{
void CompressSha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data,
                                  std::size_t count);
void CompressSha512BlocksPortable(std::uint64_t* state, const std::uint8_t* data,
                                  std::size_t count);
// @}

}  // namespace vantrel::detail
