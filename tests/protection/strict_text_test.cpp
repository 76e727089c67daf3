// The strict reading of text: what each format's rules refuse, with the
// place and the lenient hint in the message; everything the library's own
// encoders write passes; and pieces cut anywhere are checked as the whole.
#include "vantrel/protection/strict_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// What strict decoding of the text in pieces gave: the bytes, or the
// message and lenient phrase of the refusal.
struct Outcome {
  std::string bytes;
  std::string error;
  std::string lenient;
  // Equality compares all three fields, so a test fails on different bytes, a different message or
  // a different lenient phrase.
  bool operator==(const Outcome&) const = default;
};

// Lets gtest print an outcome when a test fails: the refusal when there is one, otherwise the
// bytes as hexadecimal text.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (!outcome.error.empty()) return out << "error " << outcome.error << " / " << outcome.lenient;
  return out << BinaryToText(outcome.bytes, sfHex);
}

// Feeds the text to a strict decoder in pieces of the given size; for example, pieces of 3 over
// "41 4\n2" are "41 " and "4\n2". The size must be at least one, or the loop never advances. An
// empty text skips Update and only calls Finish.
Outcome DecodeStrictly(std::string_view text, TStringFormatCode format, std::size_t piece) {
  Outcome outcome;
  try {
    const std::unique_ptr<TTextDecoder> decoder = NewStrictTextDecoder(format);
    for (std::size_t start = 0; start < text.size(); start += piece) {
      if (decoder->Update(text.substr(start, piece), outcome.bytes)) outcome.bytes.clear();
    }
    decoder->Finish(outcome.bytes);
  } catch (const EStrictText& error) {
    return {"", error.what(), error.LenientReading()};
  }
  return outcome;
}

// One refused text: its format, the whole expected message, and the lenient phrase, which is empty
// where the refusal names none.
struct Refusal {
  TStringFormatCode format;
  std::string text;
  std::string message;
  std::string lenient;
};

TEST(StrictText, RefusesWithThePlaceAndWhatTheLenientReadingDoes) {
  const Refusal refusals[] = {
      {sfHex, "414",
       "invalid hexadecimal text: it ends with an odd number of hexadecimal digits (3), "
       "so its last byte is cut short",
       "drops the last digit"},
      {sfHex, "41 4\n2",
       "invalid hexadecimal text: byte 0x0A at line 1, column 5 (character 5): "
       "a line end between the two digits of a byte",
       "pairs the digits across it"},
      {sfHexLower, "4 1",
       "invalid hexadecimal text: a blank at line 1, column 2 (character 2): "
       "a blank between the two digits of a byte",
       "pairs the digits across it"},
      {sfHex, "41\r\n0x42",
       "invalid hexadecimal text: \"x\" at line 2, column 2 (character 6): a "
       "prefix marker, which hexadecimal text does not hold",
       "drops the bytes before the first marker and skips later ones"},
      {sfHex, "41:42",
       "invalid hexadecimal text: \":\" at line 1, column 3 (character 3): not a "
       "hexadecimal digit",
       "skips such characters"},
      {sfHex, "4G",
       "invalid hexadecimal text: \"G\" at line 1, column 2 (character 2): not a "
       "hexadecimal digit",
       ""},
      {sfHex, "41\r42",
       "invalid hexadecimal text: byte 0x0D at line 1, column 3 (character 3): a "
       "carriage return is allowed only before a line feed",
       ""},
      {sfHex, "41\r",
       "invalid hexadecimal text: byte 0x0D at line 1, column 3 (character 3): a "
       "carriage return is allowed only before a line feed",
       ""},
      {sfBase64, "-_-_AQID",
       "invalid Base64 text: \"-\" at line 1, column 1 (character 1): this "
       "looks like an armour line (-----BEGIN ...-----), which is not Base64; remove the armour "
       "lines",
       ""},
      {sfBase64, "AQ_D",
       "invalid Base64 text: \"_\" at line 1, column 3 (character 3): this looks "
       "like base64url text, whose \"-\" and \"_\" stand for \"+\" and \"/\"; it is not this "
       "format",
       ""},
      {sfBase64, "AQID.",
       "invalid Base64 text: \".\" at line 1, column 5 (character 5): not a "
       "Base64 character",
       ""},
      {sfBase64, "AQID(",
       "invalid Base64 text: \"(\" at line 1, column 5 (character 5): not a "
       "Base64 character",
       "skips such characters"},
      {sfBase64, "YWJjZGV",
       "invalid Base64 text: it ends inside a group of four characters (3 "
       "after the last whole group), so it is cut short or not Base64",
       "decodes the short group"},
      {sfDefault, "QU JD",
       "invalid Base64 text: \"J\" at line 1, column 4 (character 4): blanks "
       "are allowed only at the start or end of a line",
       ""},
      {sfUU, "!80`C",
       "invalid UU text: \"C\" at line 1, column 5 (character 5): the characters "
       "after the last byte of a line must be \"`\"",
       ""},
      {sfUU, "#86)\nC",
       "invalid UU text: byte 0x0A at line 1, column 5 (character 5): a line "
       "end after 3 of the 4 data characters of a line",
       "skips such characters"},
      {sfXX, "1MK7X\r\n1MK7X",
       "invalid XX text: byte 0x0D at line 1, column 6 (character 6): a "
       "line end between lines, which follow one another without them",
       ""},
      {sfUU, "#86)",
       "invalid UU text: it ends inside a line, 3 of its 4 data characters after "
       "its length character",
       "decodes the complete bytes"},
      {sfUU, "#86 )C",
       "invalid UU text: a blank at line 1, column 4 (character 4): not a UU "
       "character",
       "skips such characters"},
      {sfUU, "a", "invalid UU text: \"a\" at line 1, column 1 (character 1): not a UU character",
       ""},
      {sfUU, "N",
       "invalid UU text: \"N\" at line 1, column 1 (character 1): a length character "
       "for 46 bytes, where a line holds at most 45",
       ""},
      {sfXX, "1NK9 U",
       "invalid XX text: a blank at line 1, column 5 (character 5): not an XX "
       "character",
       "skips such characters"},
  };
  for (const Refusal& refusal : refusals) {
    // Each text is cut into single characters, into pieces of three and into one piece, and must
    // get the same refusal every time. So the decoder carries its place and any unfinished group
    // from one piece to the next.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, refusal.text.size()}) {
      SCOPED_TRACE(refusal.text + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(DecodeStrictly(refusal.text, refusal.format, piece),
                (Outcome{"", refusal.message, refusal.lenient}));
    }
  }
}

TEST(StrictText, LetsThroughWhatTheFormatsWrite) {
  // Hand-written texts cover blanks around Base64 lines, padding followed by more groups,
  // mixed-case hex digits and a UU line of length zero.
  const struct {
    TStringFormatCode format;
    std::string text;
    std::string bytes;
  } accepted[] = {
      {sfHex, "", ""},
      {sfHex, "41 42\r\n\t43\n", "ABC"},
      {sfHex, "4a4B", "JK"},
      {sfHexLower, "4A 4b", "JK"},
      {sfBase64, "  QUJD  \n\n\tQUJD\r\n", "ABCABC"},
      {sfBase64, "QUI=QUJD", "ABABC"},
      {sfUU, "#86)C#86)C", "abcabc"},
      {sfUU, "!80``", "a"},
      {sfUU, "`", ""},
      {sfXX, "1MK7X", "abc"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.text);
    // A piece one longer than the text hands it to Update in a single call, or skips Update when
    // the text is empty.
    EXPECT_EQ(DecodeStrictly(c.text, c.format, c.text.size() + 1), (Outcome{c.bytes, "", ""}));
  }

  // Every length the encoders write, and two texts joined (with a line end
  // between them where the format has line ends).
  std::mt19937 random(38);
  // The fixed seed gives the same random data, and so the same failing text, on every run.
  for (const TStringFormatCode format : {sfHex, sfHexLower, sfBase64, sfUU, sfXX}) {
    for (std::size_t size = 0; size <= 200; ++size) {
      std::string data(size, '\0');
      for (char& byte : data) byte = static_cast<char>(random());
      // Sizes 0 to 200 cover every length a final group or line can have, and each must decode
      // back to its data.
      const std::string text = BinaryToText(data, format);
      SCOPED_TRACE(std::to_string(format) + ": " + text);
      ASSERT_EQ(DecodeStrictly(text, format, 7), (Outcome{data, "", ""}));
      // UU and XX texts are joined directly, because their lines follow one another with no line
      // end. Hex and Base64 texts take a CR LF between the two copies.
      const std::string line_end = format == sfUU || format == sfXX ? "" : "\r\n";
      ASSERT_EQ(DecodeStrictly(text + line_end + text, format, 64), (Outcome{data + data, "", ""}));
    }
  }
}

// Formats without strict rules get no check, and the strict decoder reads them the way the lenient
// one does.
TEST(StrictText, FormatsWithoutStrictRulesDecodeAsTheForgivingReading) {
  EXPECT_EQ(NewStrictTextCheck(sfCopy), nullptr);
  EXPECT_EQ(NewStrictTextCheck(sfNone), nullptr);
  // Copy passes every byte through unchanged, non-ASCII bytes included, even when cut into pieces
  // of two.
  EXPECT_EQ(DecodeStrictly("any \xFF text", sfCopy, 2), (Outcome{"any \xFF text", "", ""}));
}

}  // namespace
}  // namespace vantrel
