// 3-Way: Crypto++'s 3-Way serves as an independent oracle. It reads the
// block words a0, a1, a2 big-endian where this library reads them
// little-endian, so its bytes are compared with each 4-byte word reversed.
#include "vantrel/cipher/three_way.h"

#include <cryptopp/3way.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "cipher_support.h"
#include "vantrel/cipher/cipher.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::RandomBytes;
using testing::ToBytes;
using testing::ToString;

constexpr std::size_t kBlock = 12;
constexpr std::size_t kMaxKey = 12;

Owned<TCipher> Keyed3Way(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_3Way>().Create();
  cipher->Init(key);
  return cipher;
}

// Reverses the bytes of each 32-bit word: the same words in the other order.
Bytes SwapWords(Bytes bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

// The oracle's block functions in this library's byte order.
class Oracle {
 public:
  explicit Oracle(const Bytes& key) {
    Bytes padded = key;
    padded.resize(kMaxKey, 0);
    const Bytes words = SwapWords(padded);
    encrypt_.SetKey(words.data(), words.size());
    decrypt_.SetKey(words.data(), words.size());
  }
  Bytes Encrypt(const Bytes& block) { return Process(encrypt_, block); }
  Bytes Decrypt(const Bytes& block) { return Process(decrypt_, block); }

 private:
  static Bytes Process(CryptoPP::BlockTransformation& transform, const Bytes& block) {
    const Bytes in = SwapWords(block);
    Bytes out(kBlock);
    transform.ProcessBlock(in.data(), out.data());
    return SwapWords(out);
  }
  CryptoPP::ThreeWay::Encryption encrypt_;
  CryptoPP::ThreeWay::Decryption decrypt_;
};

Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

TEST(ThreeWay, AgreesWithTheOracleForEveryKeyLength) {
  std::mt19937 random(0x0B0B);
  for (std::size_t size = 0; size <= kMaxKey; ++size) {
    SCOPED_TRACE(size);
    const Bytes key = RandomBytes(random, size);
    Owned<TCipher> cipher = Keyed3Way(key);
    Oracle oracle(key);
    for (int n = 0; n < 4; ++n) {
      const Bytes plain = RandomBytes(random, kBlock);
      const Bytes expected = oracle.Encrypt(plain);
      ASSERT_EQ(oracle.Decrypt(expected), plain);
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_EQ(block, expected);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

// Schedule words 3-14 and 18-29: the constants of both directions.
TEST(ThreeWay, RoundConstantsStartAt0B0BAndB1B1) {
  Owned<TCipher> cipher = Keyed3Way(Pattern(12));
  const Bytes schedule = ToBytes(cipher->Schedule());
  const auto word = [&](std::size_t i) {
    std::uint32_t value;
    std::copy_n(schedule.begin() + static_cast<std::ptrdiff_t>(4 * i), 4,
                reinterpret_cast<std::uint8_t*>(&value));
    return value;
  };
  const std::uint32_t encrypt[12] = {0x0B0B, 0x1616, 0x2C2C, 0x5858, 0xB0B0, 0x7171,
                                     0xE2E2, 0xD5D5, 0xBBBB, 0x6767, 0xCECE, 0x8D8D};
  const std::uint32_t decrypt[12] = {0xB1B1, 0x7373, 0xE6E6, 0xDDDD, 0xABAB, 0x4747,
                                     0x8E8E, 0x0D0D, 0x1A1A, 0x3434, 0x6868, 0xD0D0};
  for (std::size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(word(3 + i), encrypt[i]);
    EXPECT_EQ(word(18 + i), decrypt[i]);
  }
}

TEST(ThreeWay, DecryptUndoesEncryptForEveryKeyLength) {
  for (std::size_t size = 0; size <= kMaxKey; ++size) {
    SCOPED_TRACE(size);
    Owned<TCipher> cipher = Keyed3Way(Pattern(size, static_cast<std::uint8_t>(3 * size)));
    for (std::uint8_t seed : {0x00, 0x81, 0xFE}) {
      const Bytes plain = Pattern(kBlock, seed);
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_NE(block, plain);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

// cmCTS over one call, computed on the oracle's block function.
Bytes OracleCts(Oracle& oracle, Bytes& feedback, const Bytes& data) {
  Bytes out;
  std::size_t i = 0;
  for (; i + kBlock <= data.size(); i += kBlock) {
    const Bytes block(data.begin() + static_cast<std::ptrdiff_t>(i),
                      data.begin() + static_cast<std::ptrdiff_t>(i + kBlock));
    const Bytes c = oracle.Encrypt(Xor(block, feedback));
    out.insert(out.end(), c.begin(), c.end());
    feedback = Xor(c, feedback);
  }
  if (i < data.size()) {
    const Bytes s = oracle.Encrypt(feedback);
    const Bytes tail(data.begin() + static_cast<std::ptrdiff_t>(i), data.end());
    const Bytes c = Xor(tail, s);
    out.insert(out.end(), c.begin(), c.end());
    feedback = Xor(s, feedback);
  }
  return out;
}

// The stream driver hands the text over in pieces of 4096 bytes: 341 blocks
// and a 4-byte partial step, then 904 bytes: 75 blocks and a 4-byte partial
// step, with the register carried from piece to piece.
TEST(ThreeWay, FiveThousandByteTextIsEncipheredPieceByPiece) {
  const Bytes key = Pattern(12, 0x21);
  const Bytes plain = Pattern(5000, 0x5E);
  Owned<TCipher> cipher = Keyed3Way(key);
  cipher->SetMode(cmCTS);
  const std::string enciphered = cipher->ProcessString(ToString(plain), actEncode, sfCopy);

  Oracle oracle(key);
  Bytes feedback = oracle.Encrypt(Bytes(kBlock, 0xFF));
  EXPECT_EQ(ToBytes(cipher->Vector()), feedback);
  Bytes expected = OracleCts(oracle, feedback, Bytes(plain.begin(), plain.begin() + 4096));
  const Bytes second = OracleCts(oracle, feedback, Bytes(plain.begin() + 4096, plain.end()));
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(ToBytes(enciphered), expected);

  // One call over the whole text has no partial step at 4096, so it departs
  // from the pieces in the block that straddles that point.
  Bytes whole = plain;
  cipher->ResetFeedback();
  cipher->EncryptBuffer(whole.data(), whole.data(), static_cast<std::int64_t>(whole.size()));
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 4092, expected.begin()));
  EXPECT_FALSE(std::equal(whole.begin() + 4092, whole.end(), expected.begin() + 4092));

  EXPECT_EQ(cipher->ProcessString(enciphered, actDecode, sfCopy), ToString(plain));
}

TEST(ThreeWay, StreamRoundTripInEveryEncipheringMode) {
  Owned<TCipher> cipher = Keyed3Way(Pattern(7, 0x44));
  for (const TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
    cipher->SetMode(mode);
    for (const std::size_t size : {1u, 11u, 12u, 13u, 4095u, 4096u, 4097u, 5000u, 8197u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << " size " << size);
      const std::string plain = ToString(Pattern(size, static_cast<std::uint8_t>(size)));
      const std::string enciphered = cipher->ProcessString(plain, actEncode, sfCopy);
      EXPECT_EQ(enciphered.size(), plain.size());
      EXPECT_NE(enciphered, plain);
      EXPECT_EQ(cipher->ProcessString(enciphered, actDecode, sfCopy), plain);
    }
  }
}

}  // namespace
}  // namespace vantrel
