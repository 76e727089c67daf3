#include <gtest/gtest.h>

#include <string>

#include "cipher/blowfish.h"
#include "cipher/cipher.h"
#include "cipher/idea.h"
#include "cipher/safer.h"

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

// The SAFER classes are found by their display names (the window's list
// names) and by their full class names, but not by the short class names:
// everything up to the first "_" is dropped first.
TEST(CipherRegistry, SaferAndIdeaTakeTheirPositionsNamesAndRemarks) {
  const struct {
    const TCipherClass* cls;
    std::size_t position;  // counted from 1
    const char* text;
    const char* found_by;
  } kEntries[] = {
      {&CipherClassOf<TCipher_IDEA>(), 4, "IDEA=free for non-commercial", "IDEA"},
      {&CipherClassOf<TCipher_SAFER_K40>(), 6, "SAFER-K40=", "SAFER-K40"},
      {&CipherClassOf<TCipher_SAFER_SK40>(), 7, "SAFER-SK40=Keyscheduling", "SAFER-SK40"},
      {&CipherClassOf<TCipher_SAFER_K64>(), 8, "SAFER-K64=", "SAFER-K64"},
      {&CipherClassOf<TCipher_SAFER_SK64>(), 9, "SAFER-SK64=Keyscheduling", "SAFER-SK64"},
      {&CipherClassOf<TCipher_SAFER_K128>(), 10, "SAFER-K128=", "SAFER-K128"},
      {&CipherClassOf<TCipher_SAFER_SK128>(), 11, "SAFER-SK128=Keyscheduling", "safer-sk128"},
  };
  const TCipherRegistry& registry = CipherRegistry();
  const std::ptrdiff_t blowfish = registry.IndexOf(&CipherClassOf<TCipher_Blowfish>());
  for (const auto& entry : kEntries) {
    SCOPED_TRACE(entry.text);
    const std::ptrdiff_t index = registry.IndexOf(entry.cls);
    ASSERT_GE(index, 0);
    EXPECT_EQ(registry.Text(static_cast<std::size_t>(index)), entry.text);
    EXPECT_EQ(registry.FindAlgorithm(entry.found_by), entry.cls);
    EXPECT_EQ(registry.FindAlgorithm(std::string(entry.cls->ClassName())), entry.cls);
    // Entries of classes still to come are missing, so only the order
    // relative to Blowfish (entry 2) and to each other can be checked.
    EXPECT_GT(index, blowfish);
  }
  for (std::size_t i = 1; i < std::size(kEntries); ++i) {
    EXPECT_LT(registry.IndexOf(kEntries[i - 1].cls), registry.IndexOf(kEntries[i].cls));
  }
  EXPECT_EQ(registry.FindAlgorithm("SAFER_K40"), nullptr);
  EXPECT_EQ(registry.IndexOf(&CipherClassOf<TCipher_SAFER>()), -1);
  EXPECT_EQ(registry.AlgorithmName(&CipherClassOf<TCipher_SAFER>()), "SAFER");
}

}  // namespace
}  // namespace vantrel
