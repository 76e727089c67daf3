#include "vantrel/protection/string_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "vantrel/protection/messages.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

// Alphabets: the data characters first (a character's value is its position
// among them), then the further characters that a text may hold.
constexpr std::string_view kHexAlphabet = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kHexLowerAlphabet =
    "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kMime64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    "= $()[]{},;:-_\\*\"'\t\n\r";
constexpr std::string_view kUUAlphabet =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r";
constexpr std::string_view kXXAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r";
static_assert(kHexAlphabet.size() == 48 && kHexLowerAlphabet.size() == 48);
static_assert(kMime64Alphabet.size() == 85);
static_assert(kUUAlphabet.size() == 68 && kXXAlphabet.size() == 74);

// Base64, UU and XX carry six bits per data character.
constexpr std::uint8_t kDataCharacters = 64;
constexpr std::uint8_t kBase64Pad = 64;  // position of "=" in the Base64 alphabet
// Bytes in a full UU or XX line; also the largest value of a length character.
constexpr std::size_t kLineBytes = 45;

// Position of every character in an alphabet, or kNotInAlphabet. Positions
// past kLastPosition (only possible in a long alphabet of a further class)
// are stored as kLastPosition: they are further characters either way.
using PositionTable = std::array<std::uint8_t, 256>;
constexpr std::uint8_t kNotInAlphabet = 255;
constexpr std::uint8_t kLastPosition = 254;

constexpr PositionTable MakePositionTable(std::string_view alphabet) {
  PositionTable table{};
  table.fill(kNotInAlphabet);
  // Backwards, so that the first occurrence of a character wins.
  for (std::size_t i = alphabet.size(); i-- > 0;) {
    table[static_cast<std::uint8_t>(alphabet[i])] =
        static_cast<std::uint8_t>(std::min<std::size_t>(i, kLastPosition));
  }
  return table;
}

constexpr PositionTable kHexPositions = MakePositionTable(kHexAlphabet);
constexpr PositionTable kHexLowerPositions = MakePositionTable(kHexLowerAlphabet);
constexpr PositionTable kMime64Positions = MakePositionTable(kMime64Alphabet);
constexpr PositionTable kUUPositions = MakePositionTable(kUUAlphabet);
constexpr PositionTable kXXPositions = MakePositionTable(kXXAlphabet);

struct KnownAlphabet {
  std::string_view alphabet;
  const PositionTable* positions;
};
constexpr std::array<KnownAlphabet, 5> kKnownAlphabets{{
    {kHexAlphabet, &kHexPositions},
    {kHexLowerAlphabet, &kHexLowerPositions},
    {kMime64Alphabet, &kMime64Positions},
    {kUUAlphabet, &kUUPositions},
    {kXXAlphabet, &kXXPositions},
}};

// The position table of an alphabet: the precomputed one for the codings of
// this file, built on the spot for the alphabet of a further class.
PositionTable PositionsOf(std::string_view alphabet) {
  for (const KnownAlphabet& known : kKnownAlphabets) {
    if (known.alphabet == alphabet) return *known.positions;
  }
  return MakePositionTable(alphabet);
}

// Hexadecimal decoding is the same for both cases of the digits: the value of
// a digit, kHexMarker for a prefix marker, kHexSkip for everything else.
constexpr std::uint8_t kHexMarker = 16;
constexpr std::uint8_t kHexSkip = 17;

constexpr PositionTable MakeHexDigitTable() {
  PositionTable table{};
  table.fill(kHexSkip);
  for (std::uint8_t i = 0; i < 10; ++i) table['0' + i] = i;
  for (std::uint8_t i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(10 + i);
    table['a' + i] = static_cast<std::uint8_t>(10 + i);
  }
  table['X'] = kHexMarker;
  table['x'] = kHexMarker;
  table['$'] = kHexMarker;
  return table;
}
constexpr PositionTable kHexDigits = MakeHexDigitTable();

inline std::uint8_t At(const PositionTable& table, char c) {
  return table[static_cast<std::uint8_t>(c)];
}

inline const std::uint8_t* BytesOf(std::string_view bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// The largest number of bytes that text of the given length decodes to when
// every four data characters give at most three bytes.
constexpr std::size_t SixBitDecodedBound(std::size_t text_size) {
  return text_size / 4 * 3 + text_size % 4 * 3 / 4;
}

// Writes the 24 bits of group as four characters, the high six bits first.
inline char* WriteQuad(char* out, std::uint32_t group, std::string_view alphabet) {
  out[0] = alphabet[group >> 18 & 63];
  out[1] = alphabet[group >> 12 & 63];
  out[2] = alphabet[group >> 6 & 63];
  out[3] = alphabet[group & 63];
  return out + 4;
}

// Writes the first count (at most 3) bytes of the 24-bit group, high first.
inline char* WriteGroupBytes(char* out, std::uint32_t group, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(group >> (16 - 8 * i));
  return out + count;
}

// The bytes of a group of fewer than four data characters: their bits, high
// aligned, give one byte less than characters (none for one character).
inline char* WritePartialGroup(char* out, std::uint32_t bits, int characters) {
  if (characters < 2) return out;
  return WriteGroupBytes(out, bits << (6 * (4 - characters)), characters - 1);
}

[[noreturn]] void ThrowNotValid(const TStringFormat& format) {
  throw EStringFormat(FormatMessage(messages::kNotValidFormat, {format.DisplayName()}));
}

std::vector<const TStringFormat*>& FormatList() {
  static std::vector<const TStringFormat*> list{
      &TStringFormat::Class(),        &TStringFormat_HEX::Class(), &TStringFormat_HEXL::Class(),
      &TStringFormat_MIME64::Class(), &TStringFormat_UU::Class(),  &TStringFormat_XX::Class(),
  };
  return list;
}

// The bytes at value: size of them, or those before the first zero byte when
// size is negative.
std::string_view ViewOf(const void* value, std::int64_t size) {
  const char* chars = static_cast<const char*>(value);
  if (size < 0) return std::string_view(chars, std::strlen(chars));
  return std::string_view(chars, static_cast<std::size_t>(size));
}

const TStringFormat& FormatOrThrow(TStringFormatCode code) {
  const TStringFormat* format = FindStringFormat(code);
  if (format == nullptr) {
    throw EStringFormat(FormatMessage(messages::kStringFormatNotExists, {std::to_string(code)}));
  }
  return *format;
}

}  // namespace

// TStringFormat: the plain copy.

const TStringFormat& TStringFormat::Class() {
  static constinit const TStringFormat instance;
  return instance;
}

std::string TStringFormat::FromText(std::string_view text) const {
  return std::string(text);
}

std::string TStringFormat::ToText(std::string_view bytes) const {
  return std::string(bytes);
}

std::string TStringFormat::DisplayName() const {
  if (this == &TStringFormat::Class()) return std::string(messages::kFormatCopy);
  return ShortClassName(this);
}

bool TStringFormat::IsValidText(std::string_view, bool) const {
  return true;
}

// Hexadecimal.

const TStringFormat_HEX& TStringFormat_HEX::Class() {
  static constinit const TStringFormat_HEX instance;
  return instance;
}

std::string TStringFormat_HEX::ToText(std::string_view bytes) const {
  const std::string_view alphabet = Alphabet();
  std::string text(2 * bytes.size(), '\0');
  char* out = text.data();
  for (const std::uint8_t byte : std::span(BytesOf(bytes), bytes.size())) {
    *out++ = alphabet[byte >> 4];
    *out++ = alphabet[byte & 15];
  }
  return text;
}

// Digits pair into bytes; everything but digits and markers is skipped. The
// first marker ("X", "x" or "$") starts the output afresh, so text such as
// "garbage$0A1B" gives just the bytes after the prefix; later markers are
// skipped like any other separator.
std::string TStringFormat_HEX::FromText(std::string_view text) const {
  std::string bytes(text.size() / 2, '\0');
  char* const begin = bytes.data();
  char* out = begin;
  bool marker_seen = false;
  int high = -1;  // pending first digit of a pair
  for (const char c : text) {
    const std::uint8_t value = At(kHexDigits, c);
    if (value < 16) {
      if (high < 0) {
        high = value;
      } else {
        *out++ = static_cast<char>(high << 4 | value);
        high = -1;
      }
    } else if (value == kHexMarker && !marker_seen) {
      marker_seen = true;
      out = begin;
      high = -1;
    }
  }
  bytes.resize(static_cast<std::size_t>(out - begin));
  return bytes;
}

std::string TStringFormat_HEX::DisplayName() const {
  return std::string(messages::kFormatHex);
}

// Text is valid when each of its characters occurs somewhere in the whole
// alphabet; bytes are always valid.
bool TStringFormat_HEX::IsValidText(std::string_view value, bool text_in) const {
  if (!text_in) return true;
  const PositionTable positions = PositionsOf(Alphabet());
  return std::ranges::all_of(value, [&](char c) { return At(positions, c) != kNotInAlphabet; });
}

std::string_view TStringFormat_HEX::Alphabet() const {
  return kHexAlphabet;
}

const TStringFormat_HEXL& TStringFormat_HEXL::Class() {
  static constinit const TStringFormat_HEXL instance;
  return instance;
}

std::string TStringFormat_HEXL::DisplayName() const {
  return std::string(messages::kFormatHexLower);
}

std::string_view TStringFormat_HEXL::Alphabet() const {
  return kHexLowerAlphabet;
}

// Base64.

const TStringFormat_MIME64& TStringFormat_MIME64::Class() {
  static constinit const TStringFormat_MIME64 instance;
  return instance;
}

// One unbroken line: no line breaks, whatever the length.
std::string TStringFormat_MIME64::ToText(std::string_view bytes) const {
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  char* out = text.data();
  const std::uint8_t* in = BytesOf(bytes);
  std::size_t left = bytes.size();
  for (; left >= 3; left -= 3, in += 3) {
    out = WriteQuad(out, std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2],
                    kMime64Alphabet);
  }
  if (left > 0) {
    const std::uint32_t group =
        std::uint32_t{in[0]} << 16 | (left == 2 ? std::uint32_t{in[1]} << 8 : 0);
    out = WriteQuad(out, group, kMime64Alphabet);
    out[-1] = '=';
    if (left == 1) out[-2] = '=';
  }
  return text;
}

// Characters other than the 64 data characters and "=" are skipped. Four data
// characters give three bytes; a group cut short by "=" or by the end of the
// text gives one byte less than it has data characters.
//
// Data characters after a "=" start a fresh group rather than continuing the
// closed one, and further "=" after the first are ignored. So two encodings
// joined together (each with its own padding) decode to the two byte strings
// joined, and a "=" before any data is ignored.
std::string TStringFormat_MIME64::FromText(std::string_view text) const {
  std::string bytes(SixBitDecodedBound(text.size()), '\0');
  char* const begin = bytes.data();
  char* out = begin;
  std::uint32_t group = 0;
  int characters = 0;  // data characters in group
  for (const char c : text) {
    const std::uint8_t value = At(kMime64Positions, c);
    if (value < kDataCharacters) {
      group = group << 6 | value;
      if (++characters == 4) {
        out = WriteGroupBytes(out, group, 3);
        group = 0;
        characters = 0;
      }
    } else if (value == kBase64Pad) {
      out = WritePartialGroup(out, group, characters);
      group = 0;
      characters = 0;
    }
  }
  out = WritePartialGroup(out, group, characters);
  bytes.resize(static_cast<std::size_t>(out - begin));
  return bytes;
}

std::string TStringFormat_MIME64::DisplayName() const {
  return std::string(messages::kFormatMime64);
}

std::string_view TStringFormat_MIME64::Alphabet() const {
  return kMime64Alphabet;
}

// UU and XX lines.

const TStringFormat_UU& TStringFormat_UU::Class() {
  static constinit const TStringFormat_UU instance;
  return instance;
}

// Lines of 45 bytes (the last holds the rest), each a length character and
// four characters per three bytes, a short last group padded with zero bits.
// The lines follow one another without line ends.
std::string TStringFormat_UU::ToText(std::string_view bytes) const {
  const std::string_view alphabet = Alphabet();
  const std::size_t full_lines = bytes.size() / kLineBytes;
  const std::size_t rest = bytes.size() % kLineBytes;
  std::string text(full_lines * (1 + kLineBytes / 3 * 4) + (rest > 0 ? 1 + (rest + 2) / 3 * 4 : 0),
                   '\0');
  char* out = text.data();
  const std::uint8_t* in = BytesOf(bytes);
  for (std::size_t left = bytes.size(); left > 0;) {
    const std::size_t line = std::min(left, kLineBytes);
    *out++ = alphabet[line];
    for (std::size_t i = 0; i < line; i += 3) {
      std::uint32_t group = std::uint32_t{in[i]} << 16;
      if (i + 1 < line) group |= std::uint32_t{in[i + 1]} << 8;
      if (i + 2 < line) group |= in[i + 2];
      out = WriteQuad(out, group, alphabet);
    }
    in += line;
    left -= line;
  }
  return text;
}

// Each line starts with its length character, read where it stands; between
// the data characters of a line every other character is skipped. Text that
// ends inside a group keeps the bytes whose bits are all there (as a short
// Base64 group does), so a last group without its padding characters still
// decodes.
std::string TStringFormat_UU::FromText(std::string_view text) const {
  const PositionTable positions = PositionsOf(Alphabet());
  std::string bytes(SixBitDecodedBound(text.size()), '\0');
  char* const begin = bytes.data();
  char* out = begin;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::uint8_t length = At(positions, text[pos++]);
    if (length > kLineBytes) ThrowNotValid(*this);
    std::size_t left = length;
    while (left > 0) {
      std::uint32_t group = 0;
      int characters = 0;
      while (characters < 4 && pos < text.size()) {
        const std::uint8_t value = At(positions, text[pos++]);
        if (value < kDataCharacters) {
          group = group << 6 | value;
          ++characters;
        }
      }
      if (characters < 4) {
        if (characters >= 2) {
          out = WriteGroupBytes(out, group << (6 * (4 - characters)),
                                std::min<std::size_t>(left, characters - 1));
        }
        break;
      }
      const std::size_t keep = std::min<std::size_t>(left, 3);
      out = WriteGroupBytes(out, group, keep);
      left -= keep;
    }
  }
  bytes.resize(static_cast<std::size_t>(out - begin));
  return bytes;
}

std::string TStringFormat_UU::DisplayName() const {
  return std::string(messages::kFormatUU);
}

// Walks the text counting the data characters that each line still needs;
// every character must be in the alphabet, a length character must be a data
// character of value 45 or less, and the text must end on a line's end.
bool TStringFormat_UU::IsValidText(std::string_view value, bool text_in) const {
  if (!text_in) return true;
  const PositionTable positions = PositionsOf(Alphabet());
  std::size_t expected = 0;
  for (const char c : value) {
    const std::uint8_t position = At(positions, c);
    if (position == kNotInAlphabet) return false;
    if (expected == 0) {
      if (position > kLineBytes) return false;
      expected = (4 * std::size_t{position} + 2) / 3;
    } else if (position < kDataCharacters) {
      --expected;
    }
  }
  return expected == 0;
}

std::string_view TStringFormat_UU::Alphabet() const {
  return kUUAlphabet;
}

const TStringFormat_XX& TStringFormat_XX::Class() {
  static constinit const TStringFormat_XX instance;
  return instance;
}

std::string TStringFormat_XX::DisplayName() const {
  return std::string(messages::kFormatXX);
}

std::string_view TStringFormat_XX::Alphabet() const {
  return kXXAlphabet;
}

// Conversion by code and the format list.

std::string BinaryToText(const void* value, std::int64_t size, TStringFormatCode format) {
  if (value == nullptr || format == sfNone) return {};
  const std::string_view bytes = ViewOf(value, size);
  if (bytes.empty()) return {};
  const TStringFormat& cls = FormatOrThrow(format);
  if (!cls.IsValidText(bytes, false)) {
    throw EStringFormat(FormatMessage(messages::kCannotConvertToFormat, {cls.DisplayName()}));
  }
  return cls.ToText(bytes);
}

std::string BinaryToText(std::string_view bytes, TStringFormatCode format) {
  return BinaryToText(bytes.data(), static_cast<std::int64_t>(bytes.size()), format);
}

std::string TextToBinary(const void* value, std::int64_t size, TStringFormatCode format) {
  if (value == nullptr || format == sfNone) return {};
  const std::string_view text = ViewOf(value, size);
  if (text.empty()) return {};
  const TStringFormat& cls = FormatOrThrow(format);
  if (!cls.IsValidText(text, true)) ThrowNotValid(cls);
  return cls.FromText(text);
}

std::string TextToBinary(std::string_view text, TStringFormatCode format) {
  return TextToBinary(text.data(), static_cast<std::int64_t>(text.size()), format);
}

const TStringFormat* FindStringFormat(TStringFormatCode code) {
  if (code == sfDefault) code = StandardFormat;
  for (const TStringFormat* format : FormatList()) {
    if (format->Code() == code) return format;
  }
  return nullptr;
}

void RegisterStringFormats(std::span<const TStringFormat* const> classes) {
  std::vector<const TStringFormat*>& list = FormatList();
  for (const TStringFormat* format : classes) {
    if (format == nullptr || format->Code() == sfDefault) continue;
    const auto registered = std::ranges::find_if(
        list, [&](const TStringFormat* entry) { return entry->Code() == format->Code(); });
    if (registered != list.end()) {
      *registered = format;
    } else {
      list.push_back(format);
    }
  }
}

std::span<const TStringFormat* const> StringFormats() {
  return FormatList();
}

}  // namespace vantrel
