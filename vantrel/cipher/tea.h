// Two small Feistel ciphers on a 64-bit block with a 128-bit key, built on
// the constant 9E3779B9: TCipher_TEA and its extension TCipher_TEAN. They
// follow the structure of the published TEA and its extension but combine
// the round terms in their own way and run 16 cycles, so their ciphertexts
// are their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The smaller of the two: the TEA structure with this system's own round.
class VANTREL_EXPORT TCipher_TEA : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_TEA";
  // Schedule: the zero-padded key as four words k0..k3, then 16 bytes that
  // stay zero.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 16, .ScheduleSize = 32};
  // Confirmed by scripts/tea_vectors.py, written from the round description.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,  // key
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,        //
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,        // plain
      0x85, 0xB0, 0x02, 0xB2, 0x4B, 0x4A, 0xA2, 0x32,        // cipher
      1,    0x80,                                            // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,        // plain
      0x99, 0xC5, 0x5F, 0x06, 0xA4, 0x61, 0x07, 0x2C,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_TEA(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 16 bytes is padded with zero bytes; an empty key is
  // the all-zero key. Brings Rounds into 16..32, which makes it 16.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Eight blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;

  // Cycles per block; each cycle updates both halves once. 0 until the first
  // Init; WipeKey leaves it.
  std::int32_t Rounds() const { return rounds_; }

 private:
  std::int32_t rounds_ = 0;
};

// Shares the key schedule and the sizes of TCipher_TEA, with other round
// terms and a key word chosen by the running sum.
class VANTREL_EXPORT TCipher_TEAN : public TCipher_TEA {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_TEAN";
  // Confirmed by scripts/tea_vectors.py, written from the round description.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,  // key
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,        //
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,        // plain
      0xCF, 0xB0, 0xB4, 0x98, 0x51, 0xAB, 0x14, 0x8A,        // cipher
      1,    0x80,                                            // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,        // plain
      0x81, 0xF4, 0x10, 0xC8, 0x1D, 0x47, 0xC0, 0x97,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_TEAN(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Eight blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
};

}  // namespace vantrel
