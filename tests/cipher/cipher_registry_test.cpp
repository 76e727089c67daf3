#include <gtest/gtest.h>

#include <string>

#include "cipher/blowfish.h"
#include "cipher/cipher.h"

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

TEST(CipherRegistry, DefaultCipherClassIsBlowfish) {
  EXPECT_EQ(&DefaultCipherClass(), &CipherClassOf<TCipher_Blowfish>());
  EXPECT_EQ(DefaultCipherClass().MaxKeySize(), 56);
}

}  // namespace
}  // namespace vantrel
