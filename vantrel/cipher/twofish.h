// Twofish: 128-bit blocks, keys of up to 32 bytes (rounded up to 16, 24 or
// 32), 16 rounds over key-dependent S-boxes built in full at keying time.
// The odd round subkeys add half of B instead of the published 2B; the rest
// is the published cipher.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The Twofish structure with this system's own odd subkeys (see
// OddSubkeyRule), so its ciphertexts are its own.
class VANTREL_EXPORT TCipher_Twofish : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Twofish";
  // Schedule: 40 subkeys, then the four key-dependent tables of 256 words.
  static constexpr TCipherContext kContext{.BlockSize = 16, .MaxKeySize = 32, .ScheduleSize = 4256};
  // Other keys are padded with zero bytes to the next of these lengths.
  static constexpr TKeySizeRange kKeySizes[] = {{16, 16}, {24, 24}, {32, 32}};
  // This cipher's own answers, one key of each length class (16, 24 and 32
  // bytes), confirmed by scripts/twofish_vectors.py.
  // clang-format off
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      16,  // key, plain, cipher
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
      0x77, 0xB6, 0xE5, 0x1C, 0x4B, 0x40, 0x71, 0x20,
      0xB5, 0x8D, 0x7A, 0x18, 0x02, 0xEB, 0xDB, 0x28,
      24,  // key, plain, cipher
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
      0xD4, 0x91, 0xDB, 0x16, 0xE7, 0xB1, 0xC3, 0x9E,
      0x86, 0xCB, 0x08, 0x6B, 0x78, 0x9F, 0x54, 0x19,
      0x9D, 0xAE, 0xB1, 0xC4, 0xCB, 0x11, 0xCE, 0xC6,
      0x48, 0x60, 0x27, 0x91, 0x09, 0x6B, 0x2C, 0x04,
      32,  // key, plain, cipher
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
      0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32,
      0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A,
      0x76, 0x1D, 0x8A, 0x14, 0x88, 0xEF, 0x15, 0x52,
      0x0A, 0xA6, 0xD1, 0x4D, 0xF6, 0x80, 0x17, 0x4C,
  });
  // clang-format on

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Twofish(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // Keys of 0 to 16 bytes are padded with zero bytes to 16, 17 to 24 to 24,
  // 25 to 32 to 32; an empty key is the 16-byte zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;

 protected:
  // How the odd subkeys K1, K3, ..., K39 are made from A and B: this cipher
  // adds B shifted right by one; the published cipher adds 2B. Only tests
  // select the published rule, to check everything else against the
  // published vectors.
  enum class OddSubkeyRule { kHalfB, kPublishedTwiceB };
  // Init with the odd subkeys made by rule; Init itself uses kHalfB.
  void InitWithRule(std::span<const std::uint8_t> key, const std::uint8_t* ivector,
                    OddSubkeyRule rule);
};

}  // namespace vantrel
