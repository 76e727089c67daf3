#include "vantrel/protection/strict_text.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace vantrel {

EStrictText::EStrictText(const std::string& message, std::string lenient_reading)
    : EStringFormat(message), lenient_reading_(std::move(lenient_reading)) {}

namespace {

// The character as a message shows it: printable ones in double quotes,
// others by name or code.
std::string Shown(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 0x21 && code < 0x7F) return std::string("\"") + c + "\"";
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", code);
  return text;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsBase64Digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// What the forgiving reading does with a character outside the data: skips
// it when the format's alphabet lists it, refuses it otherwise.
std::string SkippedIfListed(std::string_view alphabet, char c) {
  return alphabet.find(c) != std::string_view::npos ? "skips such characters" : "";
}

// The place of the current character in the text, counted from 1, and the
// rule for line ends that every format shares: LF, or CR right before LF.
// Refusals name the place.
class TextPlace {
 public:
  explicit TextPlace(std::string_view format_name) : format_name_(format_name) {}

  // Steps onto c; refuses a CR that c does not follow as LF.
  void Step(char c) {
    if (carriage_return_ && c != '\n') {
      Refuse('\r', "a carriage return is allowed only before a line feed", "");
    }
    ++offset_;
    ++column_;
    carriage_return_ = c == '\r';
  }
  // After a LF: the next character starts a line.
  void NewLine() {
    ++line_;
    column_ = 0;
  }
  // The end of the text: a CR there stands before no LF.
  void Finish() const {
    if (carriage_return_) Refuse('\r', "a carriage return is allowed only before a line feed", "");
  }

  [[noreturn]] void Refuse(char c, std::string_view why, std::string lenient_reading) const {
    throw EStrictText(Prefix() + Shown(c) + " at line " + std::to_string(line_) + ", column " +
                          std::to_string(column_) + " (character " + std::to_string(offset_) +
                          "): " + std::string(why),
                      std::move(lenient_reading));
  }
  // Whether the current character is the first of its line.
  bool FirstOfLine() const { return column_ == 1; }

  // A refusal of the text as a whole, at its end.
  [[noreturn]] void RefuseEnd(std::string_view why, std::string lenient_reading) const {
    throw EStrictText(Prefix() + std::string(why), std::move(lenient_reading));
  }

 private:
  std::string Prefix() const { return "invalid " + std::string(format_name_) + " text: "; }

  std::string_view format_name_;
  std::uint64_t offset_ = 0;  // characters up to the current one
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // of the current character
  bool carriage_return_ = false;
};

class HexCheck final : public TStrictTextCheck {
 public:
  explicit HexCheck(std::string_view forgiving_alphabet) : alphabet_(forgiving_alphabet) {}

  void Update(std::string_view text) override {
    for (const char c : text) {
      place_.Step(c);
      if (IsHexDigit(c)) {
        ++digits_;
        continue;
      }
      const bool line_end = c == '\n' || c == '\r';
      if (line_end || IsBlank(c)) {
        if (digits_ % 2 != 0) {
          place_.Refuse(c,
                        line_end ? "a line end between the two digits of a byte"
                                 : "a blank between the two digits of a byte",
                        "pairs the digits across it");
        }
        if (c == '\n') place_.NewLine();
        continue;
      }
      if (c == '$' || c == 'x' || c == 'X') {
        place_.Refuse(c, "a prefix marker, which hexadecimal text does not hold",
                      "drops the bytes before the first marker and skips later ones");
      }
      place_.Refuse(c, "not a hexadecimal digit", SkippedIfListed(alphabet_, c));
    }
  }

  void Finish() override {
    place_.Finish();
    if (digits_ % 2 != 0) {
      place_.RefuseEnd("it ends with an odd number of hexadecimal digits (" +
                           std::to_string(digits_) + "), so its last byte is cut short",
                       "drops the last digit");
    }
  }

 private:
  TextPlace place_{"hexadecimal"};
  std::string_view alphabet_;
  std::uint64_t digits_ = 0;
};

// What base64 -d reads.
class Base64Check final : public TStrictTextCheck {
 public:
  explicit Base64Check(std::string_view forgiving_alphabet) : alphabet_(forgiving_alphabet) {}

  void Update(std::string_view text) override {
    for (const char c : text) {
      place_.Step(c);
      if (c == '\r') continue;
      if (c == '\n') {
        place_.NewLine();
        line_has_data_ = false;
        blank_after_data_ = false;
        continue;
      }
      if (IsBlank(c)) {
        blank_after_data_ = line_has_data_;
        continue;
      }
      const bool pad = c == '=';
      if (!pad && !IsBase64Digit(c)) RefuseOutsider(c);
      if (blank_after_data_) {
        place_.Refuse(c, "blanks are allowed only at the start or end of a line", "");
      }
      if (pad && in_group_ < 2) {
        place_.Refuse(c, "\"=\" may only pad the third or fourth place of a group", "");
      }
      if (!pad && padded_) place_.Refuse(c, "a group cannot go on after its padding \"=\"", "");
      line_has_data_ = true;
      padded_ = padded_ || pad;
      if (++in_group_ == 4) {
        in_group_ = 0;
        padded_ = false;
      }
    }
  }

  void Finish() override {
    place_.Finish();
    if (in_group_ != 0) {
      place_.RefuseEnd("it ends inside a group of four characters (" + std::to_string(in_group_) +
                           " after the last whole group), so it is cut short or not Base64",
                       "decodes the short group");
    }
  }

 private:
  // A character outside the alphabet, with what the text probably is.
  [[noreturn]] void RefuseOutsider(char c) const {
    if (c == '-' && place_.FirstOfLine()) {
      place_.Refuse(c,
                    "this looks like an armour line (-----BEGIN ...-----), which is not Base64; "
                    "remove the armour lines",
                    "");
    }
    if (c == '-' || c == '_') {
      place_.Refuse(c,
                    "this looks like base64url text, whose \"-\" and \"_\" stand for \"+\" and "
                    "\"/\"; it is not this format",
                    "");
    }
    place_.Refuse(c, "not a Base64 character", SkippedIfListed(alphabet_, c));
  }

  TextPlace place_{"Base64"};
  std::string_view alphabet_;
  int in_group_ = 0;     // characters of the current group, padding included
  bool padded_ = false;  // the current group has its first "="
  bool line_has_data_ = false;
  bool blank_after_data_ = false;
};

// Lines of the UU and XX codings, as their encoder writes them.
class LineCheck final : public TStrictTextCheck {
 public:
  // Bytes in a full line; the largest value of a length character.
  static constexpr int kLineBytes = 45;

  LineCheck(std::string_view format_name, std::string_view forgiving_alphabet)
      : place_(format_name), format_name_(format_name), alphabet_(forgiving_alphabet) {}

  void Update(std::string_view text) override {
    for (const char c : text) {
      place_.Step(c);
      if (c == '\n' || c == '\r') {
        if (left_ > 0) {
          place_.Refuse(c,
                        "a line end after " + std::to_string(line_characters_ - left_) +
                            " of the " + std::to_string(line_characters_) +
                            " data characters of a line",
                        "skips such characters");
        }
        place_.Refuse(c, "a line end between lines, which follow one another without them", "");
      }
      const int value = DataValue(c);
      if (value < 0) {
        place_.Refuse(c, "not " + Article() + " character", SkippedIfListed(alphabet_, c));
      }
      if (left_ == 0) {
        StartLine(c, value);
      } else {
        TakeData(c, value);
      }
    }
  }

  void Finish() override {
    place_.Finish();
    if (left_ > 0) {
      place_.RefuseEnd("it ends inside a line, " + std::to_string(line_characters_ - left_) +
                           " of its " + std::to_string(line_characters_) +
                           " data characters after its length character",
                       "decodes the complete bytes");
    }
  }

 private:
  // The value of a data character (its place among the first 64 of the
  // alphabet), or -1.
  int DataValue(char c) const {
    const std::size_t place = alphabet_.substr(0, 64).find(c);
    return place == std::string_view::npos ? -1 : static_cast<int>(place);
  }

  std::string Article() const {
    return std::string(format_name_.front() == 'U' ? "a " : "an ") + std::string(format_name_);
  }

  // A length character: four data characters follow for every three bytes
  // or part of them; those after the last byte's bits carry nothing.
  void StartLine(char c, int bytes) {
    if (bytes > kLineBytes) {
      place_.Refuse(c,
                    "a length character for " + std::to_string(bytes) +
                        " bytes, where a line holds at most " + std::to_string(kLineBytes),
                    "");
    }
    line_characters_ = 4 * ((bytes + 2) / 3);
    carrying_ = (4 * bytes + 2) / 3;
    left_ = line_characters_;
  }

  void TakeData(char c, int value) {
    const int index = line_characters_ - left_;
    if (index >= carrying_ && value != 0) {
      place_.Refuse(c,
                    "the characters after the last byte of a line must be \"" +
                        std::string(1, alphabet_.front()) + "\"",
                    "");
    }
    --left_;
  }

  TextPlace place_;
  std::string_view format_name_;
  std::string_view alphabet_;
  int line_characters_ = 0;  // data characters of the current line
  int carrying_ = 0;         // of them, those that carry bits of its bytes
  int left_ = 0;             // data characters still to come; 0: a length character is next
};

// Runs the strict check over every piece before the decoder sees it.
class StrictDecoder final : public TTextDecoder {
 public:
  StrictDecoder(std::unique_ptr<TStrictTextCheck> check, std::unique_ptr<TTextDecoder> decoder)
      : check_(std::move(check)), decoder_(std::move(decoder)) {}

  bool Update(std::string_view text, std::string& out) override {
    check_->Update(text);
    return decoder_->Update(text, out);
  }
  void Finish(std::string& out) override {
    check_->Finish();
    decoder_->Finish(out);
  }
  // The strict rules refuse the prefix markers that restart hexadecimal text.
  bool MayRestart() const override { return false; }

 private:
  std::unique_ptr<TStrictTextCheck> check_;
  std::unique_ptr<TTextDecoder> decoder_;
};

}  // namespace

std::unique_ptr<TStrictTextCheck> NewStrictTextCheck(TStringFormatCode format) {
  const TStringFormat* cls = FindStringFormat(format);
  if (cls == &TStringFormat_HEX::Class()) {
    return std::make_unique<HexCheck>(TStringFormat_HEX::Class().Alphabet());
  }
  if (cls == &TStringFormat_HEXL::Class()) {
    return std::make_unique<HexCheck>(TStringFormat_HEXL::Class().Alphabet());
  }
  if (cls == &TStringFormat_MIME64::Class()) {
    return std::make_unique<Base64Check>(TStringFormat_MIME64::Class().Alphabet());
  }
  if (cls == &TStringFormat_UU::Class()) {
    return std::make_unique<LineCheck>("UU", TStringFormat_UU::Class().Alphabet());
  }
  if (cls == &TStringFormat_XX::Class()) {
    return std::make_unique<LineCheck>("XX", TStringFormat_XX::Class().Alphabet());
  }
  return nullptr;
}

std::unique_ptr<TTextDecoder> NewStrictTextDecoder(TStringFormatCode format) {
  std::unique_ptr<TTextDecoder> decoder = NewTextDecoder(format);
  std::unique_ptr<TStrictTextCheck> check = NewStrictTextCheck(format);
  if (check == nullptr) return decoder;
  return std::make_unique<StrictDecoder>(std::move(check), std::move(decoder));
}

}  // namespace vantrel
