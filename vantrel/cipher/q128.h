// Q128: 128-bit blocks and keys, 16 rounds in which each block word in turn
// is combined with an entry of one constant table of 1024 words, selected by
// the low ten bits of the word before it, plus a round-key word.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The Q128 cipher.
class VANTREL_EXPORT TCipher_Q128 : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Q128";
  // Schedule: 16 round keys of four words.
  static constexpr TCipherContext kContext{.BlockSize = 16, .MaxKeySize = 16, .ScheduleSize = 256};
  // Two records of this cipher's own answers over the table of q128_tables.h,
  // confirmed by scripts/q128_vectors.py.
  // clang-format off
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,  // key, plain, cipher
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0xC6, 0xD1, 0x5A, 0x9D, 0x56, 0xD6, 0xC7, 0x0E,
      0x2A, 0x09, 0xE9, 0x20, 0x17, 0x07, 0xE3, 0x8E,
      16,  // key, plain, cipher
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
      0x1A, 0x82, 0xD8, 0x09, 0x32, 0xE3, 0xAC, 0x48,
      0xF8, 0xD1, 0xE1, 0x3B, 0xC4, 0xC4, 0xA8, 0xC1,
  });
  // clang-format on

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Q128(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 16 bytes is padded with zero bytes; an empty key is
  // the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
};

}  // namespace vantrel
