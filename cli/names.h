// The names that the command line accepts for algorithms, formats and modes.
// Algorithm names go through the registries' own lookup; a name that finds no
// class is a usage error, not a fallback to a default class.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

// A class by its short class name ("CRC16_CCITT", "SAFER_K40") or full
// class name, in any letter case, or else as the registry finds it (by a
// registered name such as "Message Digest 5"): every name that list, the
// tags and the completion write is found. Null when none is.
const THashClass* FindHashClass(std::string_view name);
// Raise UsageError "unknown hash: NAME" / "unknown cipher: NAME".
const THashClass& HashClassByName(std::string_view name);
const TCipherClass& CipherClassByName(std::string_view name);

// "copy", "hex", "hexl", "base64", "uu", "xx", a registered format's class
// name (full or short) or display name (any letter case), or a decimal
// format code of a registered format; anything else raises UsageError
// "unknown format: NAME". The code 0 (sfNone) gives no output and is refused
// as well.
TStringFormatCode FormatCodeByName(std::string_view name);
// "cts", "cbc", "cfb", "ofb", "ecb", "ctsmac", "cbcmac", "cfbmac" (any letter
// case); anything else raises UsageError "unknown mode: NAME".
TCipherMode ModeByName(std::string_view name);

bool IsMacMode(TCipherMode mode);

// The accepted names, comma separated, for the help texts.
std::string FormatNames();
std::string ModeNames();

}  // namespace vantrel::cli
