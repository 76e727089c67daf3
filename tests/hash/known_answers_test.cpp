// Every registered hash class against its known answers from tests/data/hash,
// with the input given in one piece and cut into random pieces, on every
// processor path this machine has. A class without data fails here, so adding
// a hash means adding its data.
#include "support/known_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hash_oracles.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::KnownAnswer;
using testing::KnownAnswerTable;
using Bytes = std::vector<std::uint8_t>;

const KnownAnswerTable& Answers() {
  static const KnownAnswerTable table =
      testing::LoadKnownAnswers(testing::KnownAnswerFolder("hash"));
  return table;
}

std::vector<const THashClass*> RegisteredClasses() {
  return testing::ClassesOf(HashRegistry());
}

// The digest of input given to Absorb in pieces of the given sizes (the last
// piece takes the rest).
Bytes DigestInPieces(const THashClass& cls, std::string_view input,
                     const std::vector<std::size_t>& pieces) {
  Owned<THash> hash = cls.Create();
  hash->Reset();
  std::size_t pos = 0;
  for (const std::size_t piece : pieces) {
    const std::size_t size = std::min(piece, input.size() - pos);
    hash->Absorb(input.substr(pos, size));
    pos += size;
  }
  hash->Absorb(input.substr(pos));
  hash->Finish();
  return {hash->Digest().begin(), hash->Digest().end()};
}

// With even_only every piece has even length, for records marked
// "pieces = even": a class that pairs bytes within each Absorb call gives the
// digest of the whole only for even cuts of an even-length input.
std::vector<std::size_t> RandomPieces(std::size_t total, unsigned seed, bool even_only) {
  std::mt19937 random(seed);
  // Mostly short pieces, some spanning several blocks, some empty.
  std::uniform_int_distribution<std::size_t> small(0, 70);
  std::uniform_int_distribution<std::size_t> large(0, 700);
  std::vector<std::size_t> pieces;
  for (std::size_t sum = 0; sum < total;) {
    std::size_t piece = random() % 4 == 0 ? large(random) : small(random);
    if (even_only) piece &= ~std::size_t{1};
    pieces.push_back(piece);
    sum += piece;
  }
  return pieces;
}

class HashKnownAnswers : public ::testing::TestWithParam<const THashClass*> {
 protected:
  const THashClass& Class() const { return *GetParam(); }
  const std::vector<KnownAnswer>& Records() const {
    static const std::vector<KnownAnswer> none;
    const auto section = Answers().find(Class().ClassName());
    return section == Answers().end() ? none : section->second;
  }
};

TEST(HashKnownAnswerData, EveryRegisteredClassHasASectionAndEverySectionAClass) {
  for (const std::string& mismatch :
       testing::SectionMismatches(Answers(), testing::NamesOf(RegisteredClasses()))) {
    ADD_FAILURE() << mismatch << " (tests/data/hash)";
  }
}

TEST_P(HashKnownAnswers, DigestsInOnePieceAndInRandomPiecesOnEveryProcessorPath) {
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(::testing::Message() << "processor path " << CpuFeatureNames(path));
    for (const KnownAnswer& record : Records()) {
      SCOPED_TRACE(record.origin);
      const std::string input = record.Input();
      const Bytes digest = record.Bytes("digest");
      ASSERT_EQ(digest.size(), static_cast<std::size_t>(Class().DigestSize()));
      EXPECT_EQ(DigestInPieces(Class(), input, {}), digest) << "one piece";
      const std::string pieces = record.Has("pieces") ? record.fields.at("pieces") : "any";
      ASSERT_TRUE(pieces == "any" || pieces == "even" || pieces == "whole") << pieces;
      if (pieces == "whole") continue;
      const bool even_only = pieces == "even";
      for (const unsigned seed : {1u, 2u}) {
        EXPECT_EQ(DigestInPieces(Class(), input, RandomPieces(input.size(), seed, even_only)),
                  digest)
            << "random pieces, seed " << seed;
      }
    }
  }
}

// Where an independent library computes the same digest: random messages at
// the block boundaries of 16-, 64- and 128-byte blocks and of random lengths.
class HashOracleAgreement : public HashKnownAnswers {};

TEST_P(HashOracleAgreement, AgreesWithAnIndependentLibrary) {
  const auto oracle = testing::HashOracles().find(Class().ClassName());
  ASSERT_NE(oracle, testing::HashOracles().end());
  std::mt19937 random(7);
  std::vector<std::size_t> lengths = {0,  1,   15,  16,  17,  54,  55,  56,  57,  63, 64,
                                      65, 111, 112, 119, 120, 127, 128, 129, 255, 256};
  for (int i = 0; i < 10; ++i) lengths.push_back(random() % 5000);
  for (const std::size_t length : lengths) {
    std::string message(length, '\0');
    for (char& c : message) c = static_cast<char>(random());
    EXPECT_EQ(testing::ToHex(DigestInPieces(Class(), message, {})), oracle->second(message))
        << length << " bytes";
  }
}

TEST_P(HashKnownAnswers, ClassSelfTestPasses) {
  EXPECT_TRUE(Class().SelfTest());
}

std::string ClassParamName(const ::testing::TestParamInfo<const THashClass*>& info) {
  return ShortClassName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Registered, HashKnownAnswers, ::testing::ValuesIn(RegisteredClasses()),
                         ClassParamName);

std::vector<const THashClass*> ClassesWithAnOracle() {
  std::vector<const THashClass*> classes;
  for (const THashClass* cls : RegisteredClasses()) {
    if (testing::HashOracles().contains(cls->ClassName())) classes.push_back(cls);
  }
  return classes;
}

INSTANTIATE_TEST_SUITE_P(Registered, HashOracleAgreement,
                         ::testing::ValuesIn(ClassesWithAnOracle()), ClassParamName);

}  // namespace
}  // namespace vantrel
