// Which hash classes may have written a checksum line, and which digest
// texts count as its digest. A tagged line names its class; a line of any
// other layout names none, and is checked with the -a classes that fit it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checksum_lines.h"
#include "cli/hash_choice.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

// What checking one line takes: the listed file, the classes whose digests
// of it are worked out (in one read), and the digest texts, in the check's
// format, that count as a match for any of them.
struct CheckPlan {
  std::string name;
  std::vector<HashChoice> classes;
  std::vector<std::string> accepted;
};

// Reads checksum lines for the classes given with -a and the digest format
// of the check:
//
// - A tagged line is checked with the class its tag names, at the length the
//   tag carries: any name of the class as FindHashChoice takes it ("SHA256",
//   "SHA2-256", "BLAKE2b-256") or a tag that other tools write for the
//   published algorithm the class computes (rhash's RMD160). A tag of a
//   published algorithm that no class computes to the byte (rhash's
//   SNEFRU-256) names none, and the line is improperly formatted.
// - An untagged line ("DIGEST  NAME") is checked with every -a class whose
//   digest text has the length and the alphabet of its digest (a class of a
//   range of lengths, at the digest's length when -a and --length name none), and is good
//   when one of them gives it: "-a MD4,MD5" checks the lines it wrote for
//   both, whatever their order. No line tells which of several classes of
//   one length wrote it, so each is asked.
// - Lines that give a checksum value as other tools write it, "NAME
//   DIGEST" in hexadecimal (SFV lists) and "VALUE SIZE NAME" in decimal
//   (cksum), are read for the -a classes whose digest is such a value,
//   least significant byte first (CRC-32), when no other layout fits them.
//   The byte count is not compared.
//
// A digest that is not text of the class's digest in the format makes the
// line improperly formatted.
class ChecksumClasses {
 public:
  ChecksumClasses(std::span<const HashChoice> chosen, TStringFormatCode format);

  // The check of one line (without its line end); nothing for a line that is
  // improperly formatted.
  std::optional<CheckPlan> PlanOf(std::string_view line);

  // Whether one of the digests computed for the plan's classes (in their
  // order) is one the plan accepts.
  bool Matches(const CheckPlan& plan, std::span<const std::string> digests) const;

 private:
  std::optional<CheckPlan> PlanOf(const ChecksumEntry& entry);
  // Whether text is a digest of the class in the format: as long as its
  // digests are, and a text the format gives for some bytes (hexadecimal in
  // either letter case).
  bool Fits(const HashChoice& choice, std::string_view text);
  // The choice if text fits it; for a class of a range of lengths whose
  // choice names none, the choice at the length of the text when it is one
  // of the class's, in hexadecimal: b2sum -l and openssl's SHAKE lines carry
  // their length in their digest alone. Nothing when none fits.
  std::optional<HashChoice> Fitting(const HashChoice& choice, std::string_view text);

  // The size of a choice's digest in bytes and as text in the format.
  struct Sizes {
    HashChoice choice;
    std::size_t bytes;
    std::size_t text;
  };
  // Worked out once per choice.
  const Sizes& SizesOf(const HashChoice& choice);

  std::vector<HashChoice> chosen_;
  TStringFormatCode format_;
  std::vector<Sizes> sizes_;
};

}  // namespace vantrel::cli
