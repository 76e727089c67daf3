#include "vantrel/cipher/square.h"

#include <cryptopp/square.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "cipher_support.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/shark.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::RandomBytes;
using testing::ToBytes;
using RoundKey = TCipher_Square::RoundKey;
using Schedule = TCipher_Square::Schedule;

Owned<TCipher> KeyedSquare(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Square>().Create();
  cipher->Init(key);
  return cipher;
}

Schedule ScheduleOf(const TCipher& cipher) {
  Schedule schedule;
  std::memcpy(&schedule, cipher.Schedule().data(), sizeof(schedule));
  return schedule;
}

// The field and theta as defined, one byte at a time, apart from the
// cipher's tables.
std::uint8_t Times(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  unsigned shifted = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) product ^= shifted;
    shifted <<= 1;
    if (shifted & 0x100) shifted ^= 0x1F5;
  }
  return static_cast<std::uint8_t>(product);
}

std::uint8_t At(const RoundKey& key, int row, int column) {
  return static_cast<std::uint8_t>(key[row] >> (8 * ((column + 4) % 4)));
}

// b(i, j) = 2 a(i, j) ^ a(i, j-1) ^ a(i, j-2) ^ 3 a(i, j-3).
RoundKey Theta(const RoundKey& key) {
  RoundKey result{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const std::uint8_t b = Times(2, At(key, i, j)) ^ At(key, i, j - 1) ^ At(key, i, j - 2) ^
                             Times(3, At(key, i, j - 3));
      result[i] |= std::uint32_t{b} << (8 * j);
    }
  }
  return result;
}

RoundKey KeyRows(const Bytes& key) {
  Bytes padded = key;
  padded.resize(16);
  RoundKey rows{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) rows[i] |= std::uint32_t{padded[4 * i + j]} << (8 * j);
  }
  return rows;
}

// The keys in the order the schedule keeps them: E0..E7 are theta of the
// evolved keys k0..k7 and E8 is k8, D0..D7 are k8..k1 without theta and D8 is
// theta(k0); each k_t follows k_(t-1) by the evolution with the constant
// 2^(t-1) in byte a(0, 0).
TEST(Square, ScheduleHoldsTheEvolvedKeysInTheirOrder) {
  const Bytes keys[] = {Bytes(16, 0x00), Hex("000102030405060708090A0B0C0D0E0F"), Bytes(16, 0xFF),
                        Hex("915F4619BE41B2516355A50110A9CE91"), Hex("80")};
  for (const Bytes& key : keys) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const Schedule schedule = ScheduleOf(*KeyedSquare(key));
    // k_t = D_(8-t) for t = 1..8; k0 is the key.
    std::array<RoundKey, 9> k;
    k[0] = KeyRows(key);
    for (int t = 1; t <= 8; ++t) k[t] = schedule.decrypt[8 - t];

    for (int t = 1; t <= 8; ++t) {
      SCOPED_TRACE(t);
      const RoundKey& before = k[t - 1];
      const std::uint32_t constant = std::uint32_t{1} << (t - 1);
      EXPECT_EQ(k[t][0], before[0] ^ std::rotr(before[3], 8) ^ constant);
      for (int row = 1; row < 4; ++row) EXPECT_EQ(k[t][row], before[row] ^ k[t][row - 1]);
    }
    for (int t = 0; t < 8; ++t) EXPECT_EQ(schedule.encrypt[t], Theta(k[t])) << t;
    EXPECT_EQ(schedule.encrypt[8], k[8]);
    EXPECT_EQ(schedule.decrypt[0], schedule.encrypt[8]);
    EXPECT_EQ(schedule.decrypt[8], schedule.encrypt[0]);
  }
}

TEST(Square, ZeroKeyEvolvesIntoTheRoundConstantsAlone) {
  // From the all-zero key every row of k1 is 1, and each later step doubles
  // the constant that enters row 0.
  const Schedule schedule = ScheduleOf(*KeyedSquare({}));
  EXPECT_EQ(schedule.decrypt[7], (RoundKey{1, 1, 1, 1}));
  EXPECT_EQ(schedule.decrypt[6], (RoundKey{0x01000003, 0x01000002, 0x01000003, 0x01000002}));
}

// Crypto++'s Square is the published cipher with the same byte layout; it
// takes 16-byte keys only, so shorter keys are padded with zeros for it.
TEST(Square, AgreesWithAnIndependentLibraryForEveryKeyLength) {
  std::mt19937 random(1997);
  for (std::size_t key_size = 0; key_size <= 16; ++key_size) {
    SCOPED_TRACE(key_size);
    const Bytes key = RandomBytes(random, key_size);
    Bytes padded = key;
    padded.resize(16);
    Owned<TCipher> cipher = KeyedSquare(key);
    CryptoPP::SquareEncryption encryption(padded.data(), padded.size());
    CryptoPP::SquareDecryption decryption(padded.data(), padded.size());
    for (int n = 0; n < 4; ++n) {
      const Bytes plain = RandomBytes(random, 16);
      Bytes expected(16);
      encryption.ProcessBlock(plain.data(), expected.data());
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_EQ(block, expected);

      Bytes decrypted(16);
      decryption.ProcessBlock(plain.data(), decrypted.data());
      block = plain;
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, decrypted);
    }
  }
}

}  // namespace
}  // namespace vantrel
