// The checksum lines that digest writes and digest --check reads. digest
// writes the two layouts that checksum tools share: "DIGEST  NAME" and the
// tagged "ALGORITHM (NAME) = DIGEST". A name with a backslash, a line end or
// a carriage return is escaped ("\\", "\n", "\r") and its line then starts
// with a backslash, so that every line stays one line. --check also reads
// the layouts in which other tools list a checksum value: "NAME DIGEST"
// (SFV lists) and "VALUE SIZE NAME" (cksum, the value in decimal).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// The line without its line end; an empty tag gives the untagged layout.
std::string ChecksumLine(std::string_view digest, std::string_view name, std::string_view tag);

// The name as a check result shows it: escaped, with the leading backslash,
// only when it holds a line end.
std::string CheckedName(std::string_view name);

// The ways a checksum line lays out its fields.
enum class ChecksumLayout {
  kTagged,     // "TAG (NAME) = DIGEST": the tag names the algorithm
  kUntagged,   // "DIGEST  NAME", as md5sum writes it
  kNameFirst,  // "NAME DIGEST", as SFV lists write a checksum value in hexadecimal
  kValueSize,  // "VALUE SIZE NAME", as cksum writes a checksum value in decimal
};

// One reading of a checksum line.
struct ChecksumEntry {
  ChecksumLayout layout = ChecksumLayout::kUntagged;
  std::string algorithm;  // the tag of a tagged reading; empty otherwise
  std::string digest;     // the digest text as written (kValueSize: the decimal value)
  std::string name;
};

// Every reading of one line (without its line end; a carriage return at its
// end is dropped, as are blanks before it), in this order: the tagged ones,
// the name running to each ")" that is followed by "=" and a digest, from
// the last such ")" back (a digest may hold ")=" itself); the untagged one,
// with a blank or a TAB after the digest and an optional marker " " or "*"
// before the name; the name-first one, split at the last blank; the
// value-size one. Blanks may stand between a tag and "(", and around "=";
// no digest holds a blank. A line that starts with a backslash has its
// name escaped in the tagged and untagged readings. Empty for a line that
// has no reading. Which reading holds is for the caller to decide: the first
// whose digest fits an algorithm of its layout.
std::vector<ChecksumEntry> ChecksumReadings(std::string_view line);

}  // namespace vantrel::cli
