// The MD4 family: nine hashes that share one framing of 64-byte blocks (MD4,
// MD5, RIPEMD-128/160/256/320, SHA, SHA-1 and Tiger). THash_MD4 holds the
// framing (buffering, padding, length field, digest storage); every class
// supplies its compression function over whole blocks, starting values and
// digest size.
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
              "the MD4-family digest buffer assumes a little-endian host");

// MD4 (RFC 1320) and the framing shared by the whole family.
class VANTREL_EXPORT THash_MD4 : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_MD4";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0x46, 0x91, 0xA9, 0xEC, 0x81, 0xB1, 0xA6, 0xBD,
      0x1A, 0xB8, 0x55, 0x72, 0x40, 0xB2, 0x45, 0xC5,
  };
  // @}
  // Bytes per compressed block, and the chaining words every class of the
  // family holds (as many as the widest, RIPEMD-320, needs).
  // @{
  static constexpr std::size_t kBlockSize = 64;
  static constexpr std::size_t kChainWordCount = 10;
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_MD4(TProtection* successor = nullptr);
  // Overwrites the chaining words, the pending block and the byte count with zeros.
  ~THash_MD4() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_MD4>(); }

  // Empties the pending block and sets the ten chaining words to the RIPEMD-320
  // starting values, whose leading words are those of MD4, MD5, RIPEMD-128,
  // RIPEMD-160, SHA and SHA-1.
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

 protected:
  // Runs the class's compression function over count whole blocks at data,
  // in order, updating the chaining words.
  virtual void CompressBlocks(const std::uint8_t* data, std::size_t count);

  // The framing part of every Reset: empties the pending block, zeros the byte
  // count and sets the chaining words to the RIPEMD-320 starting values with
  // leading_words written over the front.
  void StartFrom(std::span<const std::uint32_t> leading_words);
  // The closing steps every Finish shares: appends the padding byte, zeros up
  // to the length field (compressing an extra block when the length does not
  // fit), stores the bit length in the last eight bytes, compresses and
  // empties the pending block. The bit length is the byte count times 8,
  // modulo 2^64, as the published algorithms define it.
  void CompressFinalBlock(std::uint8_t padding_byte, std::endian length_order);

  // The kChainWordCount chaining words.
  std::uint32_t* ChainWords() { return chain_words_.data(); }

  // Absorb in two halves, for AbsorbEach: StartAbsorb counts data, completes
  // a pending partial block and answers the whole blocks that follow, leaving
  // data holding the rest; the caller compresses the whole blocks with
  // CompressBlocks, then hands the rest to KeepPending.
  // @{
  std::span<const std::uint8_t> StartAbsorb(std::span<const std::uint8_t>& data);
  void KeepPending(std::span<const std::uint8_t> rest);
  // @}

 private:
  detail::BlockBuffer<kBlockSize> buffer_;
  alignas(8) std::array<std::uint32_t, kChainWordCount> chain_words_{};
};

// MD5 (RFC 1321).
class VANTREL_EXPORT THash_MD5 : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_MD5";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0x82, 0x15, 0xEF, 0x07, 0x96, 0xA2, 0x0B, 0xCA,
      0xAA, 0xE1, 0x16, 0xD3, 0x87, 0x6C, 0x66, 0x4A,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_MD5(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_MD5>(); }

  // Absorbs data[i] into *hashes[i] for every i, as hashes[i]->Absorb(data[i])
  // would, compressing the whole blocks of the streams side by side in the
  // processor's vector lanes where it has them (8 streams at a time with
  // AVX2, 16 with AVX-512). The hashes are distinct objects; the data must not
  // lie in their digest buffers. Throws std::invalid_argument when the spans
  // differ in length or name one object twice.
  static void AbsorbEach(std::span<THash_MD5* const> hashes,
                         std::span<const std::span<const std::uint8_t>> data);

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// RIPEMD-128 (1996): two parallel lines of four rounds over four chaining words.
class VANTREL_EXPORT THash_RipeMD128 : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_RipeMD128";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0xA1, 0xAA, 0x06, 0x89, 0xD0, 0xFA, 0xFA, 0x2D,
      0xDC, 0x22, 0xE8, 0x8B, 0x49, 0x13, 0x3A, 0x06,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_RipeMD128(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_RipeMD128>(); }

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// RIPEMD-160 (1996): two parallel lines of five rounds over five chaining words.
class VANTREL_EXPORT THash_RipeMD160 : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_RipeMD160";
  static constexpr std::int32_t kDigestSize = 20;
  static constexpr std::array<std::uint8_t, 20> kSelfTestDigest = {
      0x12, 0xA0, 0x53, 0x38, 0x4A, 0x9C, 0x0C, 0x88, 0xE4, 0x05,
      0xA0, 0x6C, 0x27, 0xDC, 0xF4, 0x9A, 0xDA, 0x62, 0xEB, 0x2B,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_RipeMD160(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_RipeMD160>(); }

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// RIPEMD-256: the rounds of RIPEMD-128 with both lines' chaining words kept,
// for a 256-bit digest.
class VANTREL_EXPORT THash_RipeMD256 : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_RipeMD256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x38, 0x43, 0x04, 0x55, 0x83, 0xAA, 0xC6, 0xC8, 0xC8, 0xD9, 0x12,
      0x85, 0x73, 0xE7, 0xA9, 0x80, 0x9A, 0xFB, 0x2A, 0x0F, 0x34, 0xCC,
      0xC3, 0x6E, 0xA9, 0xE7, 0x2F, 0x16, 0xF6, 0x36, 0x8E, 0x3F,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_RipeMD256(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_RipeMD256>(); }

  // The inherited Reset with the eight RIPEMD-256 starting values in front.
  void Reset() override;

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// RIPEMD-320: the rounds of RIPEMD-160 with both lines' chaining words kept,
// for a 320-bit digest.
class VANTREL_EXPORT THash_RipeMD320 : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_RipeMD320";
  static constexpr std::int32_t kDigestSize = 40;
  static constexpr std::array<std::uint8_t, 40> kSelfTestDigest = {
      0xD0, 0x34, 0xA7, 0x95, 0x0C, 0xF7, 0x22, 0x02, 0x1B, 0xA4, 0xB8, 0x4D, 0xF7, 0x69,
      0xA5, 0xDE, 0x20, 0x60, 0xE2, 0x59, 0xDF, 0x4C, 0x9B, 0xB4, 0xA4, 0x26, 0x8C, 0x0E,
      0x93, 0x5B, 0xBC, 0x74, 0x70, 0xA9, 0x69, 0xC9, 0xD0, 0x72, 0xA1, 0xAC,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_RipeMD320(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_RipeMD320>(); }

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// SHA as first published in 1993 (FIPS 180, often called SHA-0): the message
// expansion does not rotate. Big-endian message words and digest.
class VANTREL_EXPORT THash_SHA : public THash_RipeMD160 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA";
  static constexpr std::int32_t kDigestSize = 20;
  static constexpr std::array<std::uint8_t, 20> kSelfTestDigest = {
      0xD2, 0x51, 0x6E, 0xE1, 0xAC, 0xFA, 0x5B, 0xAF, 0x33, 0xDF,
      0xC1, 0xC4, 0x71, 0xE4, 0x38, 0x44, 0x9E, 0xF1, 0x34, 0xC8,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA(TProtection* successor = nullptr) : THash_RipeMD160(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA>(); }

  // Pads, appends the bit length big-endian, compresses and turns the five
  // chaining words to big-endian byte order in place. The words stay swapped:
  // a later Absorb without Reset continues from the swapped words.
  void Finish() override;

  // Whether the message expansion rotates each new word left by one bit.
  bool ExpandRotate() const { return expand_rotate_; }

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;

  // ExpandRotate; THash_SHA1 turns it on.
  bool expand_rotate_ = false;
};

// SHA-1 (FIPS 180-1): SHA with the rotating message expansion.
class VANTREL_EXPORT THash_SHA1 : public THash_SHA {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA1";
  static constexpr std::int32_t kDigestSize = 20;
  static constexpr std::array<std::uint8_t, 20> kSelfTestDigest = {
      0x84, 0x98, 0x3E, 0x44, 0x1C, 0x3B, 0xD2, 0x6E, 0xBA, 0xAE,
      0x4A, 0xA1, 0xF9, 0x51, 0x29, 0xE5, 0xE5, 0x46, 0x70, 0xF1,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA1(TProtection* successor = nullptr) : THash_SHA(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA1>(); }

  // Turns the rotating expansion on, then the inherited Reset.
  void Reset() override;

 protected:
  // The SHA-1 compression whenever the rotating expansion is on, which every
  // Reset ensures: with the processor's SHA instructions where it has them,
  // otherwise detail::CompressSha1Blocks.
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;
};

// Tiger (1996): 192-bit digest of three little-endian 64-bit words, padding
// byte 01 hex.
class VANTREL_EXPORT THash_Tiger : public THash_MD4 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Tiger";
  static constexpr std::int32_t kDigestSize = 24;
  static constexpr std::array<std::uint8_t, 24> kSelfTestDigest = {
      0x0F, 0x7B, 0xF9, 0xA1, 0x9B, 0x9C, 0x58, 0xF2, 0xB7, 0x61, 0x0D, 0xF7,
      0xE8, 0x4F, 0x0A, 0xC3, 0xA7, 0x1C, 0x63, 0x1E, 0x7B, 0x53, 0xF7, 0x8E,
  };
  // @}
  // The range of SetPasses.
  // @{
  static constexpr std::int32_t kMinPasses = 3;
  static constexpr std::int32_t kMaxPasses = 32;
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Tiger(TProtection* successor = nullptr) : THash_MD4(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Tiger>(); }

  // Empties the pending block, confirms Passes through its setter and sets
  // the three Tiger starting words.
  void Reset() override;
  // Pads with 01 hex, appends the bit length little-endian and compresses.
  void Finish() override;

  // The number of passes of the compression.
  std::int32_t Passes() const { return passes_; }
  // A count outside 3..32 becomes 3.
  void SetPasses(std::int32_t passes);

 protected:
  void CompressBlocks(const std::uint8_t* data, std::size_t count) override;

 private:
  std::int32_t passes_ = 0;
};

namespace detail {

// Expands one 64-byte block into the 80 SHA message words (big-endian loads);
// rotate selects the FIPS 180-1 expansion.
using ShaExpansion = void (*)(std::span<const std::uint8_t, 64> block,
                              std::span<std::uint32_t, 80> words, bool rotate);

// The expansion for a processor level: level 3 loads the words with byte
// loads and shifts, higher levels with the processor's byte-swap instruction.
// Both give the same words. THash_SHA uses ShaExpansionFor(ProcessorLevel()),
// chosen once.
ShaExpansion ShaExpansionFor(std::int32_t processor_level);

// The portable SHA-1 compression over count whole 64-byte blocks at data,
// updating the five chaining words.
void CompressSha1Blocks(std::span<std::uint32_t, 5> chain_words, const std::uint8_t* data,
                        std::size_t count);

}  // namespace detail

}  // namespace vantrel
