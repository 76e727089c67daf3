// The checksum lines that digest writes and digest --check reads, in the two
// layouts that checksum tools share: "DIGEST  NAME" and the tagged
// "ALGORITHM (NAME) = DIGEST". A name with a backslash, a line end or a
// carriage return is escaped ("\\", "\n", "\r") and its line then starts
// with a backslash, so that every line stays one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

// The line without its line end; an empty tag gives the untagged layout.
std::string ChecksumLine(std::string_view digest, std::string_view name, std::string_view tag);

// The name as a check result shows it: escaped, with the leading backslash,
// only when it holds a line end.
std::string CheckedName(std::string_view name);

struct ChecksumEntry {
  std::string algorithm;  // empty for an untagged line
  std::string digest;
  std::string name;
};

// The entry of one line (without its line end; a carriage return at its
// end is dropped, as are blanks before it); nothing for a line in neither
// layout or with an escape that means nothing. The tagged layout is also
// read without its blanks ("MD5(NAME)= DIGEST"), the untagged one with a
// single blank or a TAB after the digest. Whether the digest fits its
// algorithm is the caller's to check.
std::optional<ChecksumEntry> ParseChecksumLine(std::string_view line);

}  // namespace vantrel::cli
