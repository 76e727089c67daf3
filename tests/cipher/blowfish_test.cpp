/*
 * Tests the Blowfish cipher through its class registry: how keys of various sizes map to the key
 * schedule and vector, that block decryption undoes block encryption, and one fixed plaintext
 * through MD5 key hashing, cmCTS mode and Base64 text. Each test builds its own cipher, so no
 * state is shared between tests.
 */
#include "vantrel/cipher/blowfish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher_support.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

// Keys the cipher with the raw bytes directly, leaving mode and hash class at their defaults.
Owned<TCipher> KeyedBlowfish(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Blowfish>().Create();
  cipher->Init(key);
  return cipher;
}

TEST(Blowfish, KeyWrittenTwiceGivesTheSameSchedule) {
  // The largest size doubled is 56 bytes, so every doubled key stays within the 56-byte limit
  // tested below.
  for (const std::size_t size : {1u, 5u, 7u, 13u, 28u}) {
    SCOPED_TRACE(size);
    const Bytes key = Pattern(size, 0x31);
    Bytes twice = key;
    twice.insert(twice.end(), key.begin(), key.end());
    Owned<TCipher> once_cipher = KeyedBlowfish(key);
    Owned<TCipher> twice_cipher = KeyedBlowfish(twice);
    // Blowfish cycles the key bytes over the subkeys, so a key repeated twice feeds the same byte
    // stream.
    EXPECT_EQ(ToBytes(once_cipher->Schedule()), ToBytes(twice_cipher->Schedule()));
    EXPECT_EQ(ToBytes(once_cipher->Vector()), ToBytes(twice_cipher->Vector()));
  }
}

TEST(Blowfish, KeysBeyond56BytesAreCutTo56) {
  const Bytes first56 = Pattern(56, 0x5A);
  Owned<TCipher> reference = KeyedBlowfish(first56);
  for (const std::size_t size : {57u, 64u, 200u}) {
    SCOPED_TRACE(size);
    Bytes key = Pattern(size, 0x5A);
    Owned<TCipher> cipher = KeyedBlowfish(key);
    EXPECT_EQ(ToBytes(cipher->Schedule()), ToBytes(reference->Schedule()));
  }
  // A 55-byte prefix must still differ, so the cut falls exactly at 56 bytes.
  Owned<TCipher> shorter = KeyedBlowfish(Bytes(first56.begin(), first56.end() - 1));
  EXPECT_NE(ToBytes(shorter->Schedule()), ToBytes(reference->Schedule()));
}

TEST(Blowfish, EmptyKeyActsAsAKeyOfZeroBytes) {
  // Even with no key bytes the cipher must reach the initialized state.
  Owned<TCipher> empty = KeyedBlowfish({});
  Owned<TCipher> zeros = KeyedBlowfish(Bytes(8, 0));
  EXPECT_TRUE(empty->HasState(kStateInitialized));
  EXPECT_EQ(ToBytes(empty->Schedule()), ToBytes(zeros->Schedule()));
}

TEST(Blowfish, DecryptBlockUndoesEncryptBlock) {
  for (const std::size_t key_size : {1u, 16u, 56u}) {
    Owned<TCipher> cipher = KeyedBlowfish(Pattern(key_size, 0x11));
    for (std::uint8_t seed = 0; seed < 32; ++seed) {
      const Bytes plain = Pattern(8, seed);
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      // Checks that encryption changed each block, so the round trip below proves something.
      EXPECT_NE(block, plain);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

// The window's path: the key text hashed with MD5, Blowfish, cmCTS, Base64.
// The expected ciphertext comes from scripts/cipher_vectors.py.
TEST(Blowfish, WindowPathGivesTheKnownCiphertext) {
  const std::string plain = "Hello, World! 123";
  const Bytes expected = Hex("572EA61EE56F7A1303410161C2056FEF2A");

  Owned<TCipher> cipher = CipherClassOf<TCipher_Blowfish>().Create();
  cipher->SetMode(cmCTS);
  cipher->SetHashClass(&HashClassOf<THash_MD5>());
  cipher->InitKey("TopAsh");

  const std::string text = cipher->ProcessString(plain, actEncode, sfBase64);
  // The 17-byte plaintext gives 17 ciphertext bytes under cmCTS, which Base64 renders as 24
  // characters ending in one '='.
  EXPECT_EQ(text, "Vy6mHuVvehMDQQFhwgVv7yo=");
  EXPECT_EQ(cipher->ProcessString(text, actDecode, sfBase64), plain);

  Bytes raw = ToBytes(plain);
  // In-place buffer encryption must give the same bytes the Base64 text decodes to, so the earlier
  // calls leave no chaining state behind.
  cipher->EncryptBuffer(raw.data(), raw.data(), static_cast<std::int64_t>(raw.size()));
  EXPECT_EQ(raw, expected);
}

}  // namespace
}  // namespace vantrel
