/*
 * Tests what THashManager answers: which hash class it uses, how SetAlgorithm picks a class by
 * registered name, and how Algorithm and Description are derived from that class. A new manager,
 * or one given a null class or an unknown name, answers with DefaultHashClass. THash_Unlisted is a
 * hash class kept out of the registry, to show what the manager reports for such a class.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/managers/hcmngr.h"

namespace vantrel {
namespace {

// A hash class that no registry holds.
class THash_Unlisted final : public THash {
 public:
  static constexpr std::string_view kClassName = "THash_Unlisted";
  // Five bytes, which Description reports as 5 × 8 = 40bit.
  static constexpr std::int32_t kDigestSize = 5;
  static constexpr std::array<std::uint8_t, kDigestSize> kSelfTestDigest{};

  using THash::THash;
  // Returns the descriptor for this class itself, which the manager reads its names and size from.
  const THashClass& ClassType() const override { return HashClassOf<THash_Unlisted>(); }
  std::uint8_t* DigestBuffer() override { return digest_.data(); }

 private:
  std::array<std::uint8_t, kDigestSize> digest_{};
};

TEST(HashManagerTest, NewManagerAnswersTheDefaultClass) {
  THashManager manager;
  // These answers come from a manager whose class was never set.
  EXPECT_EQ(manager.Algorithm(), "Ripe Message Digest 256");
  EXPECT_EQ(manager.Description(), "Hash, 256bit Digestsize");
  EXPECT_EQ(manager.DigestSize(), 32);
  EXPECT_EQ(&manager.HashClass(), &DefaultHashClass());
  EXPECT_FALSE(manager.OnProgress());
}

struct AlgorithmWrite {
  std::string_view name;
  std::string_view class_name;  // the class chosen
  std::string_view algorithm;   // what Algorithm reads back
};

// A name matches the algorithm name, the short name or the class name, without regard to case.
// "SHA" picks THash_SHA and not THash_SHA1, so only whole names match.
constexpr AlgorithmWrite kAlgorithmWrites[] = {
    {"Message Digest 5", "THash_MD5", "Message Digest 5"},
    {"md5", "THash_MD5", "Message Digest 5"},
    {"THash_MD5", "THash_MD5", "Message Digest 5"},
    {"MESSAGE DIGEST 5", "THash_MD5", "Message Digest 5"},
    {"Secure Hash Algorithm 1", "THash_SHA1", "Secure Hash Algorithm 1"},
    {"SHA", "THash_SHA", "Secure Hash Algorithm"},
    // Names without an entry fall back to the default, not to the class
    // chosen before.
    {"Rijndael", "THash_RipeMD256", "Ripe Message Digest 256"},
    {"", "THash_RipeMD256", "Ripe Message Digest 256"},
    {"MD", "THash_RipeMD256", "Ripe Message Digest 256"},
};

TEST(HashManagerTest, AlgorithmChoosesByRegisteredName) {
  for (const AlgorithmWrite& write : kAlgorithmWrites) {
    SCOPED_TRACE(write.name);
    THashManager manager;
    // Tiger is chosen first, so the fallback cases show the default is taken rather than the
    // previous class.
    manager.SetHashClass(&HashClassOf<THash_Tiger>());
    manager.SetAlgorithm(write.name);
    EXPECT_EQ(manager.HashClass().ClassName(), write.class_name);
    EXPECT_EQ(manager.Algorithm(), write.algorithm);
  }
}

struct DescribedClass {
  std::string_view name;  // looked up in the hash registry
  std::string_view description;
};

void PrintTo(const DescribedClass& described, std::ostream* out) {
  *out << described.name;
}

class HashDescriptionTest : public ::testing::TestWithParam<DescribedClass> {};

TEST_P(HashDescriptionTest, GivesRemarkAndDigestSize) {
  // FindAlgorithm also accepts short names such as "MD5" and class names in other letter case such
  // as "Thash_CRC16_Standard".
  const THashClass* cls = HashRegistry().FindAlgorithm(GetParam().name);
  ASSERT_NE(cls, nullptr) << GetParam().name << " is not registered";
  THashManager manager;
  manager.SetHashClass(cls);
  EXPECT_EQ(manager.Description(), GetParam().description);
  // Description always follows the class, so setting it changes nothing.
  manager.SetDescription("Anything at all");
  EXPECT_EQ(manager.Description(), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Registered, HashDescriptionTest,
    ::testing::Values(DescribedClass{"MD5", "Hash, 128bit Digestsize"},
                      DescribedClass{"SHA1", "Hash, 160bit Digestsize"},
                      DescribedClass{"RipeMD320", "Hash, 320bit Digestsize"},
                      DescribedClass{"Haval224", "Hash, 224bit Digestsize"},
                      DescribedClass{"Snefru", "Hash, 256bit Digestsize"},
                      DescribedClass{"Square", "Hash, 128bit Digestsize"},
                      DescribedClass{"CRC32", "Checksum, 32bit Digestsize"},
                      DescribedClass{"XOR16", "Checksum, 16bit Digestsize"},
                      DescribedClass{"Thash_CRC16_Standard", "Checksum, 16bit Digestsize"},
                      DescribedClass{"Sapphire224", "Hash, 224bit Digestsize"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HashManagerTest, UnregisteredClassHasItsShortNameAndOnlyTheSize) {
  THashManager manager;
  manager.SetHashClass(&HashClassOf<THash_Unlisted>());
  // The short name is the class name without its "THash_" prefix. Without a registry entry there
  // is no kind word, only the size: 5 bytes × 8 = 40 bits.
  EXPECT_EQ(manager.Algorithm(), "Unlisted");
  EXPECT_EQ(manager.Description(), "40bit Digestsize");
  EXPECT_EQ(manager.DigestSize(), 5);
}

TEST(HashManagerTest, UnsetClassWriteSelectsTheDefault) {
  THashManager manager;
  manager.SetHashClass(&HashClassOf<THash_MD5>());
  // A null class selects the default instead of keeping MD5.
  manager.SetHashClass(nullptr);
  EXPECT_EQ(&manager.HashClass(), &DefaultHashClass());
}

}  // namespace
}  // namespace vantrel
