#include <gtest/gtest.h>

#include <string>

#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/gost.h"
#include "vantrel/cipher/idea.h"
#include "vantrel/cipher/q128.h"
#include "vantrel/cipher/safer.h"
#include "vantrel/cipher/scop.h"
#include "vantrel/cipher/shark.h"
#include "vantrel/cipher/square.h"
#include "vantrel/cipher/tea.h"
#include "vantrel/cipher/three_way.h"
#include "vantrel/cipher/twofish.h"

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

// The whole table: seventeen entries in their fixed order, each found by its
// list name in any case and by its class name, each class with its sizes
// (block, key, schedule) and creating objects of its own class.
TEST(CipherRegistry, HoldsEveryCipherInTheFixedOrder) {
  const struct {
    const TCipherClass* cls;
    const char* text;
    const char* found_by;
    TCipherContext context;
  } kTable[] = {
      {&CipherClassOf<TCipher_3Way>(), "3Way=", "3WAY", {12, 12, 120}},
      {&CipherClassOf<TCipher_Blowfish>(), "Blowfish=", "blowfish", {8, 56, 4168}},
      {&CipherClassOf<TCipher_Gost>(), "Gost=", "GOST", {8, 32, 32}},
      {&CipherClassOf<TCipher_IDEA>(), "IDEA=free for non-commercial", "idea", {8, 16, 208}},
      {&CipherClassOf<TCipher_Q128>(), "Q128=", "q128", {16, 16, 256}},
      {&CipherClassOf<TCipher_SAFER_K40>(), "SAFER-K40=", "SAFER-K40", {8, 5, 768}},
      {&CipherClassOf<TCipher_SAFER_SK40>(), "SAFER-SK40=Keyscheduling", "SAFER-SK40", {8, 5, 768}},
      {&CipherClassOf<TCipher_SAFER_K64>(), "SAFER-K64=", "safer-k64", {8, 8, 768}},
      {&CipherClassOf<TCipher_SAFER_SK64>(), "SAFER-SK64=Keyscheduling", "SAFER-SK64", {8, 8, 768}},
      {&CipherClassOf<TCipher_SAFER_K128>(), "SAFER-K128=", "SAFER-K128", {8, 16, 768}},
      {&CipherClassOf<TCipher_SAFER_SK128>(),
       "SAFER-SK128=Keyscheduling",
       "safer-sk128",
       {8, 16, 768}},
      {&CipherClassOf<TCipher_SCOP>(), "SCOP=", "scop", {128, 48, 3104}},
      {&CipherClassOf<TCipher_Shark>(), "Shark=", "SHARK", {8, 16, 112}},
      {&CipherClassOf<TCipher_Square>(), "Square=", "square", {16, 16, 288}},
      {&CipherClassOf<TCipher_TEA>(), "TEA=", "tea", {8, 16, 32}},
      {&CipherClassOf<TCipher_TEAN>(), "TEA extended=", "tea EXTENDED", {8, 16, 32}},
      {&CipherClassOf<TCipher_Twofish>(), "Twofish=", "TWOFISH", {16, 32, 4256}},
  };
  const TCipherRegistry& registry = CipherRegistry();
  ASSERT_EQ(registry.Count(), std::size(kTable));
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    SCOPED_TRACE(kTable[i].text);
    EXPECT_EQ(registry.ClassAt(i), kTable[i].cls);
    EXPECT_EQ(registry.Text(i), kTable[i].text);
    EXPECT_EQ(registry.FindAlgorithm(kTable[i].found_by), kTable[i].cls);
    EXPECT_EQ(registry.FindAlgorithm(std::string(kTable[i].cls->ClassName())), kTable[i].cls);
    const TCipherContext context = kTable[i].cls->Context();
    EXPECT_EQ(context.BlockSize, kTable[i].context.BlockSize);
    EXPECT_EQ(context.MaxKeySize, kTable[i].context.MaxKeySize);
    EXPECT_EQ(context.ScheduleSize, kTable[i].context.ScheduleSize);
    EXPECT_EQ(&kTable[i].cls->Create()->ClassType(), kTable[i].cls);
  }
}

TEST(CipherRegistry, DefaultCipherClassIsBlowfish) {
  EXPECT_EQ(&DefaultCipherClass(), &CipherClassOf<TCipher_Blowfish>());
  EXPECT_EQ(DefaultCipherClass().MaxKeySize(), 56);
}

// The SAFER classes are found by their display names (the window's list
// names) and by their full class names, but not by the short class names:
// everything up to the first "_" is dropped first. Their common base is no
// registered class.
TEST(CipherRegistry, SaferShortClassNamesFindNothing) {
  const TCipherRegistry& registry = CipherRegistry();
  EXPECT_EQ(registry.FindAlgorithm("SAFER_K40"), nullptr);
  EXPECT_EQ(registry.IndexOf(&CipherClassOf<TCipher_SAFER>()), -1);
  EXPECT_EQ(registry.AlgorithmName(&CipherClassOf<TCipher_SAFER>()), "SAFER");
}

}  // namespace
}  // namespace vantrel
