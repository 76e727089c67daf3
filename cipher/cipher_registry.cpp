// The cipher registry's table and the default cipher class.
#include "cipher/blowfish.h"
#include "cipher/cipher.h"
#include "cipher/gost.h"
#include "cipher/q128.h"
#include "cipher/scop.h"
#include "cipher/shark.h"
#include "cipher/square.h"
#include "cipher/tea.h"
#include "cipher/three_way.h"
#include "cipher/twofish.h"

namespace vantrel {

namespace {

// Enrols the cipher classes in their fixed order. An empty name is derived
// from the class name ("TCipher_Blowfish" gives "Blowfish"); an empty remark
// leaves the entry text ending in "=".
void EnrollCipherClasses(TCipherRegistry& registry) {
  // Each class takes its line below as its family is added, so that the
  // final order stays this one:
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_3Way>(), "", "");      // 1
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Blowfish>(), "", "");  // 2
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Gost>(), "", "");      // 3
  //  4 TCipher_IDEA         ""             "free for non-commercial"
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Q128>(), "", "");  // 5
  //  6 TCipher_SAFER_K40    "SAFER-K40"    ""
  //  7 TCipher_SAFER_SK40   "SAFER-SK40"   "Keyscheduling"
  //  8 TCipher_SAFER_K64    "SAFER-K64"    ""
  //  9 TCipher_SAFER_SK64   "SAFER-SK64"   "Keyscheduling"
  // 10 TCipher_SAFER_K128   "SAFER-K128"   ""
  // 11 TCipher_SAFER_SK128  "SAFER-SK128"  "Keyscheduling"
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_SCOP>(), "", "");              // 12
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Shark>(), "", "");             // 13
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Square>(), "", "");            // 14
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_TEA>(), "TEA", "");            // 15
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_TEAN>(), "TEA extended", "");  // 16
  registry.EnrollAlgorithm(&CipherClassOf<TCipher_Twofish>(), "", "");           // 17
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
