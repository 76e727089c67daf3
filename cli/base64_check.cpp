/*
 * Checks Base64 text as it arrives in pieces, so line, column, character count and position in the
 * current group all carry over from one Update call to the next. Update stops at the first broken
 * rule by calling Refuse, which throws Base64TextError. Finish is called after the last piece and
 * refuses text that ends partway through a group. Each error carries whether any piece so far held
 * bytes that text never holds.
 */
#include "cli/base64_check.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vantrel::cli {

namespace {

bool IsBase64Digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The character as a message shows it: printable ones in double quotes,
// others as their code.
std::string Shown(char c) {
  const auto code = static_cast<unsigned char>(c);
  // Codes 21h to 7Eh exclude the space, so a space falls through to the next case and is shown as
  // "a blank".
  if (code >= 0x21 && code < 0x7F) return std::string("\"") + c + "\"";
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", code);
  return text;
}

}  // namespace

void StrictBase64Check::Update(std::string_view text) {
  // A whole piece is looked at, so that raw bytes show as such wherever the
  // first wrong character stands.
  binary_ =
      binary_ || std::ranges::any_of(text, [](char c) {
        const auto code = static_cast<unsigned char>(c);
        // TAB, CR and LF are the only control characters allowed as text; DEL and bytes from 80h
        // up mark the input as binary.
        return code >= 0x80 || code == 0x7F || (code < 0x20 && c != '\t' && c != '\r' && c != '\n');
      });
  for (const char c : text) {
    ++offset_;
    ++column_;
    // The counters step back so the error names the CR itself: in "a\rb", the error is at column
    // 2, character 2.
    if (carriage_return_ && c != '\n') {
      --offset_;  // the message names the carriage return
      --column_;
      Refuse('\r', "a carriage return is allowed only before a line feed");
    }
    if (c == '\r') {
      carriage_return_ = true;
      continue;
    }
    if (c == '\n') {
      carriage_return_ = false;
      ++line_;
      column_ = 0;
      line_has_data_ = false;
      blank_after_data_ = false;
      continue;
    }
    if (c == ' ' || c == '\t') {
      // A blank before any data on the line is allowed; after data, the flag makes the next data
      // character on that line fail.
      blank_after_data_ = line_has_data_;
      continue;
    }
    const bool pad = c == '=';
    if (!pad && !IsBase64Digit(c)) {
      if (c == '-' && column_ == 1) {
        Refuse(c,
               "this looks like an armour line (-----BEGIN ...-----), which is not Base64; "
               "remove the armour lines");
      }
      if (c == '-' || c == '_') {
        Refuse(c,
               "this looks like base64url text, whose \"-\" and \"_\" stand for \"+\" and "
               "\"/\"; it is not this format");
      }
      Refuse(c, "not a Base64 character (--lenient skips such characters)");
    }
    if (blank_after_data_) Refuse(c, "blanks are allowed only at the start or end of a line");
    // in_group_ counts the characters already in the group, so "=" is allowed only when two or
    // three come before it, as in "QQ==".
    if (pad && in_group_ < 2) Refuse(c, "\"=\" may only pad the third or fourth place of a group");
    if (!pad && padded_) Refuse(c, "a group cannot go on after its padding \"=\"");
    line_has_data_ = true;
    padded_ = padded_ || pad;
    // Padding is reset when the group closes, so "QQ==QUJD" passes.
    if (++in_group_ == 4) {
      in_group_ = 0;
      padded_ = false;
    }
  }
}

void StrictBase64Check::Finish() const {
  // Empty text ends on a group boundary and passes.
  if (in_group_ != 0) {
    throw Base64TextError(
        "invalid Base64 text: it ends inside a group of four characters (" +
            std::to_string(in_group_) +
            " after the last whole group), so it is cut short or not Base64 (--lenient decodes "
            "the short group)",
        binary_);
  }
}

void StrictBase64Check::Refuse(char c, std::string_view why) const {
  throw Base64TextError("invalid Base64 text: " + Shown(c) + " at line " + std::to_string(line_) +
                            ", column " + std::to_string(column_) + " (character " +
                            std::to_string(offset_) + "): " + std::string(why),
                        binary_);
}

}  // namespace vantrel::cli
