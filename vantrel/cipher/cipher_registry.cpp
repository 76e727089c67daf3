// The cipher registry's table and the default cipher class.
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

#include <string_view>

namespace vantrel {

namespace {

// One row of the enrolment table, passed field by field to EnrollAlgorithm.
struct CipherEntry {
  const TCipherClass& cls;
  std::string_view name;
  std::string_view remark;
};

// Enrols the cipher classes in their fixed order. An empty name is derived
// from the class name ("TCipher_Blowfish" gives "Blowfish"); an empty remark
// leaves the entry text ending in "=".
void EnrollCipherClasses(TCipherRegistry& registry) {
  // Each CipherClassOf call returns the one function-local static class object of its type, so the
  // references here outlive both the table and the registry.
  const CipherEntry table[] = {
      {CipherClassOf<TCipher_3Way>(), "", ""},
      {CipherClassOf<TCipher_Blowfish>(), "", ""},
      {CipherClassOf<TCipher_Gost>(), "", ""},
      {CipherClassOf<TCipher_IDEA>(), "", "free for non-commercial"},
      {CipherClassOf<TCipher_Q128>(), "", ""},
      {CipherClassOf<TCipher_SAFER_K40>(), "SAFER-K40", ""},
      {CipherClassOf<TCipher_SAFER_SK40>(), "SAFER-SK40", "Keyscheduling"},
      {CipherClassOf<TCipher_SAFER_K64>(), "SAFER-K64", ""},
      {CipherClassOf<TCipher_SAFER_SK64>(), "SAFER-SK64", "Keyscheduling"},
      {CipherClassOf<TCipher_SAFER_K128>(), "SAFER-K128", ""},
      {CipherClassOf<TCipher_SAFER_SK128>(), "SAFER-SK128", "Keyscheduling"},
      {CipherClassOf<TCipher_SCOP>(), "", ""},
      {CipherClassOf<TCipher_Shark>(), "", ""},
      {CipherClassOf<TCipher_Square>(), "", ""},
      {CipherClassOf<TCipher_TEA>(), "TEA", ""},
      {CipherClassOf<TCipher_TEAN>(), "TEA extended", ""},
      {CipherClassOf<TCipher_Twofish>(), "", ""},
  };
  // The registry receives the class object's address, one call per row in table order.
  for (const CipherEntry& entry : table)
    registry.EnrollAlgorithm(&entry.cls, entry.name, entry.remark);
}

}  // namespace

TCipherRegistry& MutableCipherRegistry() {
  // The lambda runs only on the first call; concurrent first calls wait for it, as function-local
  // statics are initialised once.
  static TCipherRegistry registry = [] {
    TCipherRegistry filled;
    EnrollCipherClasses(filled);
    return filled;
  }();
  return registry;
}

// This is the same object MutableCipherRegistry returns, so classes an application enrols there
// appear here too; whichever function is called first triggers the fill.
const TCipherRegistry& CipherRegistry() {
  return MutableCipherRegistry();
}

// This is the same static object the registry enrolled, so comparing addresses with a registry
// entry identifies it.
const TCipherClass& DefaultCipherClass() {
  return CipherClassOf<TCipher_Blowfish>();
}

}  // namespace vantrel
