// The Sapphire II hashes: a byte-wise state machine over a 256-byte
// permutation absorbs the input one byte at a time; Finish stirs in a
// length-dependent run of bytes and a trailer, then draws the digest bytes.
// The seven classes differ only in digest length (16 to 40 bytes), and the
// length enters the final stirring, so their digests are unrelated.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// Holds the whole algorithm; the shorter classes derive from it and change
// only the digest size and their known-answer data.
class VANTREL_EXPORT THash_Sapphire320 : public THash {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire320";
  static constexpr std::int32_t kDigestSize = 40;
  static constexpr std::array<std::uint8_t, 40> kSelfTestDigest = {
      0xB4, 0xE5, 0xCB, 0xC7, 0x10, 0xDD, 0xE0, 0x63, 0x1D, 0x8E, 0xB6, 0xBA, 0xFF, 0x05,
      0x1B, 0x63, 0xA8, 0xB0, 0xCE, 0x4B, 0x55, 0xB6, 0x0B, 0x45, 0xB2, 0x47, 0x5C, 0xB4,
      0x79, 0x4F, 0xCD, 0x02, 0xF7, 0xA7, 0x2F, 0xBE, 0xBA, 0x89, 0x22, 0x0C};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire320(TProtection* successor = nullptr) : THash(successor) {}
  // Overwrites the permutation, the indices and the output bytes with zeros.
  ~THash_Sapphire320() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire320>(); }

  // Zeros the output bytes and sets the permutation to 255 - i and the five
  // indices to 1, 3, 5, 7, 11.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Absorbs 256 bytes derived from the digest size, then the first DigestSize
  // trailer bytes (marker, digest size, starting indices, bit count), XORing
  // the output byte after each into the digest. Does not reset: a second
  // Finish XORs fresh output over the first digest.
  void Finish() override;
  // The 40 output bytes. Not the running state: only Reset clears them, so a
  // mask that a MAC puts here at Reset stays over every digest.
  std::uint8_t* DigestBuffer() override { return output_bytes_.data(); }

  // The 256-byte state; a permutation of 0 to 255 at every moment.
  std::span<const std::uint8_t, 256> Permutation() const { return perm_; }
  // Bytes absorbed since Reset, those of Finish included, modulo 2^32.
  std::uint32_t ByteCount() const { return byte_count_; }

 private:
  // One state step for input byte b; does not count it.
  void Step(std::uint8_t b);
  // Absorbs a single byte of Finish's own, counting it.
  void AbsorbByte(std::uint8_t b);

  std::uint32_t byte_count_ = 0;
  std::uint8_t pos1_ = 0;
  std::uint8_t pos2_ = 0;
  std::uint8_t pos3_ = 0;
  std::uint8_t last_in_ = 0;
  std::uint8_t last_out_ = 0;
  std::array<std::uint8_t, 256> perm_{};
  std::array<std::uint8_t, 40> output_bytes_{};
};

// The shorter digests: the same state machine, only DigestSize differs.
class VANTREL_EXPORT THash_Sapphire128 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire128";
  static constexpr std::int32_t kDigestSize = 16;
  static constexpr std::array<std::uint8_t, 16> kSelfTestDigest = {
      0x12, 0x2B, 0xA9, 0x44, 0xE2, 0x9F, 0x0E, 0x72,
      0xA4, 0x37, 0x3A, 0x9A, 0x4B, 0xE5, 0x40, 0x3B};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire128(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire128>(); }
};

// Sapphire II with a 160-bit digest.
class VANTREL_EXPORT THash_Sapphire160 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire160";
  static constexpr std::int32_t kDigestSize = 20;
  static constexpr std::array<std::uint8_t, 20> kSelfTestDigest = {
      0xC6, 0x25, 0x2A, 0xAB, 0xAA, 0x94, 0x5E, 0x8D, 0x76, 0xD4,
      0x1F, 0x60, 0x4E, 0x5C, 0x10, 0xDA, 0xF1, 0x09, 0x2D, 0x56};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire160(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire160>(); }
};

// Sapphire II with a 192-bit digest.
class VANTREL_EXPORT THash_Sapphire192 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire192";
  static constexpr std::int32_t kDigestSize = 24;
  static constexpr std::array<std::uint8_t, 24> kSelfTestDigest = {
      0x5F, 0x9B, 0xED, 0x61, 0x9F, 0x71, 0xF1, 0x0E, 0x6F, 0x66, 0x68, 0xC8,
      0x86, 0xFA, 0x49, 0x80, 0x0B, 0x4A, 0x30, 0x3F, 0x3D, 0x16, 0xBA, 0x29};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire192(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire192>(); }
};

// Sapphire II with a 224-bit digest.
class VANTREL_EXPORT THash_Sapphire224 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire224";
  static constexpr std::int32_t kDigestSize = 28;
  static constexpr std::array<std::uint8_t, 28> kSelfTestDigest = {
      0x1C, 0xB9, 0x35, 0xF8, 0xCA, 0xA8, 0xE6, 0x76, 0x78, 0xA2, 0x2B, 0x17, 0x1E, 0x09,
      0xB3, 0xD6, 0x69, 0x31, 0x2F, 0x38, 0x8E, 0x9A, 0x6A, 0x7F, 0xDB, 0x88, 0x92, 0x5D};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire224(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire224>(); }
};

// Sapphire II with a 256-bit digest.
class VANTREL_EXPORT THash_Sapphire256 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x44, 0x6D, 0xF7, 0x27, 0x4E, 0xD3, 0xA7, 0x15, 0x55, 0x20, 0x4C,
      0xE6, 0xC6, 0x16, 0xF8, 0x8F, 0x28, 0xB9, 0xE5, 0xCD, 0x31, 0xCD,
      0xF2, 0x51, 0x92, 0x09, 0x35, 0xFE, 0x95, 0xBE, 0x0B, 0x66};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire256(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire256>(); }
};

// Sapphire II with a 288-bit digest.
class VANTREL_EXPORT THash_Sapphire288 : public THash_Sapphire320 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_Sapphire288";
  static constexpr std::int32_t kDigestSize = 36;
  static constexpr std::array<std::uint8_t, 36> kSelfTestDigest = {
      0x38, 0x9B, 0xB9, 0x18, 0xED, 0x55, 0xFA, 0xA6, 0xE8, 0x6E, 0xED, 0x38,
      0xAE, 0x45, 0xF1, 0xC8, 0x88, 0xD1, 0x9C, 0xFB, 0x91, 0x40, 0x6F, 0xF7,
      0x60, 0xE2, 0xF3, 0x28, 0x54, 0x14, 0x2E, 0x52, 0xE3, 0x62, 0x8B, 0x10};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_Sapphire288(TProtection* successor = nullptr) : THash_Sapphire320(successor) {}
  const THashClass& ClassType() const override { return HashClassOf<THash_Sapphire288>(); }
};

}  // namespace vantrel
