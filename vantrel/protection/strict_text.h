// The strict reading of text in the string formats: the data characters of a
// format laid out as its own encoding lays them out, and nothing that the
// library's forgiving decoding would skip, guess or complete. A text that
// passes decodes to the bytes its writer meant; anything else is refused with
// the first offending character and its place. The front ends read text
// strictly unless their user asks for the forgiving reading.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vantrel/protection/export.h"
#include "vantrel/protection/string_format.h"

namespace vantrel {

// Text that the strict reading refuses. The message says what is wrong and
// where ("invalid Base64 text: \"-\" at line 1, column 3 (character 3): ...").
class VANTREL_EXPORT EStrictText : public EStringFormat {
 public:
  // An error with its message and the phrase for LenientReading.
  EStrictText(const std::string& message, std::string lenient_reading);
  // What the forgiving reading does with this text instead, as a phrase
  // ("skips such characters"), or empty where it refuses the text too. A
  // front end adds it to the message with the way its user asks for that
  // reading.
  const std::string& LenientReading() const noexcept { return lenient_reading_; }

 private:
  std::string lenient_reading_;
};

// Checks text piece by piece against the strict rules of one format. The
// pieces may be cut anywhere: the check of all pieces refuses exactly what
// the check of the whole text refuses, at the same character.
//
// The rules, by format:
// - hexadecimal (either case of the digits in both formats): pairs of
//   digits; blanks, tabs and line ends only between pairs; no prefix
//   markers or separators; an even number of digits.
// - Base64: the RFC 4648 alphabet in whole groups of four characters, "="
//   only as the padding at the end of a group (a padded group may be followed
//   by further groups, as in texts joined together), line ends anywhere,
//   blanks only at the start or end of a line.
// - UU and XX: lines of a length character (at most 45 bytes) and four data
//   characters for every three bytes, the characters after the last byte's
//   bits being the alphabet's zero character, one line right after the
//   other; no line ends (the forgiving reading refuses them between lines
//   too) and no blanks.
// Line ends, where a format allows them, are LF or CR LF.
class VANTREL_EXPORT TStrictTextCheck {
 public:
  virtual ~TStrictTextCheck() = default;
  // Checks the next piece; raises EStrictText at the first character that
  // the rules refuse.
  virtual void Update(std::string_view text) = 0;
  // Ends the text; raises EStrictText when it ends short (inside a group, a
  // pair or a line).
  virtual void Finish() = 0;
};

// The strict check of the format's registered class (sfDefault: the standard
// format), or nullptr for a class without strict rules: the plain copy, whose
// every text is data, and classes an application registers, whose text the
// forgiving reading alone decides.
VANTREL_EXPORT std::unique_ptr<TStrictTextCheck> NewStrictTextCheck(TStringFormatCode format);

// The decoder of NewTextDecoder with the strict check of NewStrictTextCheck
// run over every piece before it is decoded: its bytes are those of the
// forgiving decoder for every text that the check lets through.
VANTREL_EXPORT std::unique_ptr<TTextDecoder> NewStrictTextDecoder(TStringFormatCode format);

}  // namespace vantrel
