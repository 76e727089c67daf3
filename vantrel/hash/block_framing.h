// The framing that block hashes share, over the BlockBuffer that each of them
// holds: the pending partial block, the count of bytes absorbed, and the final
// block with its padding byte and trailer (optional extra bytes, then the bit
// length in the block's last eight bytes). The hash supplies its compression
// as a callable over whole blocks,
// compress(const std::uint8_t* data, std::size_t count), so that Absorb hands
// every whole block of one call to it at once, straight from the caller's data.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vantrel/hash/block_buffer.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

// What the final block carries after the message: a padding byte right after
// the last message byte, zeros, then the trailer at the end of the block.
// The trailer is prefix (possibly empty) followed by the message length in
// bits as a 64-bit number in length_order. When the padding byte does not
// leave the trailer free, the block is compressed and the trailer goes into
// a block of its own.
struct BlockTrailer {
  std::uint8_t padding_byte;
  std::endian length_order;
  std::span<const std::uint8_t> prefix = {};
};

// A view of a hash's BlockBuffer that runs the framing on it.
template <std::size_t BlockSize>
class BlockFraming {
 public:
  explicit BlockFraming(detail::BlockBuffer<BlockSize>& buffer)
      : byte_count_(buffer.byte_count), pending_block_(buffer.pending) {}

  static constexpr std::size_t kBlockSize = BlockSize;
  static constexpr std::size_t kLengthFieldSize = 8;
  static_assert(BlockSize > kLengthFieldSize);

  // Empties the pending block and zeros the byte count.
  void Reset() {
    pending_block_.fill(0);
    byte_count_ = 0;
  }

  // Overwrites the pending block and the byte count with zeros in a way the
  // compiler keeps, for destructors.
  void Wipe() {
    SecureWipe(pending_block_.data(), pending_block_.size());
    SecureWipe(&byte_count_, sizeof(byte_count_));
  }

  // Adds data: completes a pending partial block first (or only extends it),
  // hands every whole block that follows to compress in one call and keeps
  // the rest pending.
  template <class Compress>
  void Absorb(std::span<const std::uint8_t> data, Compress&& compress) {
    const std::span<const std::uint8_t> whole = StartAbsorb(data, compress);
    if (!whole.empty()) compress(whole.data(), whole.size() / BlockSize);
    KeepPending(data);
  }

  // Absorb in two halves, for a caller that compresses the whole blocks of
  // several streams side by side. StartAbsorb counts data, completes a
  // pending partial block first (or only extends it), and answers the whole
  // blocks that follow; data is left holding the rest. The caller compresses
  // the whole blocks, then hands the rest to KeepPending.
  template <class Compress>
  std::span<const std::uint8_t> StartAbsorb(std::span<const std::uint8_t>& data,
                                            Compress&& compress) {
    if (data.empty()) return {};
    const std::size_t fill = byte_count_ % BlockSize;
    byte_count_ += data.size();
    if (fill != 0) {
      const std::size_t room = BlockSize - fill;
      if (data.size() < room) {
        std::copy(data.begin(), data.end(), pending_block_.begin() + fill);
        data = {};
        return {};
      }
      std::copy_n(data.begin(), room, pending_block_.begin() + fill);
      compress(pending_block_.data(), std::size_t{1});
      data = data.subspan(room);
    }
    const std::span<const std::uint8_t> whole = data.first(data.size() / BlockSize * BlockSize);
    data = data.subspan(whole.size());
    return whole;
  }
  void KeepPending(std::span<const std::uint8_t> rest) {
    std::copy(rest.begin(), rest.end(), pending_block_.begin());
  }

  // Pads, appends the trailer and compresses the final block (or two), then
  // empties the pending block. The byte count stays: a later Absorb goes on
  // counting. The bit length is the byte count times 8, modulo 2^64.
  template <class Compress>
  void Finish(const BlockTrailer& trailer, Compress&& compress) {
    const std::size_t trailer_start = BlockSize - kLengthFieldSize - trailer.prefix.size();
    std::size_t pos = byte_count_ % BlockSize;
    pending_block_[pos++] = trailer.padding_byte;
    if (pos > trailer_start) {
      std::fill(pending_block_.begin() + pos, pending_block_.end(), 0);
      compress(pending_block_.data(), std::size_t{1});
      pos = 0;
    }
    std::fill(pending_block_.begin() + pos, pending_block_.end(), 0);
    std::copy(trailer.prefix.begin(), trailer.prefix.end(), pending_block_.begin() + trailer_start);
    const std::uint64_t bit_length = byte_count_ * 8;
    std::uint8_t* length_field = &pending_block_[BlockSize - kLengthFieldSize];
    if (trailer.length_order == std::endian::little) {
      StoreLE64(length_field, bit_length);
    } else {
      StoreBE32(length_field, static_cast<std::uint32_t>(bit_length >> 32));
      StoreBE32(length_field + 4, static_cast<std::uint32_t>(bit_length));
    }
    compress(pending_block_.data(), std::size_t{1});
    pending_block_.fill(0);
  }

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return byte_count_; }

 private:
  std::uint64_t& byte_count_;
  std::array<std::uint8_t, BlockSize>& pending_block_;
};

// Runs absorb(data), or absorb over a copy of data when data overlaps own, the
// bytes of the hash's own digest buffer. The keystream of actEncode absorbs
// the digest buffer itself; where the digest buffer is the live chaining
// value, a compression partway through the call would rewrite bytes that the
// call has yet to read. The copy holds them as they stood when the call began,
// and is wiped afterwards, since a keyed digest is secret.
template <class Absorb>
void AbsorbApartFrom(std::span<const std::uint8_t> own, std::span<const std::uint8_t> data,
                     Absorb&& absorb) {
  const auto address = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const bool overlaps = !data.empty() && address(data.data()) < address(own.data()) + own.size() &&
                        address(own.data()) < address(data.data()) + data.size();
  if (!overlaps) {
    absorb(data);
    return;
  }
  std::vector<std::uint8_t> copy(data.begin(), data.end());
  absorb(std::span<const std::uint8_t>(copy));
  SecureWipe(copy.data(), copy.size());
}

}  // namespace vantrel
