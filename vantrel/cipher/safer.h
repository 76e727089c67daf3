// The SAFER family: 64-bit blocks handled byte by byte, rounds of
// exponent/logarithm substitution and pseudo-Hadamard mixing. One block
// encryption, one block decryption and one key schedule serve the seven
// classes; they differ only in the longest key and the variant they request.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The key schedule in force. K-40 and SK-40 expand a key of at most 5 bytes
// to 9 bytes first; the strengthened (SK) variants pick the round-key bytes
// by a rotating index.
enum class TSaferVariant : std::uint8_t {
  kNone = 0,  // before the first Init
  kK40 = 1,
  kK64 = 2,
  kK128 = 3,
  kSK40 = 5,
  kSK64 = 6,
  kSK128 = 7,
};

// The whole algorithm. Keyed directly it uses a strengthened variant chosen by
// the key length: 0 to 5 bytes SK-40, 6 to 8 bytes SK-64, 9 to 16 bytes SK-128.
class VANTREL_EXPORT TCipher_SAFER : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER";
  // Schedule: EXP table, LOG table, then the round keys (see safer.cpp).
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 16, .ScheduleSize = 768};
  // Each variant's key length: a shorter key is padded with zero bytes to
  // the next of them.
  static constexpr TKeySizeRange kKeySizes[] = {{5, 5}, {8, 8}, {16, 16}};
  // SK-128 with 10 rounds, a published reference record; SK-40 with 5 rounds
  // from a 3-byte key (scripts/safer_vectors.py).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,        //
      0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,        // plain
      0x9E, 0xAA, 0x4D, 0xF1, 0xE0, 0xEF, 0xF4, 0x45,        // cipher
      3,    0x0A, 0x0B, 0x0C,                                // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // plain
      0x78, 0x5F, 0xFA, 0xCD, 0xBF, 0x36, 0x27, 0xA9,        // cipher
  });

  // The range of rounds that Init keeps (see rounds_).
  // @{
  static constexpr std::int32_t kMinRounds = 4;
  static constexpr std::int32_t kMaxRounds = 13;
  // @}

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // Every key length from 0 to MaxKeySize is accepted; an empty key keys with
  // zero bytes. The number of rounds is fixed by the first Init of the object
  // and kept by every later one, even when the variant changes.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  // The register stays in registers from block to block.
  void EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                      FeedbackRule rule) override;

  // The number of rounds in force; 0 before the first Init.
  std::int32_t Rounds() const { return rounds_; }
  // The variant of the last Init; kNone before the first.
  TSaferVariant Variant() const { return variant_; }

 protected:
  // For the classes with a shorter longest key.
  TCipher_SAFER(const TCipherContext& context, TProtection* successor);

  // The variant that Init builds for a key of key_size bytes (after clamping).
  virtual TSaferVariant RequestedVariant(std::size_t key_size) const;

  // Kept by Init when between kMinRounds and kMaxRounds; otherwise Init sets
  // the variant's default. WipeKey leaves it as it is.
  std::int32_t rounds_ = 0;

 private:
  TSaferVariant variant_ = TSaferVariant::kNone;
};

// SAFER K-40: keys of up to 5 bytes, the original key schedule.
class VANTREL_EXPORT TCipher_SAFER_K40 : public TCipher_SAFER {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_K40";
  // The schedule of TCipher_SAFER, for keys of up to 5 bytes.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 5, .ScheduleSize = 768};
  // One variant, one key length (the family's runs are not this class's).
  static constexpr TKeySizeRange kKeySizes[] = {{5, 5}};
  // Confirmed by scripts/safer_vectors.py and by an independent library.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      5,    0x01, 0x02, 0x03, 0x04, 0x05,              // key
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // plain
      0xDB, 0x41, 0x1A, 0x0B, 0x9A, 0x3D, 0x90, 0x0B,  // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_K40(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

// SAFER SK-40: keys of up to 5 bytes, the strengthened key schedule.
class VANTREL_EXPORT TCipher_SAFER_SK40 : public TCipher_SAFER_K40 {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_SK40";
  // Confirmed by scripts/safer_vectors.py.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      5,    0x01, 0x02, 0x03, 0x04, 0x05,              // key
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // plain
      0xBE, 0x11, 0x0A, 0x47, 0x0D, 0xFD, 0x68, 0xF5,  // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_SK40(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

// SAFER K-64: keys of up to 8 bytes, the original key schedule.
class VANTREL_EXPORT TCipher_SAFER_K64 : public TCipher_SAFER {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_K64";
  // The schedule of TCipher_SAFER, for keys of up to 8 bytes.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 8, .ScheduleSize = 768};
  // One variant, one key length (the family's runs are not this class's).
  static constexpr TKeySizeRange kKeySizes[] = {{8, 8}};
  // A published SAFER K-64 reference record.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      8,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // key
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,        // plain
      0x7D, 0x28, 0x03, 0x86, 0x33, 0xB9, 0x2E, 0xB4,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_K64(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

// SAFER SK-64: keys of up to 8 bytes, the strengthened key schedule.
class VANTREL_EXPORT TCipher_SAFER_SK64 : public TCipher_SAFER_K64 {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_SK64";
  // A published SAFER SK-64 reference record (6 rounds).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      8,    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // key
      0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,        // plain
      0x54, 0xE7, 0x2B, 0xA2, 0xD7, 0x44, 0xC5, 0x66,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_SK64(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

// SAFER K-128: keys of up to 16 bytes, the original key schedule.
class VANTREL_EXPORT TCipher_SAFER_K128 : public TCipher_SAFER {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_K128";
  // The schedule of TCipher_SAFER, for keys of up to 16 bytes.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 16, .ScheduleSize = 768};
  // A key of 8 bytes keys both halves alike, as a 64-bit key of the family
  // does; a shorter key is padded with zero bytes to 8, a longer one to 16.
  static constexpr TKeySizeRange kKeySizes[] = {{8, 8}, {16, 16}};
  // 10 rounds; confirmed by scripts/safer_vectors.py and by an independent
  // library (the published K-128 records use 12 rounds).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // key
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,        //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // plain
      0x38, 0xD1, 0xF1, 0x6C, 0x56, 0x00, 0x9A, 0x45,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_K128(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

// SAFER SK-128: keys of up to 16 bytes, the strengthened key schedule.
class VANTREL_EXPORT TCipher_SAFER_SK128 : public TCipher_SAFER_K128 {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_SAFER_SK128";
  // A published SAFER SK-128 reference record (10 rounds).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
      0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,        // plain
      0x41, 0x24, 0x6B, 0x65, 0xF1, 0xDC, 0x6A, 0xFA,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_SAFER_SK128(TProtection* successor = nullptr);
  const TCipherClass& ClassType() const override;

 protected:
  TSaferVariant RequestedVariant(std::size_t key_size) const override;
};

}  // namespace vantrel
