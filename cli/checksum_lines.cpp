#include "cli/checksum_lines.h"

#include <algorithm>
#include <optional>

namespace vantrel::cli {

namespace {

bool NeedsEscape(std::string_view name) {
  return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string Escaped(std::string_view name) {
  std::string text;
  for (const char c : name) {
    switch (c) {
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        name += '\\';
        break;
      case 'n':
        name += '\n';
        break;
      case 'r':
        name += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return name;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutBlanksAtStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// "TAG (NAME) = DIGEST", also without the blanks around "(" and "=" ("MD5(NAME)=
// DIGEST" as OpenSSL writes it) or with several ("MD4   (NAME) = DIGEST" as
// rhash pads its tags). The tag holds no blank.
void AddTaggedReadings(std::string_view line, std::vector<ChecksumEntry>& readings) {
  const std::size_t open = line.find('(');
  if (open == 0 || open == std::string_view::npos) return;
  std::string_view tag = line.substr(0, open);
  while (!tag.empty() && IsBlank(tag.back())) tag.remove_suffix(1);
  if (tag.empty() || std::ranges::any_of(tag, IsBlank)) return;
  for (std::size_t close = line.rfind(')'); close != std::string_view::npos && close > open;
       close = line.rfind(')', close - 1)) {
    std::string_view rest = WithoutBlanksAtStart(line.substr(close + 1));
    if (!rest.starts_with('=')) continue;
    rest = WithoutBlanksAtStart(rest.substr(1));
    if (rest.empty() || std::ranges::any_of(rest, IsBlank)) continue;
    readings.push_back({ChecksumLayout::kTagged, std::string(tag), std::string(rest),
                        std::string(line.substr(open + 1, close - open - 1))});
  }
}

// "DIGEST  NAME": the digest, a blank or a TAB, then the name, which may
// start with the marker " " or "*" (the binary marker of other tools).
void AddUntaggedReading(std::string_view line, std::vector<ChecksumEntry>& readings) {
  const auto blank = std::ranges::find_if(line, IsBlank);
  if (blank == line.begin() || blank == line.end()) return;
  const auto digest_size = static_cast<std::size_t>(blank - line.begin());
  std::string_view name = line.substr(digest_size + 1);
  if (name.starts_with(' ') || name.starts_with('*')) name.remove_prefix(1);
  if (name.empty()) return;
  readings.push_back(
      {ChecksumLayout::kUntagged, {}, std::string(line.substr(0, digest_size)), std::string(name)});
}

// "NAME DIGEST": the name runs to the last blank.
void AddNameFirstReading(std::string_view line, std::vector<ChecksumEntry>& readings) {
  const std::size_t blank = line.find_last_of(" \t");
  if (blank == 0 || blank == std::string_view::npos || blank + 1 == line.size()) return;
  readings.push_back({ChecksumLayout::kNameFirst,
                      {},
                      std::string(line.substr(blank + 1)),
                      std::string(line.substr(0, blank))});
}

// "VALUE SIZE NAME": two decimal numbers, each followed by one blank.
void AddValueSizeReading(std::string_view line, std::vector<ChecksumEntry>& readings) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second + 1 == line.size()) return;
  const std::string_view value = line.substr(0, first);
  if (!IsDigits(value) || !IsDigits(line.substr(first + 1, second - first - 1))) return;
  readings.push_back(
      {ChecksumLayout::kValueSize, {}, std::string(value), std::string(line.substr(second + 1))});
}

}  // namespace

std::string ChecksumLine(std::string_view digest, std::string_view name, std::string_view tag) {
  const bool escape = NeedsEscape(name);
  std::string line = escape ? "\\" : "";
  const std::string shown = escape ? Escaped(name) : std::string(name);
  if (tag.empty()) {
    line += std::string(digest) + "  " + shown;
  } else {
    line += std::string(tag) + " (" + shown + ") = " + std::string(digest);
  }
  return line;
}

std::string CheckedName(std::string_view name) {
  if (name.find('\n') == std::string_view::npos) return std::string(name);
  // Built in two steps: GCC 12 at -O3 warns falsely (-Wrestrict) about a
  // literal added to a temporary string.
  std::string checked = "\\";
  checked += Escaped(name);
  return checked;
}

std::vector<ChecksumEntry> ChecksumReadings(std::string_view line) {
  // A list written on another system may end its lines with CR LF; blanks
  // before the first field are skipped.
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = WithoutBlanksAtStart(line);
  std::vector<ChecksumEntry> readings;
  const bool escaped = line.starts_with('\\');
  const std::string_view unescaped = escaped ? line.substr(1) : line;
  AddTaggedReadings(unescaped, readings);
  AddUntaggedReading(unescaped, readings);
  if (escaped) {
    // An escape that means nothing leaves the line without these readings.
    std::erase_if(readings, [](ChecksumEntry& entry) {
      std::optional<std::string> name = Unescaped(entry.name);
      if (name) entry.name = std::move(*name);
      return !name;
    });
  }
  AddNameFirstReading(line, readings);
  AddValueSizeReading(line, readings);
  return readings;
}

}  // namespace vantrel::cli
