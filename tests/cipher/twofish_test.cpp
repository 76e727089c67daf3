#include "vantrel/cipher/twofish.h"

#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cipher_support.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

// The same cipher with the published odd subkeys, ROL(A + 2B, 9), so that the
// rest of the cipher can be checked against the published vectors.
class PublishedTwofish : public TCipher_Twofish {
 public:
  void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr) override {
    InitWithRule(key, ivector, OddSubkeyRule::kPublishedTwiceB);
  }
};

Owned<TCipher> KeyedTwofish(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Twofish>().Create();
  cipher->Init(key);
  return cipher;
}

Owned<PublishedTwofish> KeyedPublishedTwofish(const Bytes& key) {
  Owned<PublishedTwofish> cipher = MakeOwned<PublishedTwofish>();
  cipher->Init(key);
  return cipher;
}

Bytes Encrypted(TCipher& cipher, const Bytes& plain) {
  Bytes block = plain;
  cipher.EncryptBlock(block.data());
  return block;
}

std::vector<std::uint32_t> ScheduleWords(const TCipher& cipher) {
  std::vector<std::uint32_t> words(cipher.Schedule().size() / 4);
  std::memcpy(words.data(), cipher.Schedule().data(), cipher.Schedule().size());
  return words;
}

// The validation file of Debian's libcrypto++-utils: one record a line, key,
// plain and cipher in hexadecimal, keys of 16, 24 and 32 bytes, among them the
// intermediate values of the Twofish paper.
constexpr const char* kValidationFile = "/usr/share/crypto++/TestData/twofishv.dat";

TEST(Twofish, PublishedRulePassesThePublishedVectors) {
  std::ifstream file(kValidationFile);
  ASSERT_TRUE(file) << kValidationFile << " is missing (Debian package libcrypto++-utils)";
  std::string line;
  std::set<std::size_t> key_sizes;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key, plain, cipher_text;
    if (!(fields >> key >> plain >> cipher_text)) continue;
    SCOPED_TRACE(line);
    auto cipher = KeyedPublishedTwofish(Hex(key));
    Bytes block = Hex(plain);
    cipher->EncryptBlock(block.data());
    EXPECT_EQ(block, Hex(cipher_text));
    cipher->DecryptBlock(block.data());
    EXPECT_EQ(block, Hex(plain));
    key_sizes.insert(Hex(key).size());
  }
  EXPECT_EQ(key_sizes, (std::set<std::size_t>{16, 24, 32}));
}

// Crypto++ takes keys of 16, 24 and 32 bytes only; a shorter key is given to
// it padded with zero bytes, which is the published rule for other lengths.
TEST(Twofish, PublishedRuleAgreesWithCryptoppForEveryKeyLength) {
  for (std::size_t size = 0; size <= 32; ++size) {
    SCOPED_TRACE(size);
    const Bytes key = Pattern(size, static_cast<std::uint8_t>(0x90 + size));
    Bytes padded = key;
    padded.resize(size <= 16 ? 16 : size <= 24 ? 24 : 32, 0);
    CryptoPP::Twofish::Encryption oracle(padded.data(), padded.size());
    auto cipher = KeyedPublishedTwofish(key);
    for (const std::uint8_t seed : {0x00, 0x5A, 0xF3}) {
      const Bytes plain = Pattern(16, seed);
      Bytes expected(16);
      oracle.ProcessBlock(plain.data(), expected.data());
      EXPECT_EQ(Encrypted(*cipher, plain), expected);
    }
  }
}

// Only K1, K3, ..., K39 differ from the published cipher: the even subkeys
// and the four key-dependent tables are the same.
TEST(Twofish, OnlyTheOddSubkeysDifferFromThePublishedCipher) {
  for (const std::size_t size : {0u, 16u, 24u, 32u}) {
    SCOPED_TRACE(size);
    const Bytes key = Pattern(size, 0x42);
    const std::vector<std::uint32_t> ours = ScheduleWords(*KeyedTwofish(key));
    const std::vector<std::uint32_t> published = ScheduleWords(*KeyedPublishedTwofish(key));
    ASSERT_EQ(ours.size(), 40u + 4 * 256);
    for (std::size_t i = 0; i < 40; i += 2) {
      EXPECT_EQ(ours[i], published[i]) << "K" << i;
      EXPECT_NE(ours[i + 1], published[i + 1]) << "K" << i + 1;
    }
    EXPECT_TRUE(std::equal(ours.begin() + 40, ours.end(), published.begin() + 40));
  }
}

// Keys round up to 16, 24 or 32 bytes with zero bytes; the rounded length
// decides the number of key words, so a key padded past its class differs.
TEST(Twofish, KeyLengthsRoundUpToSixteenTwentyFourOrThirtyTwo) {
  const Bytes full = Pattern(32, 0xA7);
  for (std::size_t size = 0; size <= 32; ++size) {
    SCOPED_TRACE(size);
    const std::size_t rounded = size <= 16 ? 16 : size <= 24 ? 24 : 32;
    Bytes key(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    Bytes padded = key;
    padded.resize(rounded, 0);
    EXPECT_EQ(ToBytes(KeyedTwofish(key)->Schedule()), ToBytes(KeyedTwofish(padded)->Schedule()));
  }
  struct Distinct {
    std::size_t size;
    std::size_t padded_to;
  };
  for (const Distinct& c : {Distinct{16, 24}, Distinct{16, 32}, Distinct{24, 32}}) {
    SCOPED_TRACE(::testing::Message() << c.size << " against " << c.padded_to);
    Bytes key(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.size));
    Bytes padded = key;
    padded.resize(c.padded_to, 0);
    EXPECT_NE(ToBytes(KeyedTwofish(key)->Schedule()), ToBytes(KeyedTwofish(padded)->Schedule()));
  }
}

TEST(Twofish, EmptyKeyIsTheSixteenByteZeroKey) {
  Owned<TCipher> empty = KeyedTwofish({});
  EXPECT_TRUE(empty->HasState(kStateInitialized));
  EXPECT_EQ(ToBytes(empty->Schedule()), ToBytes(KeyedTwofish(Bytes(16, 0))->Schedule()));
}

TEST(Twofish, KeysBeyondThirtyTwoBytesAreCutToThirtyTwo) {
  const Bytes long_key = Pattern(40, 0x19);
  const Bytes first32(long_key.begin(), long_key.begin() + 32);
  EXPECT_EQ(ToBytes(KeyedTwofish(long_key)->Schedule()),
            ToBytes(KeyedTwofish(first32)->Schedule()));
}

}  // namespace
}  // namespace vantrel
