// The window's ciphertext computed without the window: a pair of managers
// set up as the window's description sets them up.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/hash/md4_family.h"
#include "vantrel/managers/hcmngr.h"

namespace vantrel::testing {

inline std::string ManagerCiphertext(std::string_view name, std::string_view key,
                                     std::string_view plain) {
  THashManager hash_manager;
  hash_manager.SetHashClass(&HashClassOf<THash_MD5>());
  TCipherManager cipher_manager;
  cipher_manager.SetMode(cmCTS);
  cipher_manager.SetHashManager(&hash_manager);
  cipher_manager.SetAlgorithm(name);
  cipher_manager.InitKey(key);
  return cipher_manager.EncryptText(plain);
}

}  // namespace vantrel::testing
