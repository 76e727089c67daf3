// Square: 128-bit blocks seen as 4 x 4 bytes, 128-bit keys, eight rounds of
// the row mixing theta, the S-box gamma, the transposition pi and the round-key
// addition sigma, computed through combined word tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The Square cipher.
class VANTREL_EXPORT TCipher_Square : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Square";
  // Schedule: laid out as the struct Schedule.
  static constexpr TCipherContext kContext{.BlockSize = 16, .MaxKeySize = 16, .ScheduleSize = 288};
  // Two published records: the all-zero key and block, and the key and block
  // 00 01 .. 0F.
  // clang-format off
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,     // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,     // plain
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x3C, 0x00, 0x42, 0x8F, 0x8A, 0xBB, 0xC0, 0xB8,     // cipher
      0x4F, 0x05, 0x7C, 0xC1, 0x9C, 0x26, 0xF8, 0xCF,
      16,
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,     // key
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,     // plain
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x7C, 0x34, 0x91, 0xD9, 0x49, 0x94, 0xE7, 0x0F,     // cipher
      0x0E, 0xC2, 0xE7, 0xA5, 0xCC, 0xB5, 0xA1, 0x4F,
  });
  // clang-format on

  // A round key: the four rows of the state, each a little-endian word with
  // column 0 in its least significant byte.
  using RoundKey = std::array<std::uint32_t, 4>;
  // The schedule: E0..E7 = theta(k0)..theta(k7) and E8 = k8 for encryption;
  // D0..D7 = k8, k7, .., k1 and D8 = theta(k0) for decryption, where k0 is
  // the key and k1..k8 its evolutions.
  struct Schedule {
    std::array<RoundKey, 9> encrypt;  // E0..E8
    std::array<RoundKey, 9> decrypt;  // D0..D8
  };
  static_assert(sizeof(Schedule) == kContext.ScheduleSize);

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Square(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 16 bytes is padded with zero bytes; an empty key is
  // the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
};

}  // namespace vantrel
