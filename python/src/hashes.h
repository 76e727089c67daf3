// Names of the hash classes on the Python side, shared by the bindings that
// take a hash by name.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/hash/hash.h"

namespace vantrel::python {

// The Python name of a hash class: hashlib's name where hashlib has the
// algorithm ("sha3_256", "shake_128"), otherwise the lower-case short class
// name ("tiger", "haval256", "sha" for SHA-0).
std::string HashName(const THashClass& cls);

// The registered class of a name: a Python name (in any letter case) first,
// then whatever the hash registry finds (the registered name "Message Digest
// 5", the class name "THash_MD5"). Raises UnknownName.
const THashClass& HashClassByName(std::string_view name);

}  // namespace vantrel::python
