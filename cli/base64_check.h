// The strict reading of Base64 text that the command line applies by default:
// what a user of base64 -d expects, rather than the library's forgiving
// decoding (which skips every character outside the alphabet).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vantrel::cli {

// Base64 text that StrictBase64Check refuses.
class Base64TextError : public std::runtime_error {
 public:
  // binary: the text holds bytes that no text holds (control characters but
  // TAB, CR and LF, and bytes of 80 hex and above), so it is probably raw
  // bytes rather than text.
  Base64TextError(const std::string& message, bool binary)
      : std::runtime_error(message), binary_(binary) {}
  bool Binary() const { return binary_; }

 private:
  bool binary_;
};

// Checks Base64 text piece by piece: the RFC 4648 alphabet, whole groups of
// four characters, "=" only as the padding at the end of a group (a padded
// group may be followed by further groups, as in texts joined together),
// line ends (LF or CR LF) anywhere, blanks only at the start or end of a
// line. Text that breaks a rule raises Base64TextError naming the first
// offending character, its place and, where it shows, what the text
// probably is. Text that passes decodes with the library as base64 -d
// decodes it.
class StrictBase64Check {
 public:
  void Update(std::string_view text);
  // Ends the text: it must not end inside a group.
  void Finish() const;

 private:
  [[noreturn]] void Refuse(char c, std::string_view why) const;

  std::uint64_t offset_ = 0;  // characters before the current one
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // of the current character, from 1
  int in_group_ = 0;          // characters of the current group, padding included
  bool padded_ = false;       // the current group has its first "="
  bool line_has_data_ = false;
  bool blank_after_data_ = false;
  bool carriage_return_ = false;  // the last character was CR: only LF may follow
  bool binary_ = false;           // a piece so far held a byte that no text holds
};

}  // namespace vantrel::cli
