// The checksums: two rotate-and-XOR sums (XOR-16, XOR-32) and three
// table-driven cyclic redundancy checks (CRC-32, the CCITT CRC-16 in its
// augmented-message form, and CRC-16/ARC). Each keeps one 16- or 32-bit value
// that is also its digest, stored least significant byte first.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The digest buffer is the check value as it lies in memory.
static_assert(std::endian::native == std::endian::little,
              "the checksum digest buffer assumes a little-endian host");

// The common base of the checksum classes. It adds nothing to THash and has
// no class object of its own: only its derived classes are created.
class VANTREL_EXPORT TChecksum : public THash {
 public:
  using THash::THash;
};

// Per byte: rotate the 16-bit value left by 5 bits, XOR the byte into its low
// 8 bits. Starts from 0.
class VANTREL_EXPORT THash_XOR16 : public TChecksum {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_XOR16";
  static constexpr std::int32_t kDigestSize = 2;
  static constexpr std::array<std::uint8_t, 2> kSelfTestDigest = {0x5F, 0x51};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_XOR16(TProtection* successor = nullptr) : TChecksum(successor) {}
  ~THash_XOR16() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_XOR16>(); }

  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  std::uint8_t* DigestBuffer() override { return reinterpret_cast<std::uint8_t*>(&check_value_); }

 protected:
  // The running check value; also the digest.
  std::uint16_t check_value_ = 0;
};

// Per call: an odd first byte is XORed in alone; then per byte pair (first
// byte low): rotate the 32-bit value left by 5 bits and XOR the pair into its
// low 16 bits. The pairing restarts at every Absorb. Starts from 0.
class VANTREL_EXPORT THash_XOR32 : public TChecksum {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_XOR32";
  static constexpr std::int32_t kDigestSize = 4;
  static constexpr std::array<std::uint8_t, 4> kSelfTestDigest = {0x44, 0xE3, 0xB9, 0xF4};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_XOR32(TProtection* successor = nullptr) : TChecksum(successor) {}
  ~THash_XOR32() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_XOR32>(); }

  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  std::uint8_t* DigestBuffer() override { return reinterpret_cast<std::uint8_t*>(&check_value_); }

 protected:
  // The running check value; also the digest.
  std::uint32_t check_value_ = 0;
};

// The common CRC-32 (IEEE 802.3, reflected polynomial EDB88320): starts from
// FFFFFFFF, Finish complements the value. A later Absorb without Reset
// continues from the complemented value.
class VANTREL_EXPORT THash_CRC32 : public THash_XOR32 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_CRC32";
  static constexpr std::int32_t kDigestSize = 4;
  static constexpr std::array<std::uint8_t, 4> kSelfTestDigest = {0x5F, 0x3F, 0x1A, 0x17};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_CRC32(TProtection* successor = nullptr) : THash_XOR32(successor) {}

  const THashClass& ClassType() const override { return HashClassOf<THash_CRC32>(); }

  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  void Finish() override;
};

// The CCITT polynomial 1021 in the augmented-message form, non-reflected,
// from FFFF, without the two zero bytes of augmentation and without a final
// XOR ("123456789" gives A69D).
class VANTREL_EXPORT THash_CRC16_CCITT : public THash_XOR16 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_CRC16_CCITT";
  static constexpr std::int32_t kDigestSize = 2;
  static constexpr std::array<std::uint8_t, 2> kSelfTestDigest = {0x2C, 0x39};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_CRC16_CCITT(TProtection* successor = nullptr) : THash_XOR16(successor) {}

  const THashClass& ClassType() const override { return HashClassOf<THash_CRC16_CCITT>(); }

  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
};

// CRC-16/ARC: reflected polynomial A001, from 0, no final XOR. The class name
// is spelled with a lower-case "h"; it is the registered name.
class VANTREL_EXPORT Thash_CRC16_Standard : public THash_XOR16 {
 public:
  // Class name, digest size in bytes and known-answer digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "Thash_CRC16_Standard";
  static constexpr std::int32_t kDigestSize = 2;
  static constexpr std::array<std::uint8_t, 2> kSelfTestDigest = {0x26, 0x7D};
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit Thash_CRC16_Standard(TProtection* successor = nullptr) : THash_XOR16(successor) {}

  const THashClass& ClassType() const override { return HashClassOf<Thash_CRC16_Standard>(); }

  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
};

}  // namespace vantrel
