// libFuzzer target: any name, looked up in the hash and the cipher registry
// and given to the managers' setters. A name finds a registered class or
// nothing; the managers select what the registry found, or their default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/managers/hcmngr.h"

namespace {

using namespace vantrel;

void Require(bool condition) {
  if (!condition) std::abort();
}

template <class C>
const C* CheckedFind(const TAlgorithmRegistryOf<C>& registry, std::string_view name) {
  const C* found = registry.FindAlgorithm(name);
  if (found != nullptr) Require(registry.IndexOf(found) >= 0);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const THashClass* hash = CheckedFind(HashRegistry(), name);
  const TCipherClass* cipher = CheckedFind(CipherRegistry(), name);

  THashManager hash_manager;
  TCipherManager cipher_manager;
  hash_manager.SetAlgorithm(name);
  cipher_manager.SetAlgorithm(name);
  Require(&hash_manager.HashClass() == (hash != nullptr ? hash : &DefaultHashClass()));
  Require(&cipher_manager.CipherClass() == (cipher != nullptr ? cipher : &DefaultCipherClass()));
  (void)hash_manager.Algorithm();
  (void)hash_manager.Description();
  (void)cipher_manager.Algorithm();
  (void)cipher_manager.Description();
  return 0;
}
