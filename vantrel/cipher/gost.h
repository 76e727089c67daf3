// GOST 28147-89 in simple-substitution form: 64-bit blocks, a 256-bit key
// used directly as eight round-key words, 32 rounds over one fixed set of
// eight 4-bit S-boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The GOST cipher with the fixed S-box set described above.
class VANTREL_EXPORT TCipher_Gost : public TCipher {
 public:
  // The registered class name; CipherClassOf reads it with kContext and kSelfTestVector.
  static constexpr std::string_view kClassName = "TCipher_Gost";
  // Schedule: the zero-padded key as eight words K0..K7.
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 32, .ScheduleSize = 32};
  // The first record of the published validation set for this S-box set
  // (key, block and result as bytes in the order listed there).
  static constexpr auto kSelfTestVector = std::to_array<std::uint8_t>({
      32,   0xBE, 0x5E, 0xC2, 0x00, 0x6C, 0xFF, 0x9D, 0xCF, 0x52, 0x35, 0x49,  // key
      0x59, 0xF1, 0xFF, 0x0C, 0xBF, 0xE9, 0x50, 0x61, 0xB5, 0xA6, 0x48, 0xC1,  //
      0x03, 0x87, 0x06, 0x9C, 0x25, 0x99, 0x7C, 0x06, 0x72,                    //
      0x0D, 0xF8, 0x28, 0x02, 0xB7, 0x41, 0xA2, 0x92,                          // plain
      0x07, 0xF9, 0x02, 0x7D, 0xF7, 0xF7, 0xDF, 0x89,                          // cipher
  });

  // An unkeyed object with the given successor (may be null); Init or InitKey keys it.
  explicit TCipher_Gost(TProtection* successor = nullptr);

  const TCipherClass& ClassType() const override;

  // A key shorter than 32 bytes is padded with zero bytes; an empty key is
  // the all-zero key.
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
  // Four blocks at a time, interleaved, then the rest one by one.
  void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) override;
  void EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                      FeedbackRule rule) override;
};

namespace gost {
// The round function: each 4-bit group of x through its S-box (the least
// significant group through S1), the result rotated left by 11 bits.
VANTREL_EXPORT std::uint32_t RoundFunction(std::uint32_t x);
}  // namespace gost

}  // namespace vantrel
