// Every registered cipher class against its known answers from
// tests/data/cipher, and its multi-block entry points and chaining modes
// against one block at a time. A class without data fails here, so adding a
// cipher means adding its data.
#include "support/known_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::KnownAnswer;
using testing::KnownAnswerTable;
using Bytes = std::vector<std::uint8_t>;

const KnownAnswerTable& Answers() {
  static const KnownAnswerTable table =
      testing::LoadKnownAnswers(testing::KnownAnswerFolder("cipher"));
  return table;
}

std::vector<const TCipherClass*> RegisteredClasses() {
  return testing::ClassesOf(CipherRegistry());
}

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

class CipherKnownAnswers : public ::testing::TestWithParam<const TCipherClass*> {
 protected:
  const TCipherClass& Class() const { return *GetParam(); }
  std::size_t BlockSize() const { return static_cast<std::size_t>(Class().Context().BlockSize); }

  const std::vector<KnownAnswer>& Records() const {
    static const std::vector<KnownAnswer> none;
    const auto section = Answers().find(Class().ClassName());
    return section == Answers().end() ? none : section->second;
  }

  // A fresh object for every run, so that a cipher whose block operations
  // advance a state starts each run from its keyed state.
  Owned<TCipher> Keyed(const Bytes& key) const {
    Owned<TCipher> cipher = Class().Create();
    cipher->Init(key);
    return cipher;
  }

  Bytes SomeKey() const { return RandomBytes(static_cast<std::size_t>(Class().MaxKeySize()), 11); }
};

TEST(CipherKnownAnswerData, EveryRegisteredClassHasASectionAndEverySectionAClass) {
  for (const std::string& mismatch :
       testing::SectionMismatches(Answers(), testing::NamesOf(RegisteredClasses()))) {
    ADD_FAILURE() << mismatch << " (tests/data/cipher)";
  }
}

TEST_P(CipherKnownAnswers, SingleBlocksBothWays) {
  for (const KnownAnswer& record : Records()) {
    SCOPED_TRACE(record.origin);
    const Bytes key = record.Bytes("key");
    const Bytes plain = record.Bytes("plain");
    const Bytes cipher_text = record.Bytes("cipher");
    ASSERT_EQ(plain.size(), BlockSize());
    ASSERT_EQ(cipher_text.size(), BlockSize());

    Bytes block = plain;
    Keyed(key)->EncryptBlock(block.data());
    EXPECT_EQ(block, cipher_text);
    block = cipher_text;
    Keyed(key)->DecryptBlock(block.data());
    EXPECT_EQ(block, plain);
  }
}

TEST_P(CipherKnownAnswers, ClassSelfTestPasses) {
  EXPECT_TRUE(Class().SelfTest());
}

// EncryptBlocks/DecryptBlocks over an odd number of blocks, in place and out
// of place on buffers that start at odd addresses, against one block at a time.
TEST_P(CipherKnownAnswers, BlockRunsMatchOneBlockAtATime) {
  constexpr std::size_t kBlocks = 67;
  const std::size_t size = kBlocks * BlockSize();
  const Bytes key = SomeKey();
  const Bytes input = RandomBytes(size, 5);

  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
    Bytes expected = input;
    Owned<TCipher> single = Keyed(key);
    for (std::size_t i = 0; i < size; i += BlockSize()) {
      encrypt ? single->EncryptBlock(&expected[i]) : single->DecryptBlock(&expected[i]);
    }
    const auto run = [&](const std::uint8_t* source, std::uint8_t* dest) {
      Owned<TCipher> cipher = Keyed(key);
      encrypt ? cipher->EncryptBlocks(source, dest, kBlocks)
              : cipher->DecryptBlocks(source, dest, kBlocks);
    };

    Bytes in_place = input;
    run(in_place.data(), in_place.data());
    EXPECT_EQ(in_place, expected) << "in place";

    Bytes source(size + 1);
    Bytes dest(size + 3);
    std::copy(input.begin(), input.end(), source.begin() + 1);
    run(source.data() + 1, dest.data() + 3);
    EXPECT_EQ(Bytes(dest.begin() + 3, dest.end()), expected) << "out of place, unaligned";
    EXPECT_TRUE(std::equal(input.begin(), input.end(), source.begin() + 1)) << "source changed";
  }
}

// cmCBC and cmCTS decryption run their blocks in batches, and a cipher may
// keep the register of chained encryption in its own words: the plain text
// must be D(C[i]) xor R[i] with the register of one block at a time, across
// batch borders and with a final partial block, encryption must give the
// cipher text back, and both must leave the register where the model does.
TEST_P(CipherKnownAnswers, ChainedModesMatchTheOneBlockModel) {
  const Bytes key = SomeKey();
  const std::size_t block = BlockSize();
  for (const TCipherMode mode : {cmCBC, cmCTS}) {
    for (const std::size_t size : {block, 4 * block + 1, 1024 / block * block + 5 * block + 3}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << ", " << size << " bytes");
      const Bytes cipher_text = RandomBytes(size, static_cast<unsigned>(size));

      Owned<TCipher> model = Keyed(key);
      Bytes expected(size);
      Bytes reg(model->Feedback().begin(), model->Feedback().end());
      const std::size_t full = size / block * block;
      for (std::size_t i = 0; i < full; i += block) {
        Bytes b(cipher_text.begin() + static_cast<std::ptrdiff_t>(i),
                cipher_text.begin() + static_cast<std::ptrdiff_t>(i + block));
        model->DecryptBlock(b.data());
        for (std::size_t j = 0; j < block; ++j) {
          expected[i + j] = b[j] ^ reg[j];
          reg[j] = mode == cmCTS ? reg[j] ^ cipher_text[i + j] : cipher_text[i + j];
        }
      }
      if (full < size) {  // the tail: the first bytes of E(R), then R := R xor E(R)
        Bytes stream = reg;
        model->EncryptBlock(stream.data());
        for (std::size_t j = 0; j < size - full; ++j)
          expected[full + j] = cipher_text[full + j] ^ stream[j];
        for (std::size_t j = 0; j < block; ++j) reg[j] ^= stream[j];
      }

      Owned<TCipher> cipher = Keyed(key);
      cipher->SetMode(mode);
      Bytes plain = cipher_text;
      cipher->DecryptBuffer(plain.data(), plain.data(), static_cast<std::int64_t>(size));
      EXPECT_EQ(plain, expected);
      EXPECT_EQ(Bytes(cipher->Feedback().begin(), cipher->Feedback().end()), reg)
          << "register after decryption";

      Owned<TCipher> encoder = Keyed(key);
      encoder->SetMode(mode);
      Bytes again(size);
      encoder->EncryptBuffer(expected.data(), again.data(), static_cast<std::int64_t>(size));
      EXPECT_EQ(again, cipher_text);
      EXPECT_EQ(Bytes(encoder->Feedback().begin(), encoder->Feedback().end()), reg)
          << "register after encryption";
    }
  }
}

// Every mode round-trips, in place and out of place, at the sizes where the
// batches, the blocks and the final partial block meet.
TEST_P(CipherKnownAnswers, EveryModeRoundTrips) {
  const Bytes key = SomeKey();
  const std::size_t block = BlockSize();
  for (const TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
    for (const std::size_t size : {std::size_t{1}, block - 1, block, block + 1, std::size_t{1023},
                                   std::size_t{1024}, 1024 + block + 3, std::size_t{5000}}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{mode} << ", " << size << " bytes");
      const Bytes plain = RandomBytes(size, 3);
      Owned<TCipher> encoder = Keyed(key);
      encoder->SetMode(mode);
      Bytes cipher_text(size);
      encoder->EncryptBuffer(plain.data(), cipher_text.data(), static_cast<std::int64_t>(size));
      if (size >= block) {
        EXPECT_NE(cipher_text, plain);
      }

      Owned<TCipher> decoder = Keyed(key);
      decoder->SetMode(mode);
      Bytes in_place = cipher_text;
      decoder->DecryptBuffer(in_place.data(), in_place.data(), static_cast<std::int64_t>(size));
      EXPECT_EQ(in_place, plain) << "in place";
    }
  }
}

// For every key length 0..MaxKeySize and every mode: messages of one byte, a
// block less one and three blocks and a few bytes come back after
// DecryptBuffer from the same register (the enciphering modes change them;
// the MAC modes leave them as they are and reach the same register in both
// directions).
TEST_P(CipherKnownAnswers, EveryKeyLengthRoundTripsInEveryMode) {
  const auto block = static_cast<std::int64_t>(BlockSize());
  Owned<TCipher> cipher = Class().Create();
  for (std::int32_t key_size = 0; key_size <= Class().MaxKeySize(); ++key_size) {
    cipher->Init(RandomBytes(static_cast<std::size_t>(key_size), 0x3C));
    for (const TCipherMode mode :
         {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
      const bool mac = mode >= cmCTSMAC;
      cipher->SetMode(mode);
      for (const std::int64_t size : {std::int64_t{1}, block - 1, 3 * block + 5}) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << key_size << " mode " << int{mode} << " size " << size);
        const Bytes plain = RandomBytes(static_cast<std::size_t>(size), 0x81);
        Bytes data = plain;
        cipher->ResetFeedback();
        cipher->EncryptBuffer(data.data(), data.data(), size);
        const Bytes register_after_encrypt(cipher->Feedback().begin(), cipher->Feedback().end());
        if (mac) {
          EXPECT_EQ(data, plain);
        } else if (size > 1) {  // a single byte may keep its value by chance
          EXPECT_NE(data, plain);
        }
        cipher->ResetFeedback();
        cipher->DecryptBuffer(data.data(), data.data(), size);
        EXPECT_EQ(data, plain);
        if (mac) {
          EXPECT_EQ(Bytes(cipher->Feedback().begin(), cipher->Feedback().end()),
                    register_after_encrypt);
        }
      }
    }
  }
}

std::string ClassParamName(const ::testing::TestParamInfo<const TCipherClass*>& info) {
  return ShortClassName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Registered, CipherKnownAnswers, ::testing::ValuesIn(RegisteredClasses()),
                         ClassParamName);

}  // namespace
}  // namespace vantrel
