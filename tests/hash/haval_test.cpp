// HAVAL: the number of passes of each class, the starting values, input in
// pieces across the 128-byte block, Finish without Reset, and the keying by
// a MAC. The published vectors and the trailer boundaries live in
// tests/data/hash/haval.txt.
#include "vantrel/hash/haval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_support.h"
#include "vantrel/hash/mac.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::DigestHex;
using testing::RandomBytes;
using testing::ToHex;

struct HavalClass {
  const THashClass* cls;
  std::int32_t passes;
};

const HavalClass kHavalClasses[] = {
    {&HashClassOf<THash_Haval128>(), 3}, {&HashClassOf<THash_Haval160>(), 3},
    {&HashClassOf<THash_Haval192>(), 4}, {&HashClassOf<THash_Haval224>(), 4},
    {&HashClassOf<THash_Haval256>(), 5},
};

void PrintTo(const HavalClass& c, std::ostream* os) {
  *os << c.cls->ClassName();
}

class HavalClasses : public ::testing::TestWithParam<HavalClass> {
 protected:
  const THashClass& Class() const { return *GetParam().cls; }
  // A fresh object of the class, seen as the class that holds the passes.
  Owned<THash> Create() const { return Class().Create(); }
  static THash_Haval256& AsHaval(Owned<THash>& hash) { return static_cast<THash_Haval256&>(*hash); }
};

TEST_P(HavalClasses, ResetSetsThePassesOfTheDigestLength) {
  Owned<THash> hash = Create();
  EXPECT_EQ(AsHaval(hash).Passes(), 0);
  hash->Reset();
  EXPECT_EQ(AsHaval(hash).Passes(), GetParam().passes);
}

// A count outside 3..5 falls back to the class's own; one inside stays and
// changes the digest (the compression and the trailer's passes field).
TEST_P(HavalClasses, PassesOutsideThreeToFiveFallBackToTheClasss) {
  for (const std::int32_t given : {-1, 0, 2, 6, 100}) {
    Owned<THash> hash = Create();
    AsHaval(hash).SetPasses(given);
    EXPECT_EQ(AsHaval(hash).Passes(), GetParam().passes) << given;
  }
  const std::string own = DigestHex(Class(), "abc");
  for (std::int32_t passes = 3; passes <= 5; ++passes) {
    Owned<THash> hash = Create();
    AsHaval(hash).SetPasses(passes);
    hash->Reset();
    EXPECT_EQ(AsHaval(hash).Passes(), passes);
    hash->Absorb("abc");
    hash->Finish();
    if (passes == GetParam().passes) {
      EXPECT_EQ(ToHex(hash->Digest()), own);
    } else {
      EXPECT_NE(ToHex(hash->Digest()), own) << passes;
    }
  }
}

// Input before the first Reset has no compression chosen yet; it is chosen
// on the spot instead of calling through nothing.
TEST_P(HavalClasses, InputBeforeTheFirstResetChoosesTheCompression) {
  Owned<THash> hash = Create();
  hash->Absorb(std::string(300, 'x'));
  hash->Finish();
  EXPECT_EQ(AsHaval(hash).Passes(), GetParam().passes);
  hash->Reset();
  hash->Absorb("abc");
  hash->Finish();
  EXPECT_EQ(testing::ToHex(hash->Digest()), DigestHex(Class(), "abc"));
}

// A short input before the first Reset reaches the compression only in
// Finish: the trailer must name the passes that then run, as it does when
// the passes were set beforehand.
TEST_P(HavalClasses, FinishBeforeTheFirstResetWritesThePassesThatRun) {
  for (const std::string_view input : {"", "abc", "0123456789"}) {
    SCOPED_TRACE(input);
    Owned<THash> unset = Create();
    unset->Absorb(input);
    unset->Finish();

    Owned<THash> set = Create();
    AsHaval(set).SetPasses(GetParam().passes);
    set->Absorb(input);
    set->Finish();

    EXPECT_EQ(AsHaval(unset).Passes(), GetParam().passes);
    EXPECT_EQ(ToHex(unset->Digest()), ToHex(set->Digest()));
  }
}

TEST_P(HavalClasses, SelfTestDigestIsTheDigestOfTheSelfTestMessage) {
  EXPECT_EQ(Class().SelfTestDigest().size(), static_cast<std::size_t>(Class().DigestSize()));
  EXPECT_EQ(DigestHex(Class(), kHashSelfTestMessage), ToHex(Class().SelfTestDigest()));
  EXPECT_TRUE(Class().SelfTest());
}

// The starting values are the first 256 bits of the fraction of pi, each
// word little-endian; a shorter class shows the leading part of them.
TEST_P(HavalClasses, DigestBufferHoldsTheStartingValues) {
  const std::string pi_words = "886a3f24d308a3852e8a191344737003223809a4d0319f2998fa2e08896c4eec";
  Owned<THash> hash = Create();
  hash->Reset();
  EXPECT_EQ(ToHex(hash->Digest()), pi_words.substr(0, 2 * Class().DigestSize()));
}

// Pieces of 1 byte, pieces that leave 64 to 127 bytes pending, whole blocks
// after a partial one, and random cuts give the digest of the whole input.
TEST_P(HavalClasses, PiecesGiveTheWholeDigest) {
  std::mt19937 random(1992);
  const std::string message = RandomBytes(random, 1300);
  const std::string whole = DigestHex(Class(), message);

  std::vector<std::vector<std::size_t>> cuts = {
      std::vector<std::size_t>(message.size(), 1),
      {100, 128, 90, 200},
      {127, 1, 128, 256, 117, 118},
      {64, 64, 0, 255, 129},
  };
  std::uniform_int_distribution<std::size_t> piece(0, 300);
  for (int run = 0; run < 10; ++run) {
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0; total < message.size(); total += sizes.back()) {
      sizes.push_back(piece(random));
    }
    cuts.push_back(sizes);
  }
  for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
    EXPECT_EQ(DigestHex(Class(), message, cuts[cut]), whole) << "cut " << cut;
  }
}

// Finish folds the chaining words and does not reset: more input continues
// from the folded words, deterministically.
TEST_P(HavalClasses, AbsorbAfterFinishWithoutResetContinues) {
  auto continued = [&] {
    Owned<THash> hash = Class().Create();
    hash->Reset();
    hash->Absorb("abc");
    hash->Finish();
    hash->Absorb("def");
    hash->Finish();
    return ToHex(hash->Digest());
  };
  const std::string first = continued();
  EXPECT_EQ(continued(), first);
  EXPECT_NE(first, DigestHex(Class(), "abc"));
  EXPECT_NE(first, DigestHex(Class(), "abcdef"));
}

TEST_P(HavalClasses, MacPasswordKeysTheChainingValue) {
  testing::ExpectPasswordKeysTheChainingValue(Class());
}

INSTANTIATE_TEST_SUITE_P(AllFive, HavalClasses, ::testing::ValuesIn(kHavalClasses),
                         [](const ::testing::TestParamInfo<HavalClass>& info) {
                           return ShortClassName(info.param.cls);
                         });

// A short class's password digest keys only the leading words; the words
// beyond the digest length keep their starting values.
TEST(HavalMac, ShortPasswordDigestLeavesTheLaterWordsAlone) {
  auto mac = MakeRef<TMAC>("secret");
  THash_Haval128 keyed(mac.get());
  THash_Haval128 plain;
  keyed.Reset();
  plain.Reset();
  const std::span<const std::uint8_t> keyed_words(keyed.DigestBuffer(), 32);
  const std::span<const std::uint8_t> plain_words(plain.DigestBuffer(), 32);
  EXPECT_NE(ToHex(keyed_words.first(16)), ToHex(plain_words.first(16)));
  EXPECT_EQ(ToHex(keyed_words.subspan(16)), ToHex(plain_words.subspan(16)));
}

}  // namespace
}  // namespace vantrel
