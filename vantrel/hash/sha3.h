// SHA-3 and SHAKE (FIPS 202): the sponge over the Keccak-f[1600] permutation.
// SHA3-224, SHA3-256, SHA3-384 and SHA3-512 give one digest length each;
// SHAKE128 and SHAKE256 give extendable output, any length the caller sets.
// The classes differ in their rate (the bytes absorbed per permutation), the
// bits that close the message, and how much output they give.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The state is 25 little-endian 64-bit lanes, and the digest is its first
// bytes as they lie in memory, so the storage is only right on a
// little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the SHA-3 digest buffer assumes a little-endian host");

// The sponge that the SHA-3 and SHAKE classes share. Absorb XORs the message
// into the first Rate bytes of the state and permutes it whenever they are
// full; Finish closes the message with the class's suffix bits and the final
// padding bit and permutes once more. The digest buffer of a fixed-length
// class is the state itself: zeros after Reset (which a MAC successor keys),
// the digest in its first bytes after Finish. A later Absorb without Reset
// goes on from the state Finish left.
class VANTREL_EXPORT TKeccakSponge : public THash {
 public:
  // Overwrites the state and the counts with zeros.
  ~TKeccakSponge() override;

  // Sets the state to zeros.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  // Hashes the next bytes; bytes that lie in the object's own state are read
  // as they stood when the call began.
  void Absorb(std::span<const std::uint8_t> data) override;
  // Pads, permutes, and leaves the digest in the first bytes of the state.
  void Finish() override;
  // The state, whose first DigestSize bytes are the digest after Finish.
  std::uint8_t* DigestBuffer() override;

  // Bytes absorbed since Reset.
  std::uint64_t ByteCount() const { return byte_count_; }
  // Bytes absorbed per permutation: 200 minus twice the digest length for
  // SHA-3, 168 for SHAKE128 and 136 for SHAKE256.
  std::size_t Rate() const { return rate_; }

 protected:
  // A sponge of the given rate whose messages end with the given suffix bits
  // (the low bits of suffix, under a leading 1 bit that marks their end).
  TKeccakSponge(TProtection* successor, std::size_t rate, std::uint8_t suffix);

  // Closes the message with the suffix and padding bits and permutes.
  void PadAndPermute();
  // Writes output.size() bytes of output from the state XORed into output,
  // permuting between rate-sized pieces; the first piece is the state as
  // PadAndPermute left it.
  void SqueezeXoredInto(std::span<std::uint8_t> output);

 private:
  // The lanes as bytes, in memory order.
  std::uint8_t* StateBytes();

  alignas(32) std::array<std::uint64_t, 25> lanes_{};
  std::uint64_t byte_count_ = 0;
  std::size_t rate_;
  std::size_t position_ = 0;  // bytes of the current block absorbed so far
  std::uint8_t suffix_;
};

// SHA3-224: rate 144 bytes, 28-byte digest.
class VANTREL_EXPORT THash_SHA3_224 : public TKeccakSponge {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA3_224";
  static constexpr std::int32_t kDigestSize = 28;
  static constexpr std::array<std::uint8_t, 28> kSelfTestDigest = {
      0x8A, 0x24, 0x10, 0x8B, 0x15, 0x4A, 0xDA, 0x21, 0xC9, 0xFD, 0x55, 0x74, 0x49, 0x44,
      0x79, 0xBA, 0x5C, 0x7E, 0x7A, 0xB7, 0x6E, 0xF2, 0x64, 0xEA, 0xD0, 0xFC, 0xCE, 0x33,
  };
  // @}
  // Bytes per permutation: the block that HMAC pads its key to.
  static constexpr std::size_t kBlockSize = 144;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA3_224(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA3_224>(); }
};

// SHA3-256: rate 136 bytes, 32-byte digest.
class VANTREL_EXPORT THash_SHA3_256 : public TKeccakSponge {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA3_256";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x41, 0xC0, 0xDB, 0xA2, 0xA9, 0xD6, 0x24, 0x08, 0x49, 0x10, 0x03,
      0x76, 0xA8, 0x23, 0x5E, 0x2C, 0x82, 0xE1, 0xB9, 0x99, 0x8A, 0x99,
      0x9E, 0x21, 0xDB, 0x32, 0xDD, 0x97, 0x49, 0x6D, 0x33, 0x76,
  };
  // @}
  // Bytes per permutation: the block that HMAC pads its key to.
  static constexpr std::size_t kBlockSize = 136;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA3_256(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA3_256>(); }
};

// SHA3-384: rate 104 bytes, 48-byte digest.
class VANTREL_EXPORT THash_SHA3_384 : public TKeccakSponge {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA3_384";
  static constexpr std::int32_t kDigestSize = 48;
  static constexpr std::array<std::uint8_t, 48> kSelfTestDigest = {
      0x99, 0x1C, 0x66, 0x57, 0x55, 0xEB, 0x3A, 0x4B, 0x6B, 0xBD, 0xFB, 0x75,
      0xC7, 0x8A, 0x49, 0x2E, 0x8C, 0x56, 0xA2, 0x2C, 0x5C, 0x4D, 0x7E, 0x42,
      0x9B, 0xFD, 0xBC, 0x32, 0xB9, 0xD4, 0xAD, 0x5A, 0xA0, 0x4A, 0x1F, 0x07,
      0x6E, 0x62, 0xFE, 0xA1, 0x9E, 0xEF, 0x51, 0xAC, 0xD0, 0x65, 0x7C, 0x22,
  };
  // @}
  // Bytes per permutation: the block that HMAC pads its key to.
  static constexpr std::size_t kBlockSize = 104;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA3_384(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA3_384>(); }
};

// SHA3-512: rate 72 bytes, 64-byte digest.
class VANTREL_EXPORT THash_SHA3_512 : public TKeccakSponge {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHA3_512";
  static constexpr std::int32_t kDigestSize = 64;
  static constexpr std::array<std::uint8_t, 64> kSelfTestDigest = {
      0x04, 0xA3, 0x71, 0xE8, 0x4E, 0xCF, 0xB5, 0xB8, 0xB7, 0x7C, 0xB4, 0x86, 0x10,
      0xFC, 0xA8, 0x18, 0x2D, 0xD4, 0x57, 0xCE, 0x6F, 0x32, 0x6A, 0x0F, 0xD3, 0xD7,
      0xEC, 0x2F, 0x1E, 0x91, 0x63, 0x6D, 0xEE, 0x69, 0x1F, 0xBE, 0x0C, 0x98, 0x53,
      0x02, 0xBA, 0x1B, 0x0D, 0x8D, 0xC7, 0x8C, 0x08, 0x63, 0x46, 0xB5, 0x33, 0xB4,
      0x9C, 0x03, 0x0D, 0x99, 0xA2, 0x7D, 0xAF, 0x11, 0x39, 0xD6, 0xE7, 0x5E,
  };
  // @}
  // Bytes per permutation: the block that HMAC pads its key to.
  static constexpr std::size_t kBlockSize = 72;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHA3_512(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHA3_512>(); }
};

// The most output a SHAKE object gives in one digest, in bytes (16 MiB): far
// beyond any key or mask it serves for; the object holds its digest whole.
inline constexpr std::int32_t kShakeMaxDigestSize = 1 << 24;

// The extendable-output part of SHAKE128 and SHAKE256: a digest of any
// length from 1 byte to kShakeMaxDigestSize, set with SetDigestSize at any
// time before Finish, each shorter digest a prefix of a longer one. The
// digest buffer is held apart from the state: Reset fills it with zeros and
// Finish XORs the output into it, so that what a MAC successor XORs into it
// after Reset masks every digest until the next Reset (as with the Sapphire
// hashes); a second Finish without Reset XORs its output over the first.
// HMAC does not key these classes (THmac::Accepts): its tag has one length.
class VANTREL_EXPORT TShake : public TKeccakSponge {
 public:
  // The length SetDigestSize chose, or the class's default.
  std::int32_t DigestSize() const override { return static_cast<std::int32_t>(digest_.size()); }
  // Overwrites the digest with zeros.
  ~TShake() override;

  // Sets the state and the digest buffer to zeros.
  void Reset() override;
  // Pads, then squeezes DigestSize bytes of output, XORed into the digest buffer.
  void Finish() override;
  // DigestSize bytes of output after Finish.
  std::uint8_t* DigestBuffer() override { return digest_.data(); }

 protected:
  // A SHAKE sponge of the given rate whose digest is default_size bytes long.
  TShake(TProtection* successor, std::size_t rate, std::int32_t default_size);
  // Keeps the digest's first bytes; new bytes are zeros.
  void ChangeDigestSize(std::int32_t bytes) override;

 private:
  std::vector<std::uint8_t> digest_;
};

// SHAKE128: rate 168 bytes, 32 bytes of output unless set otherwise.
class VANTREL_EXPORT THash_SHAKE128 : public TShake {
 public:
  // Class name, default digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHAKE128";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x1A, 0x96, 0x18, 0x2B, 0x50, 0xFB, 0x8C, 0x7E, 0x74, 0xE0, 0xA7,
      0x07, 0x78, 0x8F, 0x55, 0xE9, 0x82, 0x09, 0xB8, 0xD9, 0x1F, 0xAD,
      0xE8, 0xF3, 0x2F, 0x8D, 0xD5, 0xCF, 0xF7, 0xBF, 0x21, 0xF5,
  };
  // @}
  // The range of SetDigestSize, and the extendable output.
  // @{
  static constexpr std::int32_t kMinDigestSize = 1;
  static constexpr std::int32_t kMaxDigestSize = kShakeMaxDigestSize;
  static constexpr bool kExtendableOutput = true;
  // @}
  // Bytes per permutation.
  static constexpr std::size_t kBlockSize = 168;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHAKE128(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHAKE128>(); }
};

// SHAKE256: rate 136 bytes, 64 bytes of output unless set otherwise.
class VANTREL_EXPORT THash_SHAKE256 : public TShake {
 public:
  // Class name, default digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_SHAKE256";
  static constexpr std::int32_t kDigestSize = 64;
  static constexpr std::array<std::uint8_t, 64> kSelfTestDigest = {
      0x4D, 0x8C, 0x2D, 0xD2, 0x43, 0x5A, 0x01, 0x28, 0xEE, 0xFB, 0xB8, 0xC3, 0x6F,
      0x6F, 0x87, 0x13, 0x3A, 0x79, 0x11, 0xE1, 0x8D, 0x97, 0x9E, 0xE1, 0xAE, 0x6B,
      0xE5, 0xD4, 0xFD, 0x2E, 0x33, 0x29, 0x40, 0xD8, 0x68, 0x8A, 0x4E, 0x6A, 0x59,
      0xAA, 0x80, 0x60, 0xF1, 0xF9, 0xBC, 0x99, 0x6C, 0x05, 0xAC, 0xA3, 0xC6, 0x96,
      0xA8, 0xB6, 0x62, 0x79, 0xDC, 0x67, 0x2C, 0x74, 0x0B, 0xB2, 0x24, 0xEC,
  };
  // @}
  // The range of SetDigestSize, and the extendable output.
  // @{
  static constexpr std::int32_t kMinDigestSize = 1;
  static constexpr std::int32_t kMaxDigestSize = kShakeMaxDigestSize;
  static constexpr bool kExtendableOutput = true;
  // @}
  // Bytes per permutation.
  static constexpr std::size_t kBlockSize = 136;

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_SHAKE256(TProtection* successor = nullptr);
  const THashClass& ClassType() const override { return HashClassOf<THash_SHAKE256>(); }
};

}  // namespace vantrel
