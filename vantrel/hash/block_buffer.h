// What a block hash holds between calls to Absorb: the bytes of its pending
// partial block and the count of bytes absorbed since Reset. The hash classes
// hold it by value, so it is part of their layout; the framing that fills,
// pads and wipes it is the library's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

template <std::size_t BlockSize>
struct BlockBuffer {
  std::uint64_t byte_count = 0;
  std::array<std::uint8_t, BlockSize> pending{};
};

}  // namespace vantrel::detail
