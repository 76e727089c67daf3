#include "cli/text_streams.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cli/errors.h"
#include "vantrel/protection/protection.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

// Text is read and written in pieces of about this size.
constexpr std::size_t kPieceSize = 64 * 1024;

std::string_view Chars(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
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
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) throw StandardOutputError();
  position_ += static_cast<std::int64_t>(data.size());
  return static_cast<std::int64_t>(data.size());
}

TextEncodingStream::TextEncodingStream(TStream& sink, TStringFormatCode format)
    : sink_(sink), format_(format), encoder_(NewTextEncoder(format)) {}

TextEncodingStream::~TextEncodingStream() {
  SecureWipe(text_);
}

std::int64_t TextEncodingStream::Write(std::span<const std::uint8_t> data) {
  encoder_->Update(Chars(data), text_);
  Emit();
  position_ += static_cast<std::int64_t>(data.size());
  return static_cast<std::int64_t>(data.size());
}

void TextEncodingStream::Finish() {
  encoder_->Finish(text_);
  if (format_ != sfCopy) text_ += '\n';
  Emit();
}

void TextEncodingStream::Emit() {
  if (text_.empty()) return;
  sink_.WriteString(text_);
  SecureWipe(text_);
  text_.clear();
}

TextDecodingStream::TextDecodingStream(TStream& source, TStringFormatCode format,
                                       Base64Reading base64)
    : source_(source),
      format_(FindStringFormat(format)),
      line_ends_are_data_(format_ == &TStringFormat::Class()),
      decoder_(NewTextDecoder(format)) {
  if (base64 == Base64Reading::kStrict &&
      FindStringFormat(format) == &TStringFormat_MIME64::Class()) {
    strict_ = NewStrictTextCheck(format);
  }
}

// Runs a step of the strict check; a refusal of text that held raw bytes
// comes as RawBytesAsText.
template <class Check>
void TextDecodingStream::Strictly(Check check) {
  try {
    check();
  } catch (const EStrictText& error) {
    if (!raw_bytes_) throw;
    throw RawBytesAsText(error.what(), error.LenientReading());
  }
}

TextDecodingStream::~TextDecodingStream() {
  SecureWipe(line_ends_);
  SecureWipe(bytes_);
}

std::int64_t TextDecodingStream::Read(std::span<std::uint8_t> buffer) {
  while (!CanGiveBytes()) DecodeNextPiece();
  const std::size_t n = std::min(buffer.size(), bytes_.size() - bytes_read_);
  std::copy_n(bytes_.data() + bytes_read_, n, buffer.data());
  bytes_read_ += n;
  given_ = given_ || n > 0;
  if (bytes_read_ == bytes_.size()) {
    SecureWipe(bytes_);
    bytes_.clear();
    bytes_read_ = 0;
  }
  position_ += static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

// Bytes are given once the text has ended, or once no later marker can
// discard them (or too many are held to wait for one).
bool TextDecodingStream::CanGiveBytes() const {
  if (finished_) return true;
  if (bytes_read_ == bytes_.size()) return false;
  return !decoder_->MayRestart() || bytes_.size() >= kHeldBytes;
}

// Reads the next piece of text and decodes it; at the end of the text,
// finishes the decoding. Line ends at the end of a piece wait for the next
// one: they are decoded only if more text follows them.
void TextDecodingStream::DecodeNextPiece() {
  std::array<std::uint8_t, kPieceSize> buffer;
  const std::int64_t got = source_.Read(buffer);  // what the source has: a pipe decodes as it fills
  if (got <= 0) {
    SecureWipe(line_ends_);
    line_ends_.clear();
    if (strict_ != nullptr) Strictly([&] { strict_->Finish(); });
    CheckNoDigitLeft();
    try {
      decoder_->Finish(bytes_);
    } catch (const EStringFormat&) {
      RefuseText();
    }
    finished_ = true;
    return;
  }
  std::string_view text = Chars({buffer.data(), static_cast<std::size_t>(got)});
  if (!line_ends_are_data_) {
    const std::size_t last = text.find_last_not_of("\r\n");
    if (last == std::string_view::npos) {
      // A run of line ends keeps at most one piece of them: in every format
      // a line end that follows another is skipped, or the first one is
      // already refused, so the rest of a long run changes nothing.
      line_ends_.append(text.substr(0, kPieceSize - std::min(kPieceSize, line_ends_.size())));
      SecureWipe(buffer.data(), buffer.size());
      return;
    }
    Decode(line_ends_);
    line_ends_ = text.substr(last + 1);
    text = text.substr(0, last + 1);
  }
  Decode(text);
  SecureWipe(buffer.data(), buffer.size());
}

void TextDecodingStream::Decode(std::string_view text) {
  if (text.empty()) return;
  if (strict_ != nullptr) {
    // A whole piece is looked at, so that raw bytes show as such wherever the
    // first wrong character stands.
    raw_bytes_ = raw_bytes_ || std::ranges::any_of(text, [](char c) {
                   const auto code = static_cast<unsigned char>(c);
                   return code >= 0x7F || (code < 0x20 && c != '\t' && c != '\r' && c != '\n');
                 });
    Strictly([&] { strict_->Update(text); });
  }
  std::string piece;
  bool restarted = false;
  try {
    restarted = decoder_->Update(text, piece);
  } catch (const EStringFormat&) {
    SecureWipe(piece);
    RefuseText();
  }
  if (restarted) {
    if (given_) {
      SecureWipe(piece);
      throw std::runtime_error(
          "the hexadecimal text's first prefix marker (\"X\", \"x\" or \"$\") comes after "
          "more than " +
          std::to_string(kHeldBytes) +
          " bytes had been written; the bytes before a first marker are not part of the "
          "decoded text");
    }
    SecureWipe(bytes_);
    bytes_.clear();
    bytes_read_ = 0;
  }
  bytes_ += piece;
  SecureWipe(piece);
}

// Hexadecimal digits go in pairs, and the library's decoder drops a last
// digit without a partner. One more digit shows whether one is waiting: it
// completes a byte only then. Without one waiting, the digit waits itself,
// and Finish drops it as it would have dropped nothing.
void TextDecodingStream::CheckNoDigitLeft() {
  if (format_ != &TStringFormat_HEX::Class() && format_ != &TStringFormat_HEXL::Class()) return;
  std::string completed;
  static_cast<void>(decoder_->Update("0", completed));
  const bool digit_left = !completed.empty();
  SecureWipe(completed);
  if (digit_left) {
    throw std::runtime_error("invalid " + format_->DisplayName() +
                             " text: an odd number of digits, so the last digit makes no byte");
  }
}

// The format's refusal, worded here: the library's fixed message ("Input is
// not an valid ... Format.") stays the window's.
void TextDecodingStream::RefuseText() const {
  throw std::runtime_error("invalid " + format_->DisplayName() + " text");
}

void AddLenientOption(CLI::App& command, bool& lenient) {
  command.add_flag("--lenient", lenient,
                   "Decode Base64 text the library's forgiving way: characters outside the "
                   "alphabet are skipped and a short last group is decoded. Without it, Base64 "
                   "text must be what base64 -d reads, and anything else is refused");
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
    const std::int64_t got = source.Read(buffer);
    if (got <= 0) break;
    dest.Write({buffer.data(), static_cast<std::size_t>(got)});
  }
  SecureWipe(buffer.data(), buffer.size());
}

}  // namespace vantrel::cli
