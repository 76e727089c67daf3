// A 128-bit hash on the Square block cipher (1997): each 16-byte message
// block is enciphered under the current chaining value as the key, and the
// ciphertext with a feed-forward becomes the next chaining value. The framing
// (padding byte 80 hex, little-endian bit length) is that of the MD4 family
// with a 16-byte block.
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
              "the Square hash digest buffer assumes a little-endian host");

// The Square-based 128-bit hash described above.
class VANTREL_EXPORT THash_Square : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Square";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0x21, 0x47, 0xF1, 0x8E, 0x62, 0x82, 0xA4, 0xD5,
      0x8F, 0x79, 0x8E, 0xDE, 0x9A, 0x41, 0x77, 0x2B,
  };
  // @}
  // Bytes per compressed block.
  static constexpr std::size_t kBlockSize = 16;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Square(TProtection* successor = nullptr);
  // Overwrites the chaining words, the pending block and the byte count with zeros.
  ~THash_Square() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_Square>(); }

  // Empties the pending block and sets the chaining words to the four MD5
  // starting words.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Pads with 80 hex, appends the bit length little-endian and compresses.
  void Finish() override;
  // The chaining words: starting values after Reset, the digest after Finish.
  std::uint8_t* DigestBuffer() override;

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return buffer_.byte_count; }

 private:
  void CompressBlocks(const std::uint8_t* data, std::size_t count);

  detail::BlockBuffer<kBlockSize> buffer_;
  std::array<std::uint32_t, 4> chain_words_{};
};

namespace detail {

// The Square encryption (8 rounds) of one 16-byte block under a 16-byte key,
// words little-endian: the cipher inside the Square hash, without the
// feed-forward.
std::array<std::uint32_t, 4> SquareEncrypt(const std::array<std::uint32_t, 4>& key,
                                           std::span<const std::uint8_t, 16> block);

}  // namespace detail

}  // namespace vantrel
