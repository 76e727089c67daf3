/*
 * Checks the IDEA cipher in four ways: its multiplication against a direct modulo-65537 reference,
 * with 0 standing for 65536; its multiplicative inverse over all 65536 words; the empty key, whose
 * subkeys are all zero; and single blocks under every key length from 0 to 16 bytes. Each key
 * length is checked both as a round trip and against Crypto++ in each direction, with short keys
 * zero-padded to 16 bytes for the oracle.
 */
#include "vantrel/cipher/idea.h"

#include <cryptopp/idea.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cipher_support.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

constexpr std::size_t kBlock = 8;
// 52 sixteen-bit encryption subkeys make 104 bytes, so only this prefix of the schedule is checked
// for zeros.
constexpr std::size_t kSubkeyBytes = 2 * 52;  // the encryption subkeys start the schedule

Owned<TCipher> KeyedIdea(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_IDEA>().Create();
  cipher->Init(key);
  return cipher;
}

// 0 stands for 65536 on both sides of the multiplication and in the result.
std::uint16_t ReferenceMultiply(std::uint32_t a, std::uint32_t b) {
  // A 64-bit product is needed because 65536 * 65536 is 2^32, which does not fit in 32 bits.
  const std::uint64_t x = a == 0 ? 65536 : a;
  const std::uint64_t y = b == 0 ? 65536 : b;
  // Example: a = 0, b = 2 gives 65536 * 2 = 131072, and 131072 - 65537 = 65535, the value the test
  // expects for Multiply(0, 2).
  return static_cast<std::uint16_t>(x * y % 65537);  // 65536 becomes 0
}

TEST(Idea, MultiplyIsModulo65537WithZeroFor65536) {
  const std::uint16_t kEdges[] = {0, 1, 2, 3, 255, 256, 257, 32767, 32768, 32769, 65534, 65535};
  for (const std::uint16_t a : kEdges) {
    // b is a 32-bit counter because a 16-bit counter would wrap to 0 and never reach the end value
    // 65536.
    for (std::uint32_t b = 0; b < 65536; ++b) {
      ASSERT_EQ(idea::Multiply(a, static_cast<std::uint16_t>(b)), ReferenceMultiply(a, b))
          << a << " * " << b;
    }
  }
  EXPECT_EQ(idea::Multiply(0, 0), 1);  // 65536 * 65536 = (-1)(-1) = 1
  EXPECT_EQ(idea::Multiply(0, 1), 0);  // 65536 * 1 = 65536
  EXPECT_EQ(idea::Multiply(0, 2), 65535);
}

TEST(Idea, InverseUndoesMultiplyForEveryWord) {
  // 0 stands for 65536, which is -1 modulo 65537, so it is its own inverse, as Multiply(0, 0) == 1
  // shows.
  EXPECT_EQ(idea::MultiplicativeInverse(0), 0);
  EXPECT_EQ(idea::MultiplicativeInverse(1), 1);
  EXPECT_EQ(idea::MultiplicativeInverse(65535), 32768);  // -2 * 32768 = -65536 = 1 modulo 65537
  for (std::uint32_t x = 0; x < 65536; ++x) {
    const auto word = static_cast<std::uint16_t>(x);
    ASSERT_EQ(idea::Multiply(word, idea::MultiplicativeInverse(word)), 1) << x;
  }
}

// The empty key is the all-zero key: every encryption subkey is 0, which the
// multiplication takes as 65536, and decryption still undoes encryption.
TEST(Idea, EmptyKeyGivesZeroSubkeysThatStillDecrypt) {
  Owned<TCipher> cipher = KeyedIdea({});
  const auto schedule = cipher->Schedule();
  EXPECT_TRUE(std::all_of(schedule.begin(), schedule.begin() + kSubkeyBytes,
                          [](auto b) { return b == 0; }));
  // The empty key is compared with Crypto++ keyed with 16 zero bytes.
  CryptoPP::IDEA::Encryption oracle(Bytes(16, 0).data(), 16);
  for (const Bytes& plain : {Bytes(8, 0), Bytes(8, 0xFF), Hex("0000000100020003")}) {
    Bytes block = plain;
    cipher->EncryptBlock(block.data());
    Bytes expected(kBlock);
    oracle.ProcessBlock(plain.data(), expected.data());
    EXPECT_EQ(block, expected);
    cipher->DecryptBlock(block.data());
    EXPECT_EQ(block, plain);
  }
}

TEST(Idea, DecryptUndoesEncryptForEveryKeyLength) {
  for (std::size_t size = 0; size <= 16; ++size) {
    SCOPED_TRACE(size);
    // The pattern seed changes with the size, so each key length gets different key bytes.
    Owned<TCipher> cipher = KeyedIdea(Pattern(size, static_cast<std::uint8_t>(size * 3)));
    ASSERT_TRUE(cipher->HasState(kStateInitialized));
    for (const Bytes& plain :
         {Bytes(8, 0), Bytes(8, 0xFF), Pattern(8, 0x31), Hex("0001000100000000")}) {
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_NE(block, plain);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

// Crypto++ as an independent oracle, both directions; keys shorter than 16
// bytes are given to it in their zero-padded form.
TEST(Idea, AgreesWithCryptoppForEveryKeyLength) {
  for (std::size_t size = 0; size <= 16; ++size) {
    SCOPED_TRACE(size);
    const Bytes key = Pattern(size, static_cast<std::uint8_t>(0xC1 ^ size));
    Bytes oracle_key = key;
    oracle_key.resize(16, 0);
    CryptoPP::IDEA::Encryption oracle_encrypt(oracle_key.data(), oracle_key.size());
    CryptoPP::IDEA::Decryption oracle_decrypt(oracle_key.data(), oracle_key.size());
    Owned<TCipher> cipher = KeyedIdea(key);
    for (std::uint8_t seed : {0x00, 0x47, 0xB2, 0xFE}) {
      const Bytes plain = Pattern(kBlock, seed);
      Bytes expected(kBlock);
      oracle_encrypt.ProcessBlock(plain.data(), expected.data());
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_EQ(block, expected);

      // Deciphering a block that was never enciphered here.
      Bytes oracle_plain(kBlock);
      // The plain block goes straight into decryption, so the decryption subkeys are checked on
      // their own and not only as the inverse of this cipher's encryption.
      oracle_decrypt.ProcessBlock(plain.data(), oracle_plain.data());
      block = plain;
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, oracle_plain);
    }
  }
}

}  // namespace
}  // namespace vantrel
