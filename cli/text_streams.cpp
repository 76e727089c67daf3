#include "cli/text_streams.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vantrel/protection/protection.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

// Text is read and written in pieces of about this size.
constexpr std::size_t kPieceSize = 64 * 1024;
// Groups larger than this are not looked for (the formats' largest is a line
// of 45 bytes).
constexpr std::size_t kLargestGroup = 256;

std::string_view Chars(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Reproducible bytes for probing a format.
std::string ProbeBytes(std::size_t size, unsigned step) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * step + 11);
  return bytes;
}

// The fewest bytes whose text joins with the text of the following bytes as
// the text of both would: the format's group (3 for Base64, a line for UU).
// Found by asking the format, so that every format is served alike.
std::size_t GroupSize(TStringFormatCode format) {
  for (std::size_t size = 1; size <= kLargestGroup; ++size) {
    const std::string one = ProbeBytes(size, 97);
    const std::string two = ProbeBytes(size, 97) + ProbeBytes(size, 37);
    if (BinaryToText(two, format) ==
        BinaryToText(one, format) + BinaryToText(ProbeBytes(size, 37), format)) {
      return size;
    }
  }
  return 0;
}

// Every character that the text of whole groups can hold, as 256 flags.
std::string DataCharacters(TStringFormatCode format, std::size_t group) {
  std::string flags(256, '\0');
  if (group == 0) return flags;
  std::string bytes;
  for (unsigned value = 0; value < 256; ++value) {
    bytes.append(group, static_cast<char>(value));
    bytes += ProbeBytes(group, value * 2 + 1);
  }
  for (const char c : BinaryToText(bytes, format)) flags[static_cast<std::uint8_t>(c)] = 1;
  return flags;
}

}  // namespace

std::int64_t ForwardStream::Read(std::span<std::uint8_t> /*buffer*/) {
  throw EStreamError("stream cannot be read");
}

std::int64_t ForwardStream::Write(std::span<const std::uint8_t> /*data*/) {
  throw EStreamError("stream cannot be written");
}

void ForwardStream::SetPosition(std::int64_t position) {
  if (position != position_) throw EStreamError("stream cannot be positioned");
}

void ForwardStream::SetSize(std::int64_t /*size*/) {
  throw EStreamError("stream cannot be resized");
}

std::int64_t StandardInputStream::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got >= 0) {
      position_ += got;
      return got;
    }
    if (errno != EINTR) throw EStreamError(std::string("read failed: ") + std::strerror(errno));
  }
}

std::int64_t StandardOutputStream::Write(std::span<const std::uint8_t> data) {
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
    throw EStreamError("Cannot write to standard output");
  }
  position_ += static_cast<std::int64_t>(data.size());
  return static_cast<std::int64_t>(data.size());
}

TextEncodingStream::TextEncodingStream(TStream& sink, TStringFormatCode format)
    : sink_(sink), format_(format), group_(GroupSize(format)) {}

TextEncodingStream::~TextEncodingStream() {
  SecureWipe(pending_);
}

std::int64_t TextEncodingStream::Write(std::span<const std::uint8_t> data) {
  pending_.append(Chars(data));
  position_ += static_cast<std::int64_t>(data.size());
  if (group_ > 0 && pending_.size() >= kPieceSize) {
    const std::size_t whole = pending_.size() / group_ * group_;
    Emit(std::string_view(pending_).substr(0, whole));
    SecureWipe(pending_.data(), whole);
    pending_.erase(0, whole);
  }
  return static_cast<std::int64_t>(data.size());
}

void TextEncodingStream::Finish() {
  Emit(pending_);
  SecureWipe(pending_);
  pending_.clear();
  if (format_ != sfCopy) sink_.WriteString("\n");
}

void TextEncodingStream::Emit(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string text = BinaryToText(bytes, format_);
  sink_.WriteString(text);
  SecureWipe(text);
}

TextDecodingStream::TextDecodingStream(TStream& source, TStringFormatCode format)
    : source_(source), format_(format), group_bytes_(GroupSize(format)) {
  group_characters_ =
      group_bytes_ == 0 ? 0 : BinaryToText(ProbeBytes(group_bytes_, 97), format).size();
  data_characters_ = DataCharacters(format, group_bytes_);
}

TextDecodingStream::~TextDecodingStream() {
  SecureWipe(text_);
  SecureWipe(bytes_);
}

std::int64_t TextDecodingStream::Read(std::span<std::uint8_t> buffer) {
  while (bytes_read_ == bytes_.size() && !(source_ended_ && text_.empty())) DecodeNextPiece();
  const std::size_t n = std::min(buffer.size(), bytes_.size() - bytes_read_);
  std::copy_n(bytes_.data() + bytes_read_, n, buffer.data());
  bytes_read_ += n;
  position_ += static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

// Reads text until a piece can be cut off (or the text has ended) and
// decodes that piece.
void TextDecodingStream::DecodeNextPiece() {
  SecureWipe(bytes_);
  bytes_.clear();
  bytes_read_ = 0;
  std::array<std::uint8_t, kPieceSize> buffer;
  for (;;) {
    if (!source_ended_) {
      const std::int64_t got = ReadFully(source_, buffer);
      source_ended_ = got <= 0;
      text_.append(
          Chars({buffer.data(), static_cast<std::size_t>(std::max<std::int64_t>(got, 0))}));
      SecureWipe(buffer.data(), buffer.size());
    }
    if (source_ended_) {
      const std::string_view rest = format_ == sfCopy ? text_ : WithoutTrailingLineEnds(text_);
      bytes_ = TextToBinary(rest, format_);
      SecureWipe(text_);
      text_.clear();
      return;
    }
    const auto [cut, groups] = CutPosition();
    if (cut == 0) continue;
    const std::string_view piece = std::string_view(text_).substr(0, cut);
    try {
      bytes_ = TextToBinary(piece, format_);
    } catch (const EStringFormat&) {
      // Text that is refused in pieces may still be good as a whole (lines
      // of other lengths): the whole text decides, unless bytes were given.
      if (piece_given_) throw;
      group_bytes_ = 0;
      continue;
    }
    if (bytes_.size() != groups * group_bytes_) {
      SecureWipe(bytes_);
      bytes_.clear();
      if (piece_given_) {
        throw EStreamError(
            "the text cannot be decoded piece by piece: it has characters between its groups "
            "that end a group early");
      }
      group_bytes_ = 0;  // from now on decoded whole, at the end
      continue;
    }
    piece_given_ = true;
    SecureWipe(text_.data(), cut);
    text_.erase(0, cut);
    return;
  }
}

std::pair<std::size_t, std::size_t> TextDecodingStream::CutPosition() const {
  if (group_bytes_ == 0) return {0, 0};
  std::size_t count = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (data_characters_[static_cast<std::uint8_t>(text_[i])] == 0) continue;
    if (++count % group_characters_ == 0) cut = i + 1;
  }
  return {cut, count / group_characters_};
}

std::unique_ptr<TStream> OpenInput(const Input& input) {
  switch (input.kind) {
    case InputKind::kFile:
      return std::make_unique<TFileStream>(input.value, TFileStream::OpenMode::kReadShared);
    case InputKind::kStandardInput:
      return std::make_unique<StandardInputStream>();
    case InputKind::kText:
    case InputKind::kHex:
      break;
  }
  auto memory = std::make_unique<TMemoryStream>();  // wipes the bytes when it goes
  std::string bytes = ReadInput(input);
  memory->WriteString(bytes);
  SecureWipe(bytes);
  memory->SetPosition(0);
  return memory;
}

void CheckFormat(TStringFormatCode format) {
  BinaryToText(std::string_view("\0", 1), format);
}

void CopyStream(TStream& source, TStream& dest) {
  std::array<std::uint8_t, kPieceSize> buffer;
  for (;;) {
    const std::int64_t got = ReadFully(source, buffer);
    if (got <= 0) break;
    dest.Write({buffer.data(), static_cast<std::size_t>(got)});
  }
  SecureWipe(buffer.data(), buffer.size());
}

}  // namespace vantrel::cli
