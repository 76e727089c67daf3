// The SHA-2 hashes (FIPS 180-4): SHA-224 and SHA-256 over 64-byte blocks of
// 32-bit words, SHA-384, SHA-512, SHA-512/224 and SHA-512/256 over 128-byte
// blocks of 64-bit words. The hashes of one word size share compression and
// framing; they differ only in their starting values and in how many bytes
// of the final chaining value their digest keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/hash/block_buffer.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// SHA-256, and the framing and compression it shares with SHA-224. The
// chaining words are held big-endian, in the order the digest gives them, so
// the digest buffer is the live chaining value: the starting values after
// Reset (which a MAC successor keys), the digest after Finish.
class VANTREL_EXPORT THash_SHA256 : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x24, 0x8D, 0x6A, 0x61, 0xD2, 0x06, 0x38, 0xB8, 0xE5, 0xC0, 0x26,
      0x93, 0x0C, 0x3E, 0x60, 0x39, 0xA3, 0x3C, 0xE4, 0x59, 0x64, 0xFF,
      0x21, 0x67, 0xF6, 0xEC, 0xED, 0xD4, 0x19, 0xDB, 0x06, 0xC1,
  };
  // @}
  // Bytes per compressed block.
  static constexpr std::size_t kBlockSize = 64;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA256(TProtection* successor = nullptr);
  // Overwrites the chaining value, the pending block and the byte count with zeros.
  ~THash_SHA256() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_SHA256>(); }

  // Empties the pending block and sets the SHA-256 starting values.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  // Hashes the next bytes; bytes that lie in the object's own digest buffer
  // are read as they stood when the call began.
  void Absorb(std::span<const std::uint8_t> data) override;
  // Pads with 80 hex, appends the bit length big-endian and compresses. A
  // later Absorb without Reset goes on from the final chaining value.
  void Finish() override;
  // The chaining value, big-endian; its first DigestSize bytes are the digest.
  std::uint8_t* DigestBuffer() override;

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return buffer_.byte_count; }

 protected:
  // The framing part of every Reset: empties the pending block, zeros the
  // byte count and sets the chaining value to start.
  void StartFrom(const std::array<std::uint32_t, 8>& start);

 private:
  // Compresses count whole blocks at data: with the processor's SHA
  // instructions where it has them, otherwise in portable code.
  void CompressBlocks(const std::uint8_t* data, std::size_t count);

  detail::BlockBuffer<kBlockSize> buffer_;
  std::array<std::uint8_t, 32> chain_bytes_{};
};

// SHA-224: SHA-256 with its own starting values, the digest cut to 28 bytes.
class VANTREL_EXPORT THash_SHA224 : public THash_SHA256 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA224";
  static constexpr std::int32_t kDigestSize = 28;
  static constexpr std::array<std::uint8_t, 28> kSelfTestDigest = {
      0x75, 0x38, 0x8B, 0x16, 0x51, 0x27, 0x76, 0xCC, 0x5D, 0xBA, 0x5D, 0xA1, 0xFD, 0x89,
      0x01, 0x50, 0xB0, 0xC6, 0x45, 0x5C, 0xB4, 0xF5, 0x8B, 0x19, 0x52, 0x52, 0x25, 0x25,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA224(TProtection* successor = nullptr) : THash_SHA256(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA224>(); }

  // Empties the pending block and sets the SHA-224 starting values.
  void Reset() override;
};

// SHA-512, and the framing and compression it shares with SHA-384,
// SHA-512/224 and SHA-512/256. As in SHA-256, the chaining words are held
// big-endian and the digest buffer is the live chaining value.
class VANTREL_EXPORT THash_SHA512 : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA512";
  static constexpr std::int32_t kDigestSize = 64;
  static constexpr std::array<std::uint8_t, 64> kSelfTestDigest = {
      0x20, 0x4A, 0x8F, 0xC6, 0xDD, 0xA8, 0x2F, 0x0A, 0x0C, 0xED, 0x7B, 0xEB, 0x8E,
      0x08, 0xA4, 0x16, 0x57, 0xC1, 0x6E, 0xF4, 0x68, 0xB2, 0x28, 0xA8, 0x27, 0x9B,
      0xE3, 0x31, 0xA7, 0x03, 0xC3, 0x35, 0x96, 0xFD, 0x15, 0xC1, 0x3B, 0x1B, 0x07,
      0xF9, 0xAA, 0x1D, 0x3B, 0xEA, 0x57, 0x78, 0x9C, 0xA0, 0x31, 0xAD, 0x85, 0xC7,
      0xA7, 0x1D, 0xD7, 0x03, 0x54, 0xEC, 0x63, 0x12, 0x38, 0xCA, 0x34, 0x45,
  };
  // @}
  // Bytes per compressed block.
  static constexpr std::size_t kBlockSize = 128;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA512(TProtection* successor = nullptr);
  // Overwrites the chaining value, the pending block and the byte count with zeros.
  ~THash_SHA512() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_SHA512>(); }

  // Empties the pending block and sets the SHA-512 starting values.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  // Hashes the next bytes; bytes that lie in the object's own digest buffer
  // are read as they stood when the call began.
  void Absorb(std::span<const std::uint8_t> data) override;
  // Pads with 80 hex, appends the bit length as a 128-bit big-endian number
  // and compresses. A later Absorb without Reset goes on from the final
  // chaining value.
  void Finish() override;
  // The chaining value, big-endian; its first DigestSize bytes are the digest.
  std::uint8_t* DigestBuffer() override;

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return buffer_.byte_count; }

 protected:
  // The framing part of every Reset: empties the pending block, zeros the
  // byte count and sets the chaining value to start.
  void StartFrom(const std::array<std::uint64_t, 8>& start);

 private:
  // Compresses count whole blocks at data, with the message schedule in the
  // processor's AVX2 registers where it has them, otherwise in portable code.
  void CompressBlocks(const std::uint8_t* data, std::size_t count);

  detail::BlockBuffer<kBlockSize> buffer_;
  std::array<std::uint8_t, 64> chain_bytes_{};
};

// SHA-384: SHA-512 with its own starting values, the digest cut to 48 bytes.
class VANTREL_EXPORT THash_SHA384 : public THash_SHA512 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA384";
  static constexpr std::int32_t kDigestSize = 48;
  static constexpr std::array<std::uint8_t, 48> kSelfTestDigest = {
      0x33, 0x91, 0xFD, 0xDD, 0xFC, 0x8D, 0xC7, 0x39, 0x37, 0x07, 0xA6, 0x5B,
      0x1B, 0x47, 0x09, 0x39, 0x7C, 0xF8, 0xB1, 0xD1, 0x62, 0xAF, 0x05, 0xAB,
      0xFE, 0x8F, 0x45, 0x0D, 0xE5, 0xF3, 0x6B, 0xC6, 0xB0, 0x45, 0x5A, 0x85,
      0x20, 0xBC, 0x4E, 0x6F, 0x5F, 0xE9, 0x5B, 0x1F, 0xE3, 0xC8, 0x45, 0x2B,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA384(TProtection* successor = nullptr) : THash_SHA512(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA384>(); }

  // Empties the pending block and sets the SHA-384 starting values.
  void Reset() override;
};

// SHA-512/224: SHA-512 with its own starting values, the digest cut to 28 bytes.
class VANTREL_EXPORT THash_SHA512_224 : public THash_SHA512 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA512_224";
  static constexpr std::int32_t kDigestSize = 28;
  static constexpr std::array<std::uint8_t, 28> kSelfTestDigest = {
      0xE5, 0x30, 0x2D, 0x6D, 0x54, 0xBB, 0x24, 0x22, 0x75, 0xD1, 0xE7, 0x62, 0x2D, 0x68,
      0xDF, 0x6E, 0xB0, 0x2D, 0xED, 0xD1, 0x3F, 0x56, 0x4C, 0x13, 0xDB, 0xDA, 0x21, 0x74,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA512_224(TProtection* successor = nullptr) : THash_SHA512(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA512_224>(); }

  // Empties the pending block and sets the SHA-512/224 starting values.
  void Reset() override;
};

// SHA-512/256: SHA-512 with its own starting values, the digest cut to 32 bytes.
class VANTREL_EXPORT THash_SHA512_256 : public THash_SHA512 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA512_256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0xBD, 0xE8, 0xE1, 0xF9, 0xF1, 0x9B, 0xB9, 0xFD, 0x34, 0x06, 0xC9,
      0x0E, 0xC6, 0xBC, 0x47, 0xBD, 0x36, 0xD8, 0xAD, 0xA9, 0xF1, 0x18,
      0x80, 0xDB, 0xC8, 0xA2, 0x2A, 0x70, 0x78, 0xB6, 0xA4, 0x61,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA512_256(TProtection* successor = nullptr) : THash_SHA512(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA512_256>(); }

  // Empties the pending block and sets the SHA-512/256 starting values.
  void Reset() override;
};

}  // namespace vantrel
