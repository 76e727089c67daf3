/*
 * Loads the known-answer data files into a table that maps each section name to its records, then
 * decodes record fields on demand. LoadKnownAnswers lists the folder's .txt files, sorts them and
 * reads each line by line. A header line selects or creates the section's record list, field lines
 * fill the pending record, and a blank line, a new header or the end of the file closes it. Bytes
 * and Input later turn a record's text fields into bytes or a hash message, and SectionMismatches
 * compares the table's section names with a list of class names.
 */
#include "support/known_answers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <stdexcept>

namespace vantrel::testing {

namespace {

// Strips spaces, tabs and a carriage return left by CRLF files from both ends; getline has already
// removed the newline.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Blanks are skipped even inside a pair, so "4 E F9" gives the bytes 0x4E and 0xF9. The variable
// high holds a pending first digit, or -1 when no digit is waiting.
std::vector<std::uint8_t> KnownAnswer::Bytes(std::string_view name) const {
  const auto field = fields.find(name);
  if (field == fields.end()) Fail(origin, "no field " + std::string(name));
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (const char c : field->second) {
    if (c == ' ' || c == '\t') continue;
    const int digit = HexDigit(c);
    if (digit < 0) Fail(origin, "field " + std::string(name) + " is not hexadecimal");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) Fail(origin, "field " + std::string(name) + " has an odd number of digits");
  return bytes;
}

// A text field wins over a hex field when both are given; with neither, Bytes("hex") throws "no
// field hex".
std::string KnownAnswer::Input() const {
  std::string once;
  if (const auto text = fields.find("text"); text != fields.end()) {
    once = text->second;
  } else {
    const std::vector<std::uint8_t> bytes = Bytes("hex");
    once.assign(bytes.begin(), bytes.end());
  }
  // The whole repeat value must be decimal digits. For example, text "abc" with repeat 3 gives
  // "abcabcabc", and repeat 0 gives an empty input.
  std::size_t repeat = 1;
  if (const auto field = fields.find("repeat"); field != fields.end()) {
    const std::string& value = field->second;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), repeat);
    if (error != std::errc{} || end != value.data() + value.size()) Fail(origin, "bad repeat");
  }
  std::string input;
  input.reserve(once.size() * repeat);
  for (std::size_t i = 0; i < repeat; ++i) input += once;
  return input;
}

KnownAnswerTable LoadKnownAnswers(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Sorting makes the read order, and with it the record order within a section, independent of
  // the directory's listing order.
  std::sort(files.begin(), files.end());

  KnownAnswerTable table;
  for (const auto& file : files) {
    std::ifstream in(file);
    if (!in) Fail(file.string(), "cannot be read");
    // Stays null until this file's first header, so each file must open with its own section.
    std::vector<KnownAnswer>* section = nullptr;
    KnownAnswer record;
    // Blank lines in a row push nothing, because an empty record is dropped.
    const auto close_record = [&] {
      if (!record.fields.empty()) section->push_back(std::move(record));
      record = {};
    };
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
      const std::string where = file.filename().string() + ":" + std::to_string(number);
      const std::string_view line = Trim(raw);
      if (line.empty()) {
        if (section != nullptr) close_record();
        continue;
      }
      if (line.front() == '#') continue;
      if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 3) Fail(where, "bad section line");
        if (section != nullptr) close_record();
        // operator[] creates a missing section. A name repeated in this or a later file appends to
        // the same list. The pointer stays valid because std::map insertions do not move existing
        // values.
        section = &table[std::string(line.substr(1, line.size() - 2))];
        continue;
      }
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) Fail(where, "expected 'field = value'");
      if (section == nullptr) Fail(where, "record before the first section");
      const std::string name(Trim(line.substr(0, equals)));
      // The value starts after "= "; a text value keeps its inner blanks.
      std::string_view value = std::string_view(raw).substr(raw.find('=') + 1);
      // Only one space after '=' is dropped. The first '=' in raw is the same as the first '=' in
      // the trimmed line, so later '=' characters stay in the value.
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name != "text") value = Trim(value);
      // Text values are not trimmed, so a CRLF line's carriage return is removed here.
      if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
      // The origin is the location of the record's first field line.
      if (record.fields.empty()) record.origin = where;
      if (!record.fields.emplace(name, std::string(value)).second) {
        Fail(where, "field " + name + " given twice in one record");
      }
    }
    // Closes the last record when a file does not end with a blank line.
    if (section != nullptr) close_record();
  }
  return table;
}

// A section with a header but no records counts as missing. Messages for classes come first, in
// the given order, then those for sections, in name order.
std::vector<std::string> SectionMismatches(const KnownAnswerTable& table,
                                           const std::vector<std::string_view>& class_names) {
  std::vector<std::string> mismatches;
  for (const std::string_view name : class_names) {
    const auto section = table.find(name);
    if (section == table.end() || section->second.empty()) {
      mismatches.push_back(std::string(name) + " has no known answers");
    }
  }
  for (const auto& [name, records] : table) {
    if (std::find(class_names.begin(), class_names.end(), name) == class_names.end()) {
      mismatches.push_back("section [" + name + "] names no registered class");
    }
  }
  return mismatches;
}

std::filesystem::path KnownAnswerFolder(std::string_view kind) {
  return std::filesystem::path(VANTREL_TEST_DATA_DIR) / kind;
}

}  // namespace vantrel::testing
