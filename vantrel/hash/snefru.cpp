#include "vantrel/hash/snefru.h"

#include <algorithm>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/snefru_sboxes.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

using SnefruWords = std::array<std::uint32_t, 16>;
using SBox = std::array<std::uint32_t, 256>;
using SBoxLowBytes = std::array<std::uint32_t, 256>;

// The low byte of every S-box word, a table of its own: a step's box index
// needs only the low byte of the step before's box word, and loaded
// zero-extended from memory it gets there without the extra step of cutting
// the full word down. That shortens the chain that runs through all the
// steps. Whole words, so that the compiler keeps the index arithmetic in
// whole registers instead of byte registers that need zero-extending again.
constexpr std::array<SBoxLowBytes, 16> kSBoxLowBytes = [] {
  std::array<SBoxLowBytes, 16> low{};
  for (std::size_t box = 0; box < low.size(); ++box) {
    for (std::size_t i = 0; i < 256; ++i) {
      low[box][i] = snefru::kSBoxes[box][i] & 0xFF;
    }
  }
  return low;
}();

// One round: sixteen steps, then every word rotated right by Rotation. Step i
// looks up the low byte of word i and XORs the box word into words i - 1 and
// i + 1. Step i's XOR into word i + 1 is held back in x until step i + 1 has
// formed its index, from word i + 1's low byte without it and x's low byte
// (the same value): the index then waits only for the byte load of the step
// before, not for the whole word to be loaded, XORed and cut down.
template <unsigned Rotation>
void SnefruRound(SnefruWords& w, const SBox* boxes, const SBoxLowBytes* low_bytes) {
  std::uint32_t x = 0;
  std::uint32_t x_low = 0;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    // Words 0, 1, 4, 5, ... take the even box, words 2, 3, 6, 7, ... the odd one.
    const std::size_t box = (i / 2) & 1;
    const std::uint32_t index = (w[i] & 0xFF) ^ x_low;
    w[i] ^= x;
    x = boxes[box][index];
    x_low = low_bytes[box][index];
    w[(i + 15) % 16] ^= x;
  }
  w[0] ^= x;
  for (std::uint32_t& word : w) word = RotateRight(word, Rotation);
}

}  // namespace

namespace detail {

void SnefruTransform(std::span<std::uint32_t, 16> block, std::int32_t passes) {
  // A local copy that the compiler can keep in registers: through the span
  // every step would be stored back.
  SnefruWords w;
  std::copy(block.begin(), block.end(), w.begin());
  for (std::int32_t pass = 0; pass < passes; ++pass) {
    const SBox* boxes = &snefru::kSBoxes[2 * pass];
    const SBoxLowBytes* low_bytes = &kSBoxLowBytes[2 * pass];
    SnefruRound<16>(w, boxes, low_bytes);
    SnefruRound<8>(w, boxes, low_bytes);
    SnefruRound<16>(w, boxes, low_bytes);
    SnefruRound<24>(w, boxes, low_bytes);
  }
  std::copy(w.begin(), w.end(), block.begin());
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
