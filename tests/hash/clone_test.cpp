#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "hash_support.h"
#include "support/known_answers.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/mac.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel {
namespace {

using testing::DigestHex;
using testing::ToHex;

// Prefix lengths around the block sizes of the registered classes (16, 32,
// 48, 64 and 128 bytes) and none at all: a clone taken with the pending
// block empty, partly filled or just completed.
constexpr std::size_t kPrefixSizes[] = {0,  1,  15, 16, 17,  31,  32,  33,  47,  48,
                                        49, 63, 64, 65, 127, 128, 129, 191, 192, 1000};

std::string FinishedHex(THash& hash) {
  hash.Finish();
  return ToHex(hash.Digest());
}

// Digest of a fresh object fed the same two pieces. The XOR checksums depend
// on where one Absorb call ends and the next begins, so the reference takes
// the pieces as the clone's original and the clone took them.
std::string TwoPiecesHex(const THashClass& cls, std::string_view first, std::string_view second,
                         TProtection* successor = nullptr) {
  Owned<THash> hash = cls.Create(successor);
  hash->Reset();
  hash->Absorb(first);
  hash->Absorb(second);
  return FinishedHex(*hash);
}

class EveryHashClass : public ::testing::TestWithParam<const THashClass*> {
 protected:
  const THashClass& cls() const { return *GetParam(); }
  std::mt19937 random_{28};
};

TEST_P(EveryHashClass, CloneAndOriginalContinueIndependentlyFromThePrefix) {
  for (const std::size_t prefix_size : kPrefixSizes) {
    SCOPED_TRACE(prefix_size);
    const std::string prefix = testing::RandomBytes(random_, prefix_size);
    const std::string left = testing::RandomBytes(random_, 70);
    const std::string right = testing::RandomBytes(random_, 5);

    Owned<THash> original = cls().Create();
    original->Reset();
    original->Absorb(prefix);
    Owned<THash> clone = original->Clone();
    ASSERT_NE(clone.get(), original.get());
    EXPECT_EQ(&clone->ClassType(), &cls());

    original->Absorb(left);
    clone->Absorb(right);
    EXPECT_EQ(FinishedHex(*clone), TwoPiecesHex(cls(), prefix, right));
    EXPECT_EQ(FinishedHex(*original), TwoPiecesHex(cls(), prefix, left));
  }
}

TEST_P(EveryHashClass, CloneOfAFinishedObjectKeepsItsDigest) {
  const std::string message = testing::RandomBytes(random_, 100);
  Owned<THash> original = cls().Create();
  original->Reset();
  original->Absorb(message);
  const std::string digest = FinishedHex(*original);

  Owned<THash> clone = original->Clone();
  EXPECT_EQ(ToHex(clone->Digest()), digest);
  original->Reset();
  original->Absorb("other");
  original->Finish();
  EXPECT_EQ(ToHex(clone->Digest()), digest);
}

TEST_P(EveryHashClass, CloneOfAFreshObjectStartsLikeTheOriginal) {
  Owned<THash> original = cls().Create();
  original->Reset();
  Owned<THash> clone = original->Clone();
  original.reset();  // the clone depends on nothing the original holds
  clone->Absorb("abc");
  EXPECT_EQ(FinishedHex(*clone), DigestHex(cls(), "abc"));
}

TEST_P(EveryHashClass, KeyedCloneIsKeyedByTheSameMac) {
  auto mac = MakeRef<TMAC>("secret");
  const std::string prefix = testing::RandomBytes(random_, 77);
  Owned<THash> original = cls().Create(mac.get());
  original->Reset();
  original->Absorb(prefix);
  Owned<THash> clone = original->Clone();
  EXPECT_EQ(clone->Successor(), mac.get());
  EXPECT_EQ(mac->RefCount(), 3);  // mac, original, clone

  original.reset();
  clone->Absorb("tail");
  const std::string keyed = FinishedHex(*clone);
  EXPECT_EQ(keyed, TwoPiecesHex(cls(), prefix, "tail", mac.get()));
  EXPECT_NE(keyed, TwoPiecesHex(cls(), prefix, "tail"));
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryHashClass,
                         ::testing::ValuesIn(testing::ClassesOf(HashRegistry())),
                         [](const auto& info) { return std::string(info.param->ClassName()); });

TEST(HashClone, IsANewObjectWithItsOwnIdentity) {
  auto original = MakeOwned<THash_MD5>();
  original->SetActions(ActionBit(actCalc));
  Ref<THash> counted(original.get());
  const ObjectHandle original_handle(original.get());

  Owned<THash> clone = original->Clone();
  EXPECT_EQ(clone->RefCount(), 0);
  EXPECT_EQ(clone->Actions(), ActionBit(actCalc));
  EXPECT_EQ(original_handle.Get(), original.get());

  // Destroying the clone leaves the original and its handles alone.
  const ObjectHandle clone_handle(clone.get());
  clone.reset();
  EXPECT_TRUE(clone_handle.Expired());
  EXPECT_EQ(original_handle.Get(), original.get());
  EXPECT_EQ(original->RefCount(), 1);
}

TEST(HashClone, SuccessorThatIsGoneIsNotCarriedOver) {
  auto original = MakeOwned<THash_MD5>();
  {
    TMAC mac("secret");  // destroyed at the end of its scope, counted or not
    original->SetSuccessor(&mac);
  }
  EXPECT_EQ(original->Clone()->Successor(), nullptr);
}

// A class that keeps its base's ClassType: a clone would be a base object.
class THash_MD5Renamed final : public THash_MD5 {
 public:
  using THash_MD5::THash_MD5;
};

TEST(HashClone, ClassWithoutItsOwnClassObjectIsRefused) {
  THash_MD5Renamed hash;
  hash.Reset();
  EXPECT_THROW(hash.Clone(), EProtection);
}

TEST(MacClone, KeysLikeTheOriginalAfterTheOriginalIsGone) {
  const THashClass& md5 = HashClassOf<THash_MD5>();
  auto original = MakeOwned<TMAC>("secret");
  const std::string keyed = md5.DigestOfString("abc", original.get(), sfHexLower);
  Owned<TMAC> clone = original->Clone();
  EXPECT_EQ(clone->Password(), "secret");
  EXPECT_NE(clone->Password().data(), original->Password().data());
  original.reset();
  EXPECT_EQ(md5.DigestOfString("abc", clone.get(), sfHexLower), keyed);
}

}  // namespace
}  // namespace vantrel
