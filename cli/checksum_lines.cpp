#include "cli/checksum_lines.h"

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

// "ALGORITHM (NAME) = DIGEST": the algorithm holds no blank, the name runs to
// the last ") = ".
std::optional<ChecksumEntry> TaggedEntry(std::string_view line) {
  const std::size_t open = line.find(" (");
  const std::size_t close = line.rfind(") = ");
  if (open == 0 || open == std::string_view::npos || close == std::string_view::npos ||
      close < open + 2) {
    return std::nullopt;
  }
  ChecksumEntry entry{std::string(line.substr(0, open)), std::string(line.substr(close + 4)),
                      std::string(line.substr(open + 2, close - open - 2))};
  if (entry.algorithm.find(' ') != std::string::npos || entry.digest.empty() ||
      entry.digest.find(' ') != std::string::npos) {
    return std::nullopt;
  }
  return entry;
}

// "DIGEST  NAME" or "DIGEST *NAME" (the binary marker of other tools).
std::optional<ChecksumEntry> UntaggedEntry(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string_view::npos || blank + 2 >= line.size()) {
    return std::nullopt;
  }
  if (line[blank + 1] != ' ' && line[blank + 1] != '*') return std::nullopt;
  return ChecksumEntry{{}, std::string(line.substr(0, blank)), std::string(line.substr(blank + 2))};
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

std::optional<ChecksumEntry> ParseChecksumLine(std::string_view line) {
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  std::optional<ChecksumEntry> entry = TaggedEntry(line);
  if (!entry) entry = UntaggedEntry(line);
  if (!entry || !escaped) return entry;
  std::optional<std::string> name = Unescaped(entry->name);
  if (!name) return std::nullopt;
  entry->name = std::move(*name);
  return entry;
}

}  // namespace vantrel::cli
