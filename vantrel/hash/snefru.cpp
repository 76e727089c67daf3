#include "vantrel/hash/snefru.h"

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/snefru_sboxes.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace detail {

void SnefruTransform(std::span<std::uint32_t, 16> block, std::int32_t passes) {
  constexpr std::array<unsigned, 4> kRotations = {16, 8, 16, 24};
  for (std::int32_t pass = 0; pass < passes; ++pass) {
    const auto& even_box = snefru::kSBoxes[2 * pass];
    const auto& odd_box = snefru::kSBoxes[2 * pass + 1];
    for (const unsigned rotation : kRotations) {
#pragma GCC unroll 16
      for (std::size_t i = 0; i < 16; ++i) {
        // Words 0, 1, 4, 5, ... take the even box, words 2, 3, 6, 7, ... the odd one.
        const auto& box = ((i / 2) & 1) == 0 ? even_box : odd_box;
        const std::uint32_t x = box[block[i] & 0xFF];
        block[(i + 1) % 16] ^= x;
        block[(i + 15) % 16] ^= x;
      }
      for (std::uint32_t& word : block) word = RotateRight(word, rotation);
    }
  }
}

}  // namespace detail

THash_Snefru::THash_Snefru(TProtection* successor) : THash(successor) {}

THash_Snefru::~THash_Snefru() {
  SecureWipe(work_.data(), sizeof(work_));
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_Snefru::DigestBuffer() {
  return reinterpret_cast<std::uint8_t*>(work_.data());
}

void THash_Snefru::Reset() {
  work_.fill(0);
  BlockFraming(buffer_).Reset();
  THash::Reset();
}

// Each block: the message words go into W[8..15], the block is transformed
// in place and W[i] ^= W[15 - i] (both transformed) gives the new chaining
// value W[0..7].
void THash_Snefru::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  for (; count != 0; --count, data += kBlockSize) {
    for (std::size_t i = 0; i < 8; ++i) work_[8 + i] = LoadLE32(data + 4 * i);
    detail::SnefruTransform(work_, kPasses);
    for (std::size_t i = 0; i < 8; ++i) work_[i] ^= work_[15 - i];
  }
}

void THash_Snefru::Absorb(std::span<const std::uint8_t> data) {
  BlockFraming(buffer_).Absorb(data, [this](const std::uint8_t* blocks, std::size_t count) {
    CompressBlocks(blocks, count);
  });
}

void THash_Snefru::Finish() {
  // No padding byte is written; a zero in its place gives the same block and
  // makes a last block with 24 or more message bytes move the length into a
  // block of its own.
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x00, .length_order = std::endian::little},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

}  // namespace vantrel
