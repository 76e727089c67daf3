#include <gtest/gtest.h>

#include <string>

#include "cipher/blowfish.h"
#include "cipher/cipher.h"
#include "cipher/q128.h"
#include "cipher/scop.h"
#include "cipher/twofish.h"

namespace vantrel {
namespace {

TEST(CipherRegistry, BlowfishIsEnrolledUnderItsDerivedName) {
  const TCipherClass* blowfish = &CipherClassOf<TCipher_Blowfish>();
  const TCipherRegistry& registry = CipherRegistry();
  const std::ptrdiff_t index = registry.IndexOf(blowfish);
  ASSERT_GE(index, 0);
  EXPECT_EQ(registry.Text(static_cast<std::size_t>(index)), "Blowfish=");
  EXPECT_EQ(registry.AlgorithmName(blowfish), "Blowfish");
  for (const char* name : {"Blowfish", "BlowFish", "TCipher_Blowfish", "blowfish"}) {
    EXPECT_EQ(registry.FindAlgorithm(name), blowfish) << name;
  }
  EXPECT_EQ(registry.FindAlgorithm("Rijndael"), nullptr);
  EXPECT_EQ(registry.FindAlgorithm(""), nullptr);
}

// Classes enrolled with a derived name and no remark, in the table's order;
// each is found by its short class name in any case and by its class name.
TEST(CipherRegistry, DerivedNamesKeepTheTableOrder) {
  struct Entry {
    const TCipherClass* cls;
    const char* text;
    const char* other_case;
  };
  const Entry entries[] = {
      {&CipherClassOf<TCipher_Blowfish>(), "Blowfish=", "BLOWFISH"},
      {&CipherClassOf<TCipher_Q128>(), "Q128=", "q128"},
      {&CipherClassOf<TCipher_SCOP>(), "SCOP=", "scop"},
      {&CipherClassOf<TCipher_Twofish>(), "Twofish=", "TWOFISH"},
  };
  const TCipherRegistry& registry = CipherRegistry();
  std::ptrdiff_t previous = -1;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.text);
    const std::ptrdiff_t index = registry.IndexOf(e.cls);
    EXPECT_GT(index, previous);
    previous = index;
    ASSERT_GE(index, 0);
    EXPECT_EQ(registry.Text(static_cast<std::size_t>(index)), e.text);
    EXPECT_EQ(registry.FindAlgorithm(e.other_case), e.cls);
    EXPECT_EQ(registry.FindAlgorithm(std::string(e.cls->ClassName())), e.cls);
  }
}

TEST(CipherRegistry, DefaultCipherClassIsBlowfish) {
  EXPECT_EQ(&DefaultCipherClass(), &CipherClassOf<TCipher_Blowfish>());
  EXPECT_EQ(DefaultCipherClass().MaxKeySize(), 56);
}

}  // namespace
}  // namespace vantrel
