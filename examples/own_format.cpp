// Registering an application's own string format: hexadecimal bytes
// separated by colons ("90:01:50"), under a code of its own. Once
// registered, every operation that takes a format code can use it.
#include <vantrel/hash/md4_family.h>
#include <vantrel/protection/string_format.h>

#include <cctype>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

namespace {

class TStringFormat_ColonHex final : public vantrel::TStringFormat {
 public:
  // Once registered, the code that FindStringFormat and every call taking a format code use to
  // reach this format.
  static constexpr vantrel::TStringFormatCode kCode = 30016;

  static const TStringFormat_ColonHex& Class() {
    static const TStringFormat_ColonHex format;
    return format;
  }

  std::string_view ClassName() const override { return "TStringFormat_ColonHex"; }
  std::string DisplayName() const override { return "Hexadecimal with colons"; }
  vantrel::TStringFormatCode Code() const override { return kCode; }

  // Each byte gives two lowercase digits, high nibble first, with a colon before every pair but
  // the first: bytes 90 hex and 01 hex give "90:01".
  std::string ToText(std::string_view bytes) const override {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (!text.empty()) text += ':';
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text;
  }

  std::string FromText(std::string_view text) const override {
    std::string bytes;
    // Reads two digits every three characters; pos + 1 < size stops at the last whole pair, so
    // "56:61:6e" is read at positions 0, 3 and 6 into three bytes.
    for (std::size_t pos = 0; pos + 1 < text.size(); pos += 3) {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(pos, 2)), nullptr, 16));
    }
    return bytes;
  }

  // Text must be pairs of hexadecimal digits joined by single colons; any
  // bytes may become text.
  bool IsValidText(std::string_view value, bool text_in) const override {
    // Bytes turning into text are always accepted, and empty text is zero bytes.
    if (!text_in) return true;
    if (value.empty()) return true;
    // Text for n bytes has 3n − 1 characters, so its length leaves 2 over when divided by 3:
    // "90:01" has 5.
    if (value.size() % 3 != 2) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const bool colon_place = i % 3 == 2;
      const auto c = static_cast<unsigned char>(value[i]);
      if (colon_place ? c != ':' : std::isxdigit(c) == 0) return false;
    }
    return true;
  }
};

}  // namespace

int main() {
  const vantrel::TStringFormat* const formats[] = {&TStringFormat_ColonHex::Class()};
  vantrel::RegisterStringFormats(formats);

  const auto code = TStringFormat_ColonHex::kCode;
  std::cout << vantrel::FindStringFormat(code)->DisplayName() << '\n';
  std::cout << "MD5(abc) = "
            << vantrel::HashClassOf<vantrel::THash_MD5>().DigestOfString("abc", nullptr, code)
            << '\n';
  std::cout << "back: " << vantrel::TextToBinary("56:61:6e", code) << '\n';
  try {
    // "56-61" has a valid length but a dash where the colon must stand, so the format refuses it
    // and the library raises EStringFormat, caught below.
    vantrel::TextToBinary("56-61", code);
  } catch (const vantrel::EStringFormat& error) {
    std::cout << "refused: " << error.what() << '\n';
  }
}
