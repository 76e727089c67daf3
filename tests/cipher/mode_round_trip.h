// A message enciphered and deciphered in every chaining mode under every key
// length of a cipher class.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "cipher/cipher.h"
#include "cipher_support.h"

namespace vantrel::testing {

// For every key length 0..MaxKeySize and every mode: messages of one byte, a
// block less one and three blocks and a few bytes come back after
// DecryptBuffer (the enciphering modes change them; the MAC modes leave them
// as they are and reach the same register in both directions).
inline void ExpectRoundTripInEveryModeAndKeyLength(const TCipherClass& cls) {
  const std::int32_t block = cls.Context().BlockSize;
  const std::int32_t max_key = cls.MaxKeySize();
  Owned<TCipher> cipher = cls.Create();
  for (std::int32_t key_size = 0; key_size <= max_key; ++key_size) {
    cipher->Init(Pattern(static_cast<std::size_t>(key_size), 0x3C));
    for (const TCipherMode mode :
         {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
      const bool mac = mode >= cmCTSMAC;
      cipher->SetMode(mode);
      for (const std::int32_t size : {1, block - 1, 3 * block + 5}) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << key_size << " mode " << int{mode} << " size " << size);
        const Bytes plain = Pattern(static_cast<std::size_t>(size), 0x81);
        Bytes data = plain;
        cipher->ResetFeedback();
        cipher->EncryptBuffer(data.data(), data.data(), size);
        const Bytes register_after_encrypt = ToBytes(cipher->Feedback());
        if (mac) {
          EXPECT_EQ(data, plain);
        } else if (size > 1) {  // a single byte may keep its value by chance
          EXPECT_NE(data, plain);
        }
        cipher->ResetFeedback();
        cipher->DecryptBuffer(data.data(), data.data(), size);
        EXPECT_EQ(data, plain);
        if (mac) {
          EXPECT_EQ(ToBytes(cipher->Feedback()), register_after_encrypt);
        }
      }
    }
  }
}

}  // namespace vantrel::testing
