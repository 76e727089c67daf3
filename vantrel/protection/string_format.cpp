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

// Every character of the text occurs somewhere in the alphabet: the validity
// test of the hexadecimal and Base64 codings.
bool AllInAlphabet(const PositionTable& positions, std::string_view text) {
  return std::ranges::all_of(text, [&](char c) { return At(positions, c) != kNotInAlphabet; });
}

// The validity walk of the line codings, one character at a time: the data
// characters that the current line still needs. Every character must be in
// the alphabet, a length character must be a data character of value 45 or
// less, and the text must end on a line's end.
class LineValidity {
 public:
  bool Accept(std::uint8_t position) {
    if (position == kNotInAlphabet) return false;
    if (expected_ == 0) {
      if (position > kLineBytes) return false;
      expected_ = (4 * std::size_t{position} + 2) / 3;
    } else if (position < kDataCharacters) {
      --expected_;
    }
    return true;
  }
  bool Complete() const { return expected_ == 0; }

 private:
  std::size_t expected_ = 0;
};

// Appends room for at most extra bytes to out and answers where they begin;
// Trim cuts out back to the end of what was written.
char* Grow(std::string& out, std::size_t extra) {
  const std::size_t start = out.size();
  out.resize(start + extra);
  return out.data() + start;
}
void Trim(std::string& out, const char* end) {
  out.resize(static_cast<std::size_t>(end - out.data()));
}

class CopyDecoder final : public TTextDecoder {
 public:
  bool Update(std::string_view text, std::string& out) override {
    out.append(text);
    return false;
  }
  void Finish(std::string& /*out*/) override {}
};

class CopyEncoder final : public TTextEncoder {
 public:
  void Update(std::string_view bytes, std::string& out) override { out.append(bytes); }
  void Finish(std::string& /*out*/) override {}
};

// Digits pair into bytes; everything but digits and markers is skipped. The
// first marker ("X", "x" or "$") starts the output afresh, so text such as
// "garbage$0A1B" gives just the bytes after the prefix; later markers are
// skipped like any other separator. With a validity table, every piece is
// checked against it before it is decoded.
class HexDecoder final : public TTextDecoder {
 public:
  HexDecoder(const TStringFormat& format, const PositionTable* validity)
      : format_(format), validity_(validity) {}

  bool Update(std::string_view text, std::string& out) override {
    if (validity_ != nullptr && !AllInAlphabet(*validity_, text)) ThrowNotValid(format_);
    char* const begin = Grow(out, (text.size() + 1) / 2);
    char* end = begin;
    bool restarted = false;
    for (const char c : text) {
      const std::uint8_t value = At(kHexDigits, c);
      if (value < 16) {
        if (high_ < 0) {
          high_ = value;
        } else {
          *end++ = static_cast<char>(high_ << 4 | value);
          high_ = -1;
        }
      } else if (value == kHexMarker && !marker_seen_) {
        marker_seen_ = true;
        restarted = given_;
        end = begin;
        high_ = -1;
      }
    }
    given_ = given_ || end != begin;
    Trim(out, end);
    return restarted;
  }
  // A digit left without a partner is dropped.
  void Finish(std::string& /*out*/) override {}
  bool MayRestart() const override { return !marker_seen_; }

 private:
  const TStringFormat& format_;
  const PositionTable* validity_;
  int high_ = -1;  // pending first digit of a pair
  bool marker_seen_ = false;
  bool given_ = false;  // bytes were appended by an earlier call
};

class HexEncoder final : public TTextEncoder {
 public:
  explicit HexEncoder(std::string_view alphabet) : alphabet_(alphabet) {}

  void Update(std::string_view bytes, std::string& out) override {
    char* text = Grow(out, 2 * bytes.size());
    for (const std::uint8_t byte : std::span(BytesOf(bytes), bytes.size())) {
      *text++ = alphabet_[byte >> 4];
      *text++ = alphabet_[byte & 15];
    }
  }
  void Finish(std::string& /*out*/) override {}

 private:
  std::string_view alphabet_;
};

// Characters other than the 64 data characters and "=" are skipped. Four data
// characters give three bytes; a group cut short by "=" or by the end of the
// text gives one byte less than it has data characters.
//
// Data characters after a "=" start a fresh group rather than continuing the
// closed one, and further "=" after the first are ignored. So two encodings
// joined together (each with its own padding) decode to the two byte strings
// joined, and a "=" before any data is ignored.
class Base64Decoder final : public TTextDecoder {
 public:
  Base64Decoder(const TStringFormat& format, bool check) : format_(format), check_(check) {}
  ~Base64Decoder() override { SecureWipe(&group_, sizeof group_); }

  bool Update(std::string_view text, std::string& out) override {
    if (check_ && !AllInAlphabet(kMime64Positions, text)) ThrowNotValid(format_);
    char* const begin = Grow(out, SixBitDecodedBound(characters_ + text.size()));
    char* end = begin;
    for (const char c : text) {
      const std::uint8_t value = At(kMime64Positions, c);
      if (value < kDataCharacters) {
        group_ = group_ << 6 | value;
        if (++characters_ == 4) {
          end = WriteGroupBytes(end, group_, 3);
          group_ = 0;
          characters_ = 0;
        }
      } else if (value == kBase64Pad) {
        end = WritePartialGroup(end, group_, characters_);
        group_ = 0;
        characters_ = 0;
      }
    }
    Trim(out, end);
    return false;
  }
  void Finish(std::string& out) override {
    char* const begin = Grow(out, 2);
    Trim(out, WritePartialGroup(begin, group_, characters_));
    group_ = 0;
    characters_ = 0;
  }

 private:
  const TStringFormat& format_;
  bool check_;
  std::uint32_t group_ = 0;
  int characters_ = 0;  // data characters in group_
};

// One unbroken line: no line breaks, whatever the length.
class Base64Encoder final : public TTextEncoder {
 public:
  ~Base64Encoder() override { SecureWipe(pending_.data(), pending_.size()); }

  void Update(std::string_view bytes, std::string& out) override {
    const std::uint8_t* in = BytesOf(bytes);
    std::size_t left = bytes.size();
    char* text = Grow(out, (held_ + left) / 3 * 4);
    while (held_ > 0 && held_ < 3 && left > 0) {
      pending_[held_++] = *in++;
      --left;
    }
    if (held_ == 3) {
      text = WriteQuad(text, Group(pending_.data(), 3), kMime64Alphabet);
      held_ = 0;
    }
    for (; left >= 3; left -= 3, in += 3) text = WriteQuad(text, Group(in, 3), kMime64Alphabet);
    for (; left > 0; --left) pending_[held_++] = *in++;
  }
  // A final group of one byte gives two characters and "==", of two bytes
  // three characters and "=".
  void Finish(std::string& out) override {
    if (held_ == 0) return;
    char* const end = WriteQuad(Grow(out, 4), Group(pending_.data(), held_), kMime64Alphabet);
    end[-1] = '=';
    if (held_ == 1) end[-2] = '=';
    held_ = 0;
  }

 private:
  // The first count (1 to 3) bytes at in as a 24-bit group, zero bits after them.
  static std::uint32_t Group(const std::uint8_t* in, std::size_t count) {
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) group = group << 8 | (i < count ? in[i] : 0);
    return group;
  }

  std::array<std::uint8_t, 3> pending_{};
  std::size_t held_ = 0;
};

// Each line starts with its length character, read where it stands; between
// the data characters of a line every other character is skipped. Text that
// ends inside a group keeps the bytes whose bits are all there (as a short
// Base64 group does), so a last group without its padding characters still
// decodes. With check, the validity walk runs alongside.
class LineDecoder final : public TTextDecoder {
 public:
  LineDecoder(const TStringFormat& format, const PositionTable& positions, bool check)
      : format_(format), positions_(positions), check_(check) {}
  ~LineDecoder() override { SecureWipe(&group_, sizeof group_); }

  bool Update(std::string_view text, std::string& out) override {
    char* const begin = Grow(out, SixBitDecodedBound(characters_ + text.size()));
    char* end = begin;
    for (const char c : text) {
      const std::uint8_t position = At(positions_, c);
      if (check_ && !validity_.Accept(position)) ThrowNotValid(format_);
      if (left_ == 0) {
        if (position > kLineBytes) ThrowNotValid(format_);
        left_ = position;
      } else if (position < kDataCharacters) {
        group_ = group_ << 6 | position;
        if (++characters_ == 4) {
          const std::size_t keep = std::min<std::size_t>(left_, 3);
          end = WriteGroupBytes(end, group_, keep);
          left_ -= keep;
          group_ = 0;
          characters_ = 0;
        }
      }
    }
    Trim(out, end);
    return false;
  }
  void Finish(std::string& out) override {
    if (check_ && !validity_.Complete()) ThrowNotValid(format_);
    if (left_ > 0 && characters_ >= 2) {
      char* const begin = Grow(out, 3);
      Trim(out, WriteGroupBytes(begin, group_ << (6 * (4 - characters_)),
                                std::min<std::size_t>(left_, characters_ - 1)));
    }
    left_ = 0;
    group_ = 0;
    characters_ = 0;
  }

 private:
  const TStringFormat& format_;
  PositionTable positions_;
  bool check_;
  LineValidity validity_;
  std::size_t left_ = 0;  // bytes of the current line still to come; 0: a length character is next
  std::uint32_t group_ = 0;
  int characters_ = 0;  // data characters in group_
};

// Lines of 45 bytes (the last holds the rest), each a length character and
// four characters per three bytes, a short last group padded with zero bits.
// The lines follow one another without line ends.
class LineEncoder final : public TTextEncoder {
 public:
  explicit LineEncoder(std::string_view alphabet) : alphabet_(alphabet) {}
  ~LineEncoder() override { SecureWipe(line_.data(), line_.size()); }

  void Update(std::string_view bytes, std::string& out) override {
    while (!bytes.empty()) {
      if (held_ == 0 && bytes.size() >= kLineBytes) {
        WriteLine(BytesOf(bytes), kLineBytes, out);
        bytes.remove_prefix(kLineBytes);
        continue;
      }
      const std::size_t take = std::min(kLineBytes - held_, bytes.size());
      std::copy_n(BytesOf(bytes), take, line_.data() + held_);
      held_ += take;
      bytes.remove_prefix(take);
      if (held_ == kLineBytes) {
        WriteLine(line_.data(), kLineBytes, out);
        held_ = 0;
      }
    }
  }
  void Finish(std::string& out) override {
    if (held_ > 0) WriteLine(line_.data(), held_, out);
    held_ = 0;
  }

 private:
  void WriteLine(const std::uint8_t* in, std::size_t size, std::string& out) const {
    char* text = Grow(out, 1 + (size + 2) / 3 * 4);
    *text++ = alphabet_[size];
    for (std::size_t i = 0; i < size; i += 3) {
      std::uint32_t group = std::uint32_t{in[i]} << 16;
      if (i + 1 < size) group |= std::uint32_t{in[i + 1]} << 8;
      if (i + 2 < size) group |= in[i + 2];
      text = WriteQuad(text, group, alphabet_);
    }
  }

  std::string_view alphabet_;
  std::array<std::uint8_t, kLineBytes> line_{};
  std::size_t held_ = 0;
};

// The format gives no coder of its own: the whole text (or all the bytes) is
// converted by code in Finish.
class WholeTextDecoder final : public TTextDecoder {
 public:
  explicit WholeTextDecoder(TStringFormatCode format) : format_(format) {}
  ~WholeTextDecoder() override { SecureWipe(text_); }
  bool Update(std::string_view text, std::string& /*out*/) override {
    text_.append(text);
    return false;
  }
  void Finish(std::string& out) override {
    out += TextToBinary(text_, format_);
    SecureWipe(text_);
    text_.clear();
  }

 private:
  TStringFormatCode format_;
  std::string text_;
};

class WholeTextEncoder final : public TTextEncoder {
 public:
  explicit WholeTextEncoder(TStringFormatCode format) : format_(format) {}
  ~WholeTextEncoder() override { SecureWipe(bytes_); }
  void Update(std::string_view bytes, std::string& /*out*/) override { bytes_.append(bytes); }
  void Finish(std::string& out) override {
    out += BinaryToText(bytes_, format_);
    SecureWipe(bytes_);
    bytes_.clear();
  }

 private:
  TStringFormatCode format_;
  std::string bytes_;
};

// sfNone gives nothing; a code that names no class raises at the first
// non-empty piece, as the whole-text conversions raise for non-empty input.
void CheckNoFormatPiece(TStringFormatCode format, std::string_view piece) {
  if (format != sfNone && !piece.empty()) {
    throw EStringFormat(FormatMessage(messages::kStringFormatNotExists, {std::to_string(format)}));
  }
}

class NoFormatDecoder final : public TTextDecoder {
 public:
  explicit NoFormatDecoder(TStringFormatCode format) : format_(format) {}
  bool Update(std::string_view text, std::string& /*out*/) override {
    CheckNoFormatPiece(format_, text);
    return false;
  }
  void Finish(std::string& /*out*/) override {}

 private:
  TStringFormatCode format_;
};

class NoFormatEncoder final : public TTextEncoder {
 public:
  explicit NoFormatEncoder(TStringFormatCode format) : format_(format) {}
  void Update(std::string_view bytes, std::string& /*out*/) override {
    CheckNoFormatPiece(format_, bytes);
  }
  void Finish(std::string& /*out*/) override {}

 private:
  TStringFormatCode format_;
};

// The whole of text through a decoder that does not check it, as FromText
// decodes; or the whole of bytes through an encoder.
std::string DecodeWhole(TTextDecoder&& decoder, std::string_view text) {
  std::string bytes;
  static_cast<void>(decoder.Update(text, bytes));  // one piece: nothing before it to discard
  decoder.Finish(bytes);
  return bytes;
}

std::string EncodeWhole(TTextEncoder&& encoder, std::string_view bytes) {
  std::string text;
  encoder.Update(bytes, text);
  encoder.Finish(text);
  return text;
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
  return DecodeWhole(CopyDecoder(), text);
}

std::string TStringFormat::ToText(std::string_view bytes) const {
  return EncodeWhole(CopyEncoder(), bytes);
}

std::string TStringFormat::DisplayName() const {
  if (this == &TStringFormat::Class()) return std::string(messages::kFormatCopy);
  return ShortClassName(this);
}

bool TStringFormat::IsValidText(std::string_view, bool) const {
  return true;
}

std::unique_ptr<TTextDecoder> TStringFormat::NewTextDecoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<CopyDecoder>();
}

std::unique_ptr<TTextEncoder> TStringFormat::NewTextEncoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<CopyEncoder>();
}

// Hexadecimal.

const TStringFormat_HEX& TStringFormat_HEX::Class() {
  static constinit const TStringFormat_HEX instance;
  return instance;
}

std::string TStringFormat_HEX::ToText(std::string_view bytes) const {
  return EncodeWhole(HexEncoder(Alphabet()), bytes);
}

std::string TStringFormat_HEX::FromText(std::string_view text) const {
  return DecodeWhole(HexDecoder(*this, nullptr), text);
}

std::string TStringFormat_HEX::DisplayName() const {
  return std::string(messages::kFormatHex);
}

// Text is valid when each of its characters occurs somewhere in the whole
// alphabet; bytes are always valid.
bool TStringFormat_HEX::IsValidText(std::string_view value, bool text_in) const {
  return !text_in || AllInAlphabet(PositionsOf(Alphabet()), value);
}

std::unique_ptr<TTextDecoder> TStringFormat_HEX::NewTextDecoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<HexDecoder>(*this, &kHexPositions);
}

std::unique_ptr<TTextEncoder> TStringFormat_HEX::NewTextEncoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<HexEncoder>(kHexAlphabet);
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

std::unique_ptr<TTextDecoder> TStringFormat_HEXL::NewTextDecoder() const {
  return std::make_unique<HexDecoder>(*this, &kHexLowerPositions);
}

std::unique_ptr<TTextEncoder> TStringFormat_HEXL::NewTextEncoder() const {
  return std::make_unique<HexEncoder>(kHexLowerAlphabet);
}

std::string_view TStringFormat_HEXL::Alphabet() const {
  return kHexLowerAlphabet;
}

// Base64.

const TStringFormat_MIME64& TStringFormat_MIME64::Class() {
  static constinit const TStringFormat_MIME64 instance;
  return instance;
}

std::string TStringFormat_MIME64::ToText(std::string_view bytes) const {
  return EncodeWhole(Base64Encoder(), bytes);
}

std::string TStringFormat_MIME64::FromText(std::string_view text) const {
  return DecodeWhole(Base64Decoder(*this, false), text);
}

std::string TStringFormat_MIME64::DisplayName() const {
  return std::string(messages::kFormatMime64);
}

std::unique_ptr<TTextDecoder> TStringFormat_MIME64::NewTextDecoder() const {
  return std::make_unique<Base64Decoder>(*this, true);
}

std::unique_ptr<TTextEncoder> TStringFormat_MIME64::NewTextEncoder() const {
  return std::make_unique<Base64Encoder>();
}

std::string_view TStringFormat_MIME64::Alphabet() const {
  return kMime64Alphabet;
}

// UU and XX lines.

const TStringFormat_UU& TStringFormat_UU::Class() {
  static constinit const TStringFormat_UU instance;
  return instance;
}

std::string TStringFormat_UU::ToText(std::string_view bytes) const {
  return EncodeWhole(LineEncoder(Alphabet()), bytes);
}

std::string TStringFormat_UU::FromText(std::string_view text) const {
  return DecodeWhole(LineDecoder(*this, PositionsOf(Alphabet()), false), text);
}

std::string TStringFormat_UU::DisplayName() const {
  return std::string(messages::kFormatUU);
}

bool TStringFormat_UU::IsValidText(std::string_view value, bool text_in) const {
  if (!text_in) return true;
  const PositionTable positions = PositionsOf(Alphabet());
  LineValidity validity;
  return std::ranges::all_of(value, [&](char c) { return validity.Accept(At(positions, c)); }) &&
         validity.Complete();
}

std::unique_ptr<TTextDecoder> TStringFormat_UU::NewTextDecoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<LineDecoder>(*this, kUUPositions, true);
}

std::unique_ptr<TTextEncoder> TStringFormat_UU::NewTextEncoder() const {
  if (this != &Class()) return nullptr;
  return std::make_unique<LineEncoder>(kUUAlphabet);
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

std::unique_ptr<TTextDecoder> TStringFormat_XX::NewTextDecoder() const {
  return std::make_unique<LineDecoder>(*this, kXXPositions, true);
}

std::unique_ptr<TTextEncoder> TStringFormat_XX::NewTextEncoder() const {
  return std::make_unique<LineEncoder>(kXXAlphabet);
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

std::unique_ptr<TTextDecoder> NewTextDecoder(TStringFormatCode format) {
  const TStringFormat* cls = format == sfNone ? nullptr : FindStringFormat(format);
  if (cls == nullptr) return std::make_unique<NoFormatDecoder>(format);
  std::unique_ptr<TTextDecoder> decoder = cls->NewTextDecoder();
  if (decoder == nullptr) decoder = std::make_unique<WholeTextDecoder>(format);
  return decoder;
}

std::unique_ptr<TTextEncoder> NewTextEncoder(TStringFormatCode format) {
  const TStringFormat* cls = format == sfNone ? nullptr : FindStringFormat(format);
  if (cls == nullptr) return std::make_unique<NoFormatEncoder>(format);
  std::unique_ptr<TTextEncoder> encoder = cls->NewTextEncoder();
  if (encoder == nullptr) encoder = std::make_unique<WholeTextEncoder>(format);
  return encoder;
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
