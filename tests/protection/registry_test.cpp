/*
 * Tests the algorithm registry against a fixture of six enrolled classes that have nothing but a
 * class name. Enrolment order fixes each entry's index. A display name that is empty or blank
 * falls back to the class name with everything up to its first underscore dropped. Lookups ignore
 * letter case, enrolling a class again rewrites its entry in place, and a null class is refused.
 */
#include "vantrel/protection/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

// Stand-in classes: the registry only needs their names.
class NamedClass final : public TClass {
 public:
  explicit constexpr NamedClass(std::string_view name) : name_(name) {}
  std::string_view ClassName() const override { return name_; }

 private:
  // Views the characters given at construction, so they must outlive the object; the constants
  // below pass string literals.
  std::string_view name_;
};

const NamedClass kBlowfish("TCipher_Blowfish");
const NamedClass kSaferK40("TCipher_SAFER_K40");
const NamedClass kTean("TCipher_TEAN");
const NamedClass kThreeWay("TCipher_3Way");
const NamedClass kCrc16("Thash_CRC16_Standard");
// Never enrolled, so it checks lookups and names for a class outside the registry.
const NamedClass kSafer("TCipher_SAFER");
const NamedClass kMD5("THash_MD5");

class RegistryTest : public ::testing::Test {
 protected:
  // Each test starts from this fixture, so indices 0 to 5 run from kThreeWay to kMD5. The two
  // names with no visible text show the derived name.
  void SetUp() override {
    registry_.EnrollAlgorithm(&kThreeWay, "", "");
    registry_.EnrollAlgorithm(&kBlowfish, "  ", "");
    registry_.EnrollAlgorithm(&kSaferK40, "SAFER-K40", "");
    registry_.EnrollAlgorithm(&kTean, "TEA extended", "");
    registry_.EnrollAlgorithm(&kCrc16, "CRC-16 Standard", "Checksum");
    registry_.EnrollAlgorithm(&kMD5, "Message Digest 5", "Hash");
  }
  TAlgorithmRegistry registry_;
};

TEST_F(RegistryTest, EntryTextsKeepEnrolmentOrderAndDeriveEmptyNames) {
  ASSERT_EQ(registry_.Count(), 6u);
  EXPECT_EQ(registry_.Text(0), "3Way=");
  EXPECT_EQ(registry_.Text(1), "Blowfish=");
  EXPECT_EQ(registry_.Text(4), "CRC-16 Standard=Checksum");
  EXPECT_EQ(registry_.IndexOf(&kMD5), 5);
  EXPECT_EQ(registry_.IndexOf(&kSafer), -1);
}

TEST_F(RegistryTest, FindAlgorithmByShortClassNameThenDisplayName) {
  struct Case {
    std::string_view name;
    const TClass* expected;
  };
  // "SAFER_K40" and "CRC16_Standard" find nothing, because their part after the first underscore
  // matches no entry. The empty name also finds nothing, although two entries have no display name
  // of their own.
  const Case cases[] = {
      {"MD5", &kMD5},
      {"md5", &kMD5},
      {"THash_MD5", &kMD5},
      {"Hash_MD5", &kMD5},
      {"Message Digest 5", &kMD5},
      {"message digest 5", &kMD5},
      {"BlowFish", &kBlowfish},
      {"SAFER-K40", &kSaferK40},
      {"TCipher_SAFER_K40", &kSaferK40},
      {"SAFER_K40", nullptr},  // "K40" after dropping up to the first "_"
      {"CRC16_Standard", nullptr},
      {"CRC-16 Standard", &kCrc16},
      {"Thash_CRC16_Standard", &kCrc16},
      {"TEA extended", &kTean},
      {"TEAN", &kTean},
      {"3way", &kThreeWay},
      {"", nullptr},
      {"Rijndael", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry_.FindAlgorithm(c.name), c.expected) << c.name;
  }
}

TEST_F(RegistryTest, AlgorithmNameIsDisplayNameOrShortClassName) {
  EXPECT_EQ(registry_.AlgorithmName(&kTean), "TEA extended");
  EXPECT_EQ(registry_.AlgorithmName(&kBlowfish), "Blowfish");
  // kSafer is not enrolled, yet it still gets a name derived from its class name.
  EXPECT_EQ(registry_.AlgorithmName(&kSafer), "SAFER");
}

TEST_F(RegistryTest, EnrollingAgainReplacesTextInPlace) {
  EXPECT_TRUE(registry_.EnrollAlgorithm(&kSaferK40, "Other", ""));
  EXPECT_EQ(registry_.Count(), 6u);
  EXPECT_EQ(registry_.Text(2), "Other=");
  EXPECT_EQ(registry_.AlgorithmName(&kSaferK40), "Other");
}

// DEL (7Fh) is trimmed like the other control characters; a name of nothing
// else is empty and derives the class name.
TEST_F(RegistryTest, NamesLoseLeadingAndTrailingControlCharactersAndDel) {
  // Trimming removes DEL and tab from both ends but keeps the inner blank.
  EXPECT_TRUE(registry_.EnrollAlgorithm(&kSaferK40, "\x7f Safer 40\t\x7f", ""));
  EXPECT_EQ(registry_.Text(2), "Safer 40=");
  EXPECT_TRUE(registry_.EnrollAlgorithm(&kSaferK40, "\x7f\x7f", ""));
  EXPECT_EQ(registry_.Text(2), "SAFER_K40=");
}

TEST_F(RegistryTest, EnrollingNoClassChangesNothing) {
  EXPECT_FALSE(registry_.EnrollAlgorithm(nullptr, "Nothing", "x"));
  EXPECT_EQ(registry_.Count(), 6u);
}

TEST(SameText, IgnoresLetterCaseBeyondAscii) {
  EXPECT_TRUE(SameText("BlowFish", "blowfish"));
  EXPECT_FALSE(SameText("Blowfish", "Blowfis"));
  EXPECT_TRUE(SameText("\xC3\x84pfel", "\xC3\xA4PFEL"));  // Ä / ä
  // Texts of different byte lengths don't match, even when one is the first byte of the other.
  EXPECT_FALSE(SameText("\xC3\x84", "\xC3"));
}

}  // namespace
}  // namespace vantrel
