// SHA-2, SHA-3 and SHAKE beyond their known answers: a MAC successor keys
// each of them, and SHAKE gives every output length, set before Reset or
// between Absorb and Finish, each a prefix of the longer ones.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hash_oracles.h"
#include "hash_support.h"
#include "support/known_answers.h"
#include "vantrel/hash/hmac.h"
#include "vantrel/hash/mac.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/hash/sha3.h"
#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

using testing::RandomBytes;
using testing::ToHex;

TEST(ShaFamily, MacPasswordKeysTheStartingState) {
  for (const THashClass* cls : {&HashClassOf<THash_SHA224>(), &HashClassOf<THash_SHA256>(),
                                &HashClassOf<THash_SHA384>(), &HashClassOf<THash_SHA512>(),
                                &HashClassOf<THash_SHA512_224>(), &HashClassOf<THash_SHA512_256>(),
                                &HashClassOf<THash_SHA3_224>(), &HashClassOf<THash_SHA3_256>(),
                                &HashClassOf<THash_SHA3_384>(), &HashClassOf<THash_SHA3_512>(),
                                &HashClassOf<THash_SHAKE128>(), &HashClassOf<THash_SHAKE256>()}) {
    // The check itself is in the shared helper; this list sets which classes it covers: six SHA-2
    // variants, four SHA-3 variants and both SHAKE classes.
    testing::ExpectPasswordKeysTheChainingValue(*cls);
  }
}

// Pairs a class with the algorithm name handed to the OpenSSL oracle.
struct ShakeCase {
  const THashClass& cls;
  const char* openssl_name;
};

class Shake : public ::testing::TestWithParam<int> {
 protected:
  // GetParam 0 picks SHAKE128 and 1 picks SHAKE256; the static table is built once and shared by
  // every instance.
  const ShakeCase& Case() const {
    static const ShakeCase cases[] = {{HashClassOf<THash_SHAKE128>(), "SHAKE128"},
                                      {HashClassOf<THash_SHAKE256>(), "SHAKE256"}};
    return cases[GetParam()];
  }
  // A fixed seed gives every run the same random message.
  std::mt19937 random_{202};
};

// The published outputs of other lengths than the default, in one piece and
// in pieces, on every processor path.
TEST_P(Shake, PublishedOutputsOfOtherLengths) {
  const auto table = testing::LoadKnownAnswers(testing::KnownAnswerFolder("xof"));
  const auto section = table.find(Case().cls.ClassName());
  // A missing section stops the test here, before the loop would run over nothing.
  ASSERT_NE(section, table.end());
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (const testing::KnownAnswer& record : section->second) {
      SCOPED_TRACE(record.origin);
      const std::string input = record.Input();
      const std::string expected = ToHex(record.Bytes("digest"));
      // Pieces of input.size() + 1 feed the input in one Absorb (an empty input gets no Absorb at
      // all); 7 and 150 split it across rate borders.
      for (const std::size_t piece : {input.size() + 1, std::size_t{7}, std::size_t{150}}) {
        Owned<THash> hash = Case().cls.Create();
        // The expected hex has two digits per byte, so halving its length gives the output length,
        // set before Reset.
        hash->SetDigestSize(static_cast<std::int32_t>(expected.size() / 2));
        hash->Reset();
        for (std::size_t pos = 0; pos < input.size(); pos += piece) {
          hash->Absorb(std::string_view(input).substr(pos, piece));
        }
        hash->Finish();
        EXPECT_EQ(ToHex(hash->Digest()), expected) << "pieces of " << piece;
      }
    }
  }
}

// Output lengths across several rate borders, for messages across them too.
TEST_P(Shake, EveryOutputLengthAgreesWithOpenSslOnEveryProcessorPath) {
  const std::string message = RandomBytes(random_, 400);
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (std::int32_t length = 1; length <= 700; ++length) {
      // Lengths past 400 wrap around to shorter prefixes: length 450 hashes 50 bytes and length
      // 400 hashes the empty input.
      const std::string_view input = std::string_view(message).substr(0, length % 400);
      Owned<THash> hash = Case().cls.Create();
      // Half the lengths are set before Reset, half between Absorb and Finish.
      if (length % 2 == 0) hash->SetDigestSize(length);
      hash->Reset();
      hash->Absorb(input);
      if (length % 2 == 1) hash->SetDigestSize(length);
      hash->Finish();
      // The length set after Absorb must hold through Finish.
      ASSERT_EQ(hash->DigestSize(), length);
      ASSERT_EQ(ToHex(hash->Digest()), testing::OpenSslXofHex(Case().openssl_name, input,
                                                              static_cast<std::size_t>(length)))
          << length << " bytes of output";
    }
  }
}

TEST_P(Shake, LengthsOutsideTheRangeAreRefusedAndTheLengthStays) {
  Owned<THash> hash = Case().cls.Create();
  EXPECT_EQ(Case().cls.MinDigestSize(), 1);
  EXPECT_EQ(Case().cls.MaxDigestSize(), kShakeMaxDigestSize);
  EXPECT_TRUE(Case().cls.ExtendableOutput());
  for (const std::int32_t bad : {0, -1, kShakeMaxDigestSize + 1}) {
    EXPECT_THROW(hash->SetDigestSize(bad), EProtection) << bad;
  }
  // After three refused lengths the object still reports the class's default size.
  EXPECT_EQ(hash->DigestSize(), Case().cls.DigestSize());
  hash->SetDigestSize(kShakeMaxDigestSize);
  hash->Reset();
  hash->Absorb("abc");
  hash->Finish();
  const std::string longest = ToHex(hash->Digest());
  // The first 100 bytes of the longest output must equal a 100-byte output on its own.
  EXPECT_EQ(longest.substr(0, 2 * 100), testing::OpenSslXofHex(Case().openssl_name, "abc", 100));
  // The last 32 bytes (64 hex digits) are checked against the OpenSSL output of the full maximum
  // length.
  EXPECT_EQ(longest.substr(longest.size() - 64),
            testing::OpenSslXofHex(Case().openssl_name, "abc", kShakeMaxDigestSize)
                .substr(longest.size() - 64));
}

// A MAC keys the object's digest with the front of the password digest when
// the object gives fewer bytes than the class's default.
TEST_P(Shake, MacKeysAShortDigestWithTheFrontOfThePasswordDigest) {
  auto mac = MakeRef<TMAC>("secret");
  // The reference is the keyed digest at the class's default length, as lowercase hex.
  const std::string keyed_default = Case().cls.DigestOfString("abc", mac.get(), sfHexLower);
  Owned<THash> hash = Case().cls.Create(mac.get());
  hash->SetDigestSize(5);
  hash->Reset();
  hash->Absorb("abc");
  hash->Finish();
  // 10 hex digits are the 5 bytes set above.
  EXPECT_EQ(ToHex(hash->Digest()), keyed_default.substr(0, 10));
}

TEST_P(Shake, HmacRefusesItNamingTheClass) {
  EXPECT_FALSE(THmac::Accepts(Case().cls));
  // FAIL runs only if the constructor does not throw; the catch then checks that the message names
  // the class.
  try {
    THmac hmac(Case().cls, "key");
    FAIL() << "accepted";
  } catch (const EProtection& e) {
    EXPECT_NE(std::string(e.what()).find(Case().cls.ClassName()), std::string::npos) << e.what();
  }
}

// Names each instance after the class that its parameter picks.
INSTANTIATE_TEST_SUITE_P(Both, Shake, ::testing::Values(0, 1), [](const auto& info) {
  return info.param == 0 ? std::string("SHAKE128") : std::string("SHAKE256");
});

}  // namespace
}  // namespace vantrel
