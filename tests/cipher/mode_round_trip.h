// A round trip through every enciphering mode, for the per-family cipher tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "cipher/cipher.h"
#include "cipher_support.h"

namespace vantrel::testing {

// Keys a fresh object of the class with a key of key_size bytes and, in each
// enciphering mode, enciphers three blocks and a partial one, restarts from
// the vector with ResetFeedback and deciphers: the message must come back,
// and the ciphertext must differ from it.
inline void ExpectRoundTripInEveryMode(const TCipherClass& cls, std::size_t key_size) {
  for (const TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
    SCOPED_TRACE(::testing::Message() << "key size " << key_size << ", mode " << int{mode});
    Owned<TCipher> cipher = cls.Create();
    cipher->SetMode(mode);
    cipher->Init(Pattern(key_size, 0x3C));
    const auto size = static_cast<std::int64_t>(3 * cipher->BlockSize() + 5);
    const Bytes message = Pattern(static_cast<std::size_t>(size), 0x11);
    Bytes data = message;
    cipher->EncryptBuffer(data.data(), data.data(), size);
    EXPECT_NE(data, message);
    cipher->ResetFeedback();
    cipher->DecryptBuffer(data.data(), data.data(), size);
    EXPECT_EQ(data, message);
  }
}

}  // namespace vantrel::testing
