// The stored description of the window's two manager components, as the
// window's form holds it.
#pragma once

#include <string_view>

namespace vantrel::testing {

inline constexpr std::string_view kWindowDescription =
    "[HashManager1: THashManager]\n"
    "Hash = \"THash_MD5\"\n"
    "\n"
    "[CipherManager1: TCipherManager]\n"
    "Mode = cmCTS\n"
    "HashManager = HashManager1\n"
    "Cipher = \"TCipher_Blowfish\"\n";

}  // namespace vantrel::testing
