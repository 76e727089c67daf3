// IDEA: 64-bit blocks of four big-endian 16-bit words, a 128-bit key, eight
// rounds of multiplication modulo 65537, addition modulo 65536 and xor, then
// an output transformation.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The IDEA cipher.
class VANTREL_EXPORT TCipher_IDEA : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_IDEA";
  // Schedule: 52 encryption subkeys, then 52 decryption subkeys, as native
  // 16-bit words.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 16, .ScheduleSize = 208};
  // The published IDEA test vector.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04,  // key
      0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08,        //
      0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,        // plain
      0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_IDEA(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 16 bytes is padded with zero bytes at its end; an empty
  // key is the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Four blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
};

namespace idea {

// Multiplication modulo 65537 in which the word 0 stands for 65536.
VANTREL_EXPORT std::uint16_t Multiply(std::uint16_t a, std::uint16_t b);
// The inverse under Multiply; 0 and 1 are their own inverses.
VANTREL_EXPORT std::uint16_t MultiplicativeInverse(std::uint16_t x);

}  // namespace idea

}  // namespace vantrel
