#include "cli/checksum_lines.h"

#include <algorithm>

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

// "ALGORITHM (NAME) = DIGEST", and the forms without the blanks around "(" and
// "=" ("MD5(NAME)= DIGEST" as OpenSSL writes it). The algorithm holds no blank;
// the name runs to the last ")" that is followed by "=" and a digest.
std::optional<ChecksumEntry> TaggedEntry(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == 0 || open == std::string_view::npos) return std::nullopt;
  std::string_view algorithm = line.substr(0, open);
  if (algorithm.ends_with(' ')) algorithm.remove_suffix(1);
  if (algorithm.empty() || std::ranges::any_of(algorithm, IsBlank)) return std::nullopt;
  for (std::size_t close = line.rfind(')'); close != std::string_view::npos && close > open;
       close = line.rfind(')', close - 1)) {
    std::string_view rest = line.substr(close + 1);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    if (rest.empty() || std::ranges::any_of(rest, IsBlank)) continue;
    return ChecksumEntry{std::string(algorithm), std::string(rest),
                         std::string(line.substr(open + 1, close - open - 1))};
  }
  return std::nullopt;
}

// "DIGEST  NAME": the digest, a blank or a TAB, then the name, which may
// start with the marker " " or "*" (the binary marker of other tools).
std::optional<ChecksumEntry> UntaggedEntry(std::string_view line) {
  const auto blank = std::ranges::find_if(line, IsBlank);
  if (blank == line.begin() || blank == line.end()) return std::nullopt;
  const auto digest_size = static_cast<std::size_t>(blank - line.begin());
  std::string_view name = line.substr(digest_size + 1);
  if (name.starts_with(' ') || name.starts_with('*')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  return ChecksumEntry{{}, std::string(line.substr(0, digest_size)), std::string(name)};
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
  // A list written on another system may end its lines with CR LF; blanks
  // before the digest are skipped.
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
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
