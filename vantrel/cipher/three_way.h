// 3-Way: 96-bit blocks, a 96-bit key, 11 rounds plus an output
// transformation, all on three 32-bit words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The 3-Way cipher.
class VANTREL_EXPORT TCipher_3Way : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_3Way";
  // Schedule: encryption key, its 12 round constants, decryption key, its 12
  // round constants, as native words.
  static constexpr TCipherContext kContext{.BlockSize = 12, .MaxKeySize = 12, .ScheduleSize = 120};
  // The first and last records of the published reference vectors, each
  // word little-endian in the order a0, a1, a2 (the reference lists them as
  // a2 a1 a0).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      12,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // key
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // plain
      0x6E, 0xC7, 0x59, 0x40, 0xC4, 0x9D, 0xAE, 0x83, 0xF7, 0xEC, 0x21, 0xAD,        // cipher
      12,   0x5E, 0x5B, 0xF0, 0xD2, 0x38, 0x41, 0x14, 0xD6, 0xCD, 0x20, 0xB9, 0xCA,  // key
      0x6E, 0xC7, 0x59, 0x40, 0xC4, 0x9D, 0xAE, 0x83, 0xF7, 0xEC, 0x21, 0xAD,        // plain
      0x71, 0xA8, 0x8E, 0x47, 0x7C, 0xF1, 0x13, 0x6B, 0xED, 0x55, 0xB1, 0x15,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_3Way(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 12 bytes is padded with zero bytes; an empty key is
  // the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Two blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
};

}  // namespace vantrel
