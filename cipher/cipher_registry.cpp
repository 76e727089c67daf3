// The cipher registry's table and the default cipher class.
#include "cipher/blowfish.h"
#include "cipher/cipher.h"
#include "cipher/idea.h"
#include "cipher/safer.h"

namespace vantrel {

namespace {

// Enrols the cipher classes in their fixed order. An empty name is derived
// from the class name ("TCipher_Blowfish" gives "Blowfish"); an empty remark
// leaves the entry text ending in "=".
void EnrollCipherClasses(TCipherRegistry& registry) {
  // Each class takes its line below as its family is added, so that the
  // final order stays this one:
  //  1 TCipher_3Way         ""             ""
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Blowfish>(), "", "");  // 2
  //  3 TCipher_Gost         ""             ""
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_IDEA>(), "", "free for non-commercial");  // 4
  //  5 TCipher_Q128         ""             ""
  // 6 to 11
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_K40>(), "SAFER-K40", "");
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_SK40>(), "SAFER-SK40", "Keyscheduling");
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_K64>(), "SAFER-K64", "");
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_SK64>(), "SAFER-SK64", "Keyscheduling");
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_K128>(), "SAFER-K128", "");
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SAFER_SK128>(), "SAFER-SK128", "Keyscheduling");
  // 12 TCipher_SCOP         ""             ""
  // 13 TCipher_Shark        ""             ""
  // 14 TCipher_Square       ""             ""
  // 15 TCipher_TEA          "TEA"          ""
  // 16 TCipher_TEAN         "TEA extended" ""
  // 17 TCipher_Twofish      ""             ""
}

}  // namespace

TCipherRegistry& MutableCipherRegistry() {
  static TCipherRegistry registry = [] {
    TCipherRegistry filled;
    EnrollCipherClasses(filled);
    return filled;
  }();
  return registry;
}

const TCipherRegistry& CipherRegistry() {
  return MutableCipherRegistry();
}

const TCipherClass& DefaultCipherClass() {
  return CipherClassOf<TCipher_Blowfish>();
}

}  // namespace vantrel
