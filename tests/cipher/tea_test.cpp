// TEA and TEA extended: this library's own round terms and 16 cycles. Their
// known answers come from scripts/tea_vectors.py, which writes both ciphers
// again from the round description; Crypto++'s TEA and XTEA (the published
// ciphers, big-endian words) show that neither class is the published one.
#include "vantrel/cipher/tea.h"

#include <cryptopp/tea.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "cipher_support.h"
#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

constexpr std::size_t kMaxKey = 16;

struct TeaClass {
  const char* name;
  const TCipherClass& cls;
};

const TeaClass kClasses[] = {
    {"TEA", CipherClassOf<TCipher_TEA>()},
    {"TEAN", CipherClassOf<TCipher_TEAN>()},
};

Owned<TCipher> Keyed(const TCipherClass& cls, const Bytes& key) {
  Owned<TCipher> cipher = cls.Create();
  cipher->Init(key);
  return cipher;
}

Bytes Encrypted(const TCipherClass& cls, const Bytes& key, Bytes block) {
  Keyed(cls, key)->EncryptBlock(block.data());
  return block;
}

// Reverses the bytes of each 32-bit word: the same words in the other order.
Bytes SwapWords(Bytes bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

// The published cipher (Crypto++) on the same key and block words.
template <class Published>
Bytes PublishedEncrypted(const Bytes& key, const Bytes& block, unsigned rounds) {
  typename Published::Encryption published;
  const Bytes words_key = SwapWords(key);
  published.SetKeyWithRounds(words_key.data(), words_key.size(), static_cast<int>(rounds));
  const Bytes words_in = SwapWords(block);
  Bytes words_out(8);
  published.ProcessBlock(words_in.data(), words_out.data());
  return SwapWords(words_out);
}

TEST(Tea, OracleReproducesThePublishedTeaVector) {
  // Guards the comparisons below: with the word order handled, the oracle is
  // the published TEA.
  EXPECT_EQ(PublishedEncrypted<CryptoPP::TEA>(Bytes(16, 0), Bytes(8, 0), 32),
            SwapWords(Hex("41EA3A0A 94BAA940")));
}

// Neither class is the published cipher, not even at 16 cycles: the round
// terms differ. And the two classes differ from each other.
TEST(Tea, ClassesDifferFromEachOtherAndFromThePublishedCiphers) {
  std::mt19937 random(0x9E3779B9);
  for (int n = 0; n < 16; ++n) {
    Bytes key(kMaxKey), block(8);
    for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random());
    for (std::uint8_t& b : block) b = static_cast<std::uint8_t>(random());
    const Bytes tea = Encrypted(CipherClassOf<TCipher_TEA>(), key, block);
    const Bytes tean = Encrypted(CipherClassOf<TCipher_TEAN>(), key, block);
    EXPECT_NE(tea, tean);
    for (const unsigned rounds : {16u, 32u}) {
      EXPECT_NE(tea, PublishedEncrypted<CryptoPP::TEA>(key, block, rounds)) << rounds;
      EXPECT_NE(tean, PublishedEncrypted<CryptoPP::XTEA>(key, block, rounds)) << rounds;
    }
  }
  EXPECT_NE(Encrypted(CipherClassOf<TCipher_TEA>(), Bytes(16, 0), Bytes(8, 0)),
            SwapWords(Hex("41EA3A0A 94BAA940")));
}

// The window's path (MD5 of "TopAsh" as the key, vector E(FF..FF), cmCTS,
// Base64) on "Hello, World": 8 bytes and a 4-byte tail. The texts come from
// scripts/tea_vectors.py. Deciphering starts its sum at 16 deltas,
// E3779B90; any other start would not give the text back.
TEST(Tea, WindowPathGivesTheIndependentlyComputedText) {
  struct Case {
    const TCipherClass& cls;
    const char* text;
  };
  const Case cases[] = {
      {CipherClassOf<TCipher_TEA>(), "fwJg68GFK5c/a4fA"},
      {CipherClassOf<TCipher_TEAN>(), "s0D0bU/r6H0ZalR6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls.ClassName());
    Owned<TCipher> cipher = c.cls.Create();
    cipher->SetHashClass(&HashClassOf<THash_MD5>());
    cipher->InitKey("TopAsh");
    EXPECT_EQ(cipher->ProcessString("Hello, World", actEncode, sfBase64), c.text);
    EXPECT_EQ(cipher->ProcessString(c.text, actDecode, sfBase64), "Hello, World");
  }
}

// Before the first Init no cycle runs: a block passes unchanged.
void ExpectNoCycle(TCipher& cipher) {
  const std::array<std::uint8_t, 8> original{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> block = original;
  cipher.EncryptBlock(block.data());
  EXPECT_EQ(block, original);
  cipher.DecryptBlock(block.data());
  EXPECT_EQ(block, original);
}

TEST(Tea, RoundsStartAtZeroAndInitMakesThemSixteen) {
  TCipher_TEA tea;
  EXPECT_EQ(tea.Rounds(), 0);
  ExpectNoCycle(tea);
  tea.Init(Pattern(16));
  EXPECT_EQ(tea.Rounds(), 16);
  tea.WipeKey();
  EXPECT_EQ(tea.Rounds(), 16);
  tea.Init(Pattern(5));
  EXPECT_EQ(tea.Rounds(), 16);
  TCipher_TEAN tean;
  ExpectNoCycle(tean);
  tean.Init({});
  EXPECT_EQ(tean.Rounds(), 16);
}

TEST(Tea, ScheduleIsThePaddedKeyFollowedBySixteenZeroBytes) {
  for (const TeaClass& c : kClasses) {
    SCOPED_TRACE(c.name);
    const Bytes key = Pattern(11, 0x77);
    Bytes expected = key;
    expected.resize(32, 0);
    EXPECT_EQ(ToBytes(Keyed(c.cls, key)->Schedule()), expected);
  }
}

TEST(Tea, DecryptUndoesEncryptForEveryKeyLength) {
  for (const TeaClass& c : kClasses) {
    SCOPED_TRACE(c.name);
    for (std::size_t size = 0; size <= kMaxKey; ++size) {
      SCOPED_TRACE(size);
      Owned<TCipher> cipher = Keyed(c.cls, Pattern(size, static_cast<std::uint8_t>(size + 1)));
      for (std::uint8_t seed : {0x00, 0x5A, 0xFF}) {
        const Bytes plain = Pattern(8, seed);
        Bytes block = plain;
        cipher->EncryptBlock(block.data());
        EXPECT_NE(block, plain);
        cipher->DecryptBlock(block.data());
        EXPECT_EQ(block, plain);
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
