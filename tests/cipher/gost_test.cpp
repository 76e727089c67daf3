// GOST: Crypto++'s GOST serves as an independent oracle. It uses the same
// S-box set and reads key words and block halves little-endian, so its bytes
// compare directly; it takes only 32-byte keys, so shorter keys are given to
// it padded with zero bytes.
#include "vantrel/cipher/gost.h"

#include <cryptopp/gost.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>

#include "cipher_support.h"
#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::RandomBytes;
using testing::ToBytes;

constexpr std::size_t kMaxKey = 32;

Owned<TCipher> KeyedGost(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Gost>().Create();
  cipher->Init(key);
  return cipher;
}

TEST(Gost, AgreesWithTheOracleForEveryKeyLength) {
  std::mt19937 random(28147);
  for (std::size_t size = 0; size <= kMaxKey; ++size) {
    SCOPED_TRACE(size);
    const Bytes key = RandomBytes(random, size);
    Bytes padded = key;
    padded.resize(kMaxKey, 0);
    Owned<TCipher> cipher = KeyedGost(key);
    CryptoPP::GOST::Encryption oracle_encrypt(padded.data(), padded.size());
    CryptoPP::GOST::Decryption oracle_decrypt(padded.data(), padded.size());
    for (int n = 0; n < 4; ++n) {
      const Bytes plain = RandomBytes(random, 8);
      Bytes expected(8);
      oracle_encrypt.ProcessBlock(plain.data(), expected.data());
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_EQ(block, expected);

      Bytes deciphered(8);
      oracle_decrypt.ProcessBlock(expected.data(), deciphered.data());
      ASSERT_EQ(deciphered, plain);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

// The four folded tables against the S-boxes applied one nibble at a time.
TEST(Gost, RoundFunctionIsNibbleSubstitutionThenRotationBy11) {
  constexpr std::uint8_t kSBoxes[8][16] = {
      {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
      {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
      {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
      {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
      {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
      {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
      {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
      {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
  };
  const auto substitute = [&](std::uint32_t x) {
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i) out |= std::uint32_t{kSBoxes[i][(x >> (4 * i)) & 15]} << (4 * i);
    return std::rotl(out, 11);
  };
  // f(0) is the nibbles 4, E, 5, 7, 6, 4, D, 1 (S1 to S8 of 0) rotated.
  EXPECT_EQ(gost::RoundFunction(0), std::rotl(std::uint32_t{0x1D4675E4}, 11));
  std::mt19937 random(11);
  for (std::uint32_t x : {0x00000001u, 0x0000000Fu, 0x000000F0u, 0x12345678u, 0xFFFFFFFFu,
                          0x80000000u, 0x0F0F0F0Fu, 0xF0F0F0F0u}) {
    EXPECT_EQ(gost::RoundFunction(x), substitute(x)) << std::hex << x;
  }
  for (int n = 0; n < 256; ++n) {
    const std::uint32_t x = random();
    ASSERT_EQ(gost::RoundFunction(x), substitute(x)) << std::hex << x;
  }
}

// The window keys with 16 MD5 bytes: K4..K7 stay zero, yet all 32 rounds run
// (the oracle, keyed with the same bytes and 16 zero bytes, agrees).
TEST(Gost, SixteenByteKeyLeavesTheUpperKeyWordsZero) {
  const Bytes key = Hex("0123456789ABCDEF FEDCBA9876543210");
  Owned<TCipher> cipher = KeyedGost(key);
  const Bytes schedule = ToBytes(cipher->Schedule());
  EXPECT_EQ(Bytes(schedule.begin(), schedule.begin() + 16), key);
  EXPECT_EQ(Bytes(schedule.begin() + 16, schedule.end()), Bytes(16, 0));

  Bytes padded = key;
  padded.resize(kMaxKey, 0);
  CryptoPP::GOST::Encryption oracle(padded.data(), padded.size());
  Bytes expected(8);
  const Bytes all_ones(8, 0xFF);
  oracle.ProcessBlock(all_ones.data(), expected.data());
  EXPECT_EQ(ToBytes(cipher->Vector()), expected);
}

TEST(Gost, DecryptUndoesEncryptForEveryKeyLength) {
  for (std::size_t size = 0; size <= kMaxKey; ++size) {
    SCOPED_TRACE(size);
    Owned<TCipher> cipher = KeyedGost(Pattern(size, static_cast<std::uint8_t>(size)));
    const Bytes plain = Pattern(64, 0x42);
    Bytes data = plain;
    cipher->SetMode(cmCBC);
    cipher->EncryptBuffer(data.data(), data.data(), 64);
    EXPECT_NE(data, plain);
    cipher->ResetFeedback();
    cipher->DecryptBuffer(data.data(), data.data(), 64);
    EXPECT_EQ(data, plain);
  }
}

}  // namespace
}  // namespace vantrel
