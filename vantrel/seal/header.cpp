/*
 * Parses and builds the header of a sealed file. ReadHeader pulls lines through LineReader, which
 * enforces the line and total size limits. It gathers into Header::mac_input exactly the bytes the
 * MAC covers: the version line, each stanza line and body line, then the "---" of the MAC line.
 * WriteHeader produces the same text and computes its MAC from the file key. HeaderMacMatches
 * recomputes that MAC over the kept bytes, so verification relies on ReadHeader keeping each
 * covered byte in order.
 */
#include "vantrel/seal/header.h"

#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/primitives.h"

namespace vantrel::seal {

namespace {

constexpr std::size_t kBodyColumns = 64;
constexpr std::string_view kStanzaMark = "-> ";
constexpr std::string_view kMacMark = "---";

[[noreturn]] void Refuse(const std::string& what) {
  throw ESealError(TSealFault::kHeader, "Damaged header: " + what);
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void MacOf(std::string_view mac_input, const TFileKey& file_key, std::span<std::uint8_t, 32> mac) {
  std::array<std::uint8_t, 32> key;
  ScopeExit wipe([&] { SecureWipe(key.data(), key.size()); });
  // The HMAC key comes from the file key with the label "header" and an empty salt. ScopeExit
  // wipes it on any exit, exceptions included.
  DeriveKey(file_key.Bytes(), {}, "header", key);
  HmacSha256(key, Bytes(mac_input), mac);
}

// Reads the header's lines one by one and keeps the bytes they cover.
class LineReader {
 public:
  explicit LineReader(BufferedInput& input, std::string& kept) : input_(input), kept_(kept) {}

  // The next line without its line feed; refuses a missing line feed, an
  // overlong line and a header past its size limit.
  std::string Next() {
    std::string line;
    switch (input_.ReadLine(line, kMaxHeaderLine)) {
      case BufferedInput::Line::kTooLong:
        Refuse("a line longer than " + std::to_string(kMaxHeaderLine) + " bytes");
      case BufferedInput::Line::kEnd:
        // Reaching the end with nothing read at all means empty input, which is reported apart
        // from a truncated header.
        if (line.empty() && kept_.empty()) {
          throw ESealError(TSealFault::kHeader, "The input is empty: no sealed file");
        }
        Refuse("the header ends without its MAC line");
      case BufferedInput::Line::kComplete:
        break;
    }
    // The +1 counts the line feed that Keep will add, so mac_input stays within kMaxHeaderSize.
    if (kept_.size() + line.size() + 1 > kMaxHeaderSize) Refuse("the header is too long");
    return line;
  }
  // Adds the line and its line feed to the bytes the MAC covers.
  void Keep(std::string_view line) {
    kept_.append(line);
    kept_.push_back('\n');
  }

 private:
  BufferedInput& input_;
  std::string& kept_;
};

std::vector<std::string> StanzaArguments(std::string_view text) {
  std::vector<std::string> args;
  for (;;) {
    const std::size_t blank = text.find(' ');
    const std::string_view arg = text.substr(0, blank);
    // A double blank, a leading or trailing blank, or no arguments at all gives an empty argument,
    // which is refused.
    if (!IsStanzaArgument(arg)) Refuse("a stanza argument that is empty or not printable");
    args.emplace_back(arg);
    if (blank == std::string_view::npos) return args;
    text.remove_prefix(blank + 1);
  }
}

// The body lines of a stanza: full lines of 64 columns, then one shorter
// line, which may be empty; the Base64 of the whole must be canonical.
std::vector<std::uint8_t> StanzaBody(LineReader& lines) {
  std::string text;
  for (;;) {
    const std::string line = lines.Next();
    if (line.size() > kBodyColumns) Refuse("a stanza body line longer than 64 columns");
    lines.Keep(line);
    text += line;
    // The first line shorter than 64 ends the body. A 32-byte body is 43 characters on one line,
    // while a 48-byte body fills one full line and needs an empty line after it.
    if (line.size() < kBodyColumns) break;
  }
  std::optional<std::vector<std::uint8_t>> body = DecodeBase64(text, Padding::kNone);
  if (!body) Refuse("a stanza body that is not canonical Base64");
  return std::move(*body);
}

}  // namespace

bool IsStanzaArgument(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

Header ReadHeader(BufferedInput& input) {
  Header header;
  LineReader lines(input, header.mac_input);
  const std::string version = lines.Next();
  // The whole first line must equal the version line; the line feed is added because kVersionLine
  // includes it.
  if (version + '\n' != kVersionLine) {
    // Another version under the same prefix is named in the error; any other first line is
    // reported as not a sealed file.
    if (version.starts_with("age-encryption.org/")) Refuse("unknown version " + version);
    throw ESealError(TSealFault::kHeader, "The input is not a sealed file");
  }
  lines.Keep(version);
  for (;;) {
    const std::string line = lines.Next();
    if (line.starts_with(kStanzaMark)) {
      lines.Keep(line);
      TStanza stanza;
      stanza.args = StanzaArguments(std::string_view(line).substr(kStanzaMark.size()));
      stanza.body = StanzaBody(lines);
      header.stanzas.push_back(std::move(stanza));
      continue;
    }
    if (!line.starts_with(kMacMark)) Refuse("a line that is neither a stanza nor the MAC");
    // At least one stanza is required, and this is checked only once the MAC line is reached.
    if (header.stanzas.empty()) Refuse("no recipient stanza");
    // The MAC covers only the "---", not the blank and MAC text after it.
    header.mac_input.append(kMacMark);
    const std::string_view rest = std::string_view(line).substr(kMacMark.size());
    if (!rest.starts_with(' ')) Refuse("the MAC line lacks its MAC");
    // A 32-byte MAC is 43 unpadded Base64 characters, so the rest must be one blank plus 43, that
    // is 44.
    const std::optional<std::size_t> length =
        rest.size() == 44 ? DecodeBase64Into(rest.substr(1), Padding::kNone, header.mac)
                          : std::nullopt;
    if (!length || *length != header.mac.size()) Refuse("a MAC that is not 32 bytes of Base64");
    return header;
  }
}

std::string WriteHeader(std::span<const TStanza> stanzas, const TFileKey& file_key) {
  std::string text(kVersionLine);
  for (const TStanza& stanza : stanzas) {
    text += kStanzaMark;
    for (std::size_t i = 0; i < stanza.args.size(); ++i) {
      if (i > 0) text += ' ';
      text += stanza.args[i];
    }
    text += '\n';
    const std::string body = EncodeBase64(stanza.body, Padding::kNone);
    // Full lines, then the shorter last line, empty when the body fills
    // its lines exactly.
    for (std::size_t at = 0;; at += kBodyColumns) {
      // At the body's end, substr yields an empty view. So a body whose length is a multiple of 64
      // characters, or an empty body, ends with an empty line.
      const std::string_view line = std::string_view(body).substr(at, kBodyColumns);
      text.append(line);
      text += '\n';
      if (line.size() < kBodyColumns) break;
    }
  }
  text += kMacMark;
  std::array<std::uint8_t, 32> mac;
  // The MAC is taken over the text up to and including "---", the same bytes ReadHeader keeps in
  // mac_input.
  MacOf(text, file_key, mac);
  text += ' ';
  text += EncodeBase64(mac, Padding::kNone);
  text += '\n';
  return text;
}

bool HeaderMacMatches(const Header& header, const TFileKey& file_key) {
  std::array<std::uint8_t, 32> mac;
  MacOf(header.mac_input, file_key, mac);
  return SameBytes(mac, header.mac);
}

}  // namespace vantrel::seal
