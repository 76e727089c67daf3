// The names that the command line accepts for algorithms, formats and modes.
// Algorithm names go through the registries' own lookup; a name that finds no
// class is a usage error, not a fallback to a default class.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/hash_choice.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

// A class by its short class name ("CRC16_CCITT", "SAFER_K40") or full
// class name, in any letter case, or else as the registry finds it (by a
// registered name such as "Message Digest 5"): every name that list, the
// tags and the completion write is found. Null when none is.
const THashClass* FindHashClass(std::string_view name);
// A class with the digest length its name may carry, as -a and the tags of
// checksum lines name it: a name FindHashClass finds, or one of the names
// other checksum tools give the published algorithms ("sha256", "SHA-256",
// "SHA2-256", "sha3_256", "shake128", "sha512/224", "blake2b"), letter case,
// "-", "_" and "/" ignored. A class with a range of digest lengths may be
// followed by a length in bits ("blake2b-256", "BLAKE2B-512"). Nothing when
// no class is named or the length is not one of the class's.
std::optional<HashChoice> FindHashChoice(std::string_view name);
// The tag of the checksum lines of a choice: the name other checksum tools
// write for the algorithm ("SHA256", "SHA3-256", "BLAKE2b"), followed by
// "-BITS" for a length other than the class's own ("BLAKE2b-256"); the
// short class name for the other classes.
std::string ChecksumTag(const HashChoice& choice);

// The names of the published algorithms that FindHashChoice takes beside the
// class names, in the spelling of the checksum tools ("sha256", "sha3-256",
// "sha512-224", "blake2b"), with the class each names.
std::vector<std::pair<std::string, const THashClass*>> HashAliasNames();

// Raise UsageError "unknown hash: NAME" / "unknown cipher: NAME". A class is
// found by any name FindHashChoice takes; HashClassByName refuses one with a
// length of its own ("blake2b-256"), which only digest takes.
HashChoice HashChoiceByName(std::string_view name);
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
