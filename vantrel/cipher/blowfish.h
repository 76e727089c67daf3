// Blowfish: 64-bit blocks, keys of 1 to 56 bytes, 16 Feistel rounds over four
// key-dependent S-boxes and an 18-word P-array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The Blowfish cipher; the default cipher class.
class VANTREL_EXPORT TCipher_Blowfish : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Blowfish";
  // Schedule: S0, S1, S2, S3 (256 words each), then P[0..17], as native words.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 56, .ScheduleSize = 4168};
  // Every key of 1 to 56 bytes cycles over the P-array as it is.
  static constexpr TKeySizeRange kKeySizes[] = {{1, 56}};
  // Two published reference records: the all-zero key and block, and the
  // one-byte key F0 on the block FEDCBA9876543210.
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      8,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // key
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // plain
      0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78,        // cipher
      1,    0xF0,                                            // key
      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,        // plain
      0xF9, 0xAD, 0x59, 0x7C, 0x49, 0xDB, 0x00, 0x5E,        // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Blowfish(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // An empty key (after clamping) keys the cipher as a key of zero bytes
  // would: nothing is mixed into the P-array.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Four blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                      FeedbackRule rule) override;
};

}  // namespace vantrel
