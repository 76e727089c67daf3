// HAVAL (1992, version 1): 128-byte blocks, eight 32-bit chaining words,
// 3, 4 or 5 passes, and the chaining words folded at the end to the digest
// length. THash_Haval256 holds everything; the shorter classes differ only
// in digest size, which also fixes their number of passes.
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
              "the HAVAL digest buffer assumes a little-endian host");

// HAVAL with a 256-bit digest, and everything the shorter digests share.
class VANTREL_EXPORT THash_Haval256 : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Haval256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0xDD, 0x74, 0x5A, 0xD2, 0x8C, 0x9C, 0x3E, 0x9F, 0x1C, 0x2F, 0x23,
      0x6F, 0x01, 0x65, 0x2E, 0xED, 0xB0, 0xBC, 0x5E, 0xA4, 0xB1, 0xFE,
      0x89, 0xEC, 0xFB, 0x86, 0xEE, 0xD7, 0x1F, 0x9F, 0x6F, 0x5B,
  };
  // @}
  // Bytes per compressed block.
  static constexpr std::size_t kBlockSize = 128;
  // The range of SetPasses.
  // @{
  static constexpr std::int32_t kMinPasses = 3;
  static constexpr std::int32_t kMaxPasses = 5;
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Haval256(TProtection* successor = nullptr);
  // Overwrites the chaining words, the pending block and the byte count with zeros.
  ~THash_Haval256() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_Haval256>(); }

  // Empties the pending block, confirms Passes through its setter and sets
  // the eight starting words (the first 256 bits of the fraction of pi).
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Pads with 01 hex, appends the version, passes, digest length and bit
  // length, compresses and folds the chaining words to the digest length.
  void Finish() override;
  // The chaining words: starting values after Reset, the digest after Finish.
  std::uint8_t* DigestBuffer() override;

  // The number of passes of the compression.
  std::int32_t Passes() const { return passes_; }
  // A count outside 3..5 becomes 3 for digests of up to 160 bits, 4 up to
  // 224 bits and 5 above; the compression for that many passes is chosen here.
  void SetPasses(std::int32_t passes);

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return buffer_.byte_count; }

  // The compression of count whole blocks at data with a fixed number of passes.
  using CompressRoutine = void (*)(std::span<std::uint32_t, 8> chain_words,
                                   const std::uint8_t* data, std::size_t count);

 private:
  // Before the first Reset no compression is chosen: input or a Finish then
  // chooses the one for the class's own passes.
  void ChooseCompressionOnFirstUse();
  void CompressBlocks(const std::uint8_t* data, std::size_t count);

  detail::BlockBuffer<kBlockSize> buffer_;
  std::array<std::uint32_t, 8> chain_words_{};
  std::int32_t passes_ = 0;
  CompressRoutine compress_ = nullptr;
};

// HAVAL with a 128-bit digest (3 passes).
class VANTREL_EXPORT THash_Haval128 : public THash_Haval256 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Haval128";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0x44, 0x06, 0x87, 0x70, 0x86, 0x87, 0x68, 0x96,
      0x4D, 0x1F, 0x2C, 0x3B, 0xFF, 0x4A, 0xA3, 0xD8,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Haval128(TProtection* successor = nullptr) : THash_Haval256(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Haval128>(); }
};

// HAVAL with a 160-bit digest (3 passes).
class VANTREL_EXPORT THash_Haval160 : public THash_Haval256 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Haval160";
  static constexpr std::int32_t kDigestSize = 20;
  static constexpr std::array<std::uint8_t, 20> kSelfTestDigest = {
      0xC3, 0x0B, 0xCE, 0x44, 0x8C, 0xF8, 0xCF, 0xE9, 0x57, 0xC1,
      0x41, 0xE9, 0x0C, 0x0A, 0x06, 0x34, 0x97, 0xCD, 0xFE, 0xEB,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Haval160(TProtection* successor = nullptr) : THash_Haval256(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Haval160>(); }
};

// HAVAL with a 192-bit digest (4 passes).
class VANTREL_EXPORT THash_Haval192 : public THash_Haval256 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Haval192";
  static constexpr std::int32_t kDigestSize = 24;
  static constexpr std::array<std::uint8_t, 24> kSelfTestDigest = {
      0xB3, 0xBE, 0x2F, 0xB7, 0x67, 0xF3, 0xD5, 0xDE, 0x29, 0xD5, 0x82, 0x25,
      0x6F, 0x03, 0xA9, 0xD8, 0xB2, 0xB4, 0x38, 0x33, 0xBD, 0xC2, 0xDF, 0x71,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Haval192(TProtection* successor = nullptr) : THash_Haval256(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Haval192>(); }
};

// HAVAL with a 224-bit digest (4 passes).
class VANTREL_EXPORT THash_Haval224 : public THash_Haval256 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Haval224";
  static constexpr std::int32_t kDigestSize = 28;
  static constexpr std::array<std::uint8_t, 28> kSelfTestDigest = {
      0xBB, 0xAD, 0x41, 0x99, 0x70, 0xDD, 0xE5, 0xCA, 0xD5, 0xA6, 0x64, 0x5C, 0x61, 0x3A,
      0x65, 0xC8, 0xAE, 0x16, 0xD1, 0x0A, 0x8E, 0xFA, 0x73, 0x8E, 0xF8, 0x5D, 0x76, 0x51,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Haval224(TProtection* successor = nullptr) : THash_Haval256(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Haval224>(); }
};

}  // namespace vantrel
