// Shark: 64-bit blocks, 128-bit keys, six rounds of key addition, S-box and an
// 8 x 8 matrix over GF(2^8) computed through combined 64-bit word tables; the
// round keys come from the cipher itself run in a feedback chain over the key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The Shark cipher.
class VANTREL_EXPORT TCipher_Shark : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Shark";
  // Schedule: laid out as the struct Schedule.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 16, .ScheduleSize = 112};
  // Two records confirmed by scripts/shark_vectors.py (a second computation
  // that also reproduces the published validation set): the all-zero key and
  // block, and the key 00 01 .. 0F on the block FEDCBA9876543210.
  // clang-format off
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,     // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,     // plain
      0x0A, 0x42, 0x16, 0x77, 0x4E, 0xCF, 0x4B, 0x21,     // cipher
      16,
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,     // key
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,     // plain
      0xC5, 0xB2, 0x3F, 0x8C, 0x6B, 0x72, 0xF1, 0x66,     // cipher
  });
  // clang-format on

  // Rounds of key addition, S-box and matrix.
  static constexpr int kRounds = 6;

  // A 64-bit round key held as two 32-bit halves, less significant half
  // first.
  struct KeyWord {
    std::uint32_t low;   // bits 0..31
    std::uint32_t high;  // bits 32..63

    // The round key as one word.
    constexpr std::uint64_t Value() const { return std::uint64_t{high} << 32 | low; }
    // The halves of value.
    static constexpr KeyWord Of(std::uint64_t value) {
      return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    }
  };
  // The round keys of one direction.
  using KeySet = std::array<KeyWord, kRounds + 1>;
  // The schedule: EK0..EK6 for encryption, then DK0..DK6 for decryption.
  struct Schedule {
    KeySet encrypt;  // EK0..EK6
    KeySet decrypt;  // DK0..DK6
  };
  static_assert(sizeof(Schedule) == kContext.ScheduleSize);

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Shark(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 16 bytes is padded with zero bytes; an empty key is
  // the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;

  // The diffusion step of the key schedule: the word's bytes, most
  // significant first, multiplied by the inverse matrix G'.
  static std::uint64_t TransformL(std::uint64_t word);
};

}  // namespace vantrel
