// A 256-bit hash on the Snefru transformation (1990): the 512-bit block
// transformation with the sixteen published S-boxes, run for 8 passes,
// inside this system's own framing (32-byte message blocks read as
// little-endian words, the bit length in the last block, and an output rule
// that folds the transformed block onto itself). Its digests are therefore
// not those of the published Snefru-256.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/hash/block_buffer.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The digest is the chaining words as they lie in memory, each word stored
// little-endian, so the storage is only right on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the Snefru digest buffer assumes a little-endian host");

// The Snefru-based 256-bit hash described above.
class VANTREL_EXPORT THash_Snefru : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Snefru";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x51, 0xD6, 0x3C, 0xBB, 0xAB, 0x4E, 0x40, 0x56, 0xC0, 0x7E, 0x97,
      0x9E, 0x09, 0x53, 0x0A, 0xE7, 0xEF, 0x90, 0x33, 0x77, 0x8C, 0x3E,
      0xD6, 0x84, 0x30, 0xEC, 0xAC, 0x25, 0xAF, 0xF7, 0xBB, 0x43,
  };
  // @}
  // Message bytes per compression: the other half of the transformed block
  // is the chaining value.
  static constexpr std::size_t kBlockSize = 32;
  // Passes of the transformation per block.
  static constexpr std::int32_t kPasses = 8;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Snefru(TProtection* successor = nullptr);
  // Overwrites the work block, the pending block and the byte count with zeros.
  ~THash_Snefru() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_Snefru>(); }

  // Zeros the chaining value and empties the pending block.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Zero-fills the last block, appends the bit length little-endian in its
  // last eight bytes (in a block of its own when fewer than eight bytes are
  // left free before them) and compresses.
  void Finish() override;
  // The chaining value, W[0..7]: zeros after Reset, the digest after Finish.
  std::uint8_t* DigestBuffer() override;

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return buffer_.byte_count; }

 private:
  void CompressBlocks(const std::uint8_t* data, std::size_t count);

  detail::BlockBuffer<kBlockSize> buffer_;
  // W[0..7] the chaining value, W[8..15] the message half of the block last
  // transformed.
  std::array<std::uint32_t, 16> work_{};
};

namespace detail {

// The Snefru transformation of a 512-bit block in place: for every pass, four
// rounds of sixteen S-box steps, each round followed by rotating every word
// right by 16, 8, 16 and 24 bits in turn.
void SnefruTransform(std::span<std::uint32_t, 16> block, std::int32_t passes);

}  // namespace detail

}  // namespace vantrel
