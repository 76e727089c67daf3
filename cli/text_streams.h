// Streams that let the protection chain's stream driver read and write the
// command line's inputs and outputs piece by piece: standard output, and the
// text formats turned into streams. Memory use does not grow with the data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/inputs.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/string_format.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vantrel::cli {

// A stream that only goes forward: reads or writes continue where the last
// one stopped, and only the current position can be set.
class ForwardStream : public TStream {
 public:
  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return position_; }
  void SetSize(std::int64_t size) override;
  bool SizeKnown() const override { return false; }

 protected:
  std::int64_t position_ = 0;
};

// Standard output; a failed write raises.
class StandardOutputStream final : public ForwardStream {
 public:
  std::int64_t Write(std::span<const std::uint8_t> data) override;
};

// Standard input, so that it can be hashed and processed in bounded memory.
// Its end is not known before it is reached: Size answers the bytes read so far.
class StandardInputStream final : public ForwardStream {
 public:
  std::int64_t Read(std::span<std::uint8_t> buffer) override;
};

// Bytes written to it go to the sink as text in the format, through the
// library's incremental encoder, so the pieces join to the text of all the
// bytes. Finish ends the text and adds a line end (raw bytes with copy get
// none).
class TextEncodingStream final : public ForwardStream {
 public:
  TextEncodingStream(TStream& sink, TStringFormatCode format);
  ~TextEncodingStream() override;

  std::int64_t Write(std::span<const std::uint8_t> data) override;
  void Finish();

 private:
  void Emit();

  TStream& sink_;
  TStringFormatCode format_;
  std::unique_ptr<TTextEncoder> encoder_;
  std::string text_;
};

// How Base64 text is read: checked strictly first (what base64 -d accepts),
// or decoded the library's forgiving way.
enum class Base64Reading { kStrict, kLenient };

// Adds --lenient, which chooses Base64Reading::kLenient, to a command that
// reads text.
void AddLenientOption(CLI::App& command, bool& lenient);

// Reads text in the format from the source and answers its bytes, through
// the library's incremental decoder: the bytes are exactly those of the
// whole text, whatever the pieces the source delivers. Line ends at the end
// of the text are ignored (except for copy, whose bytes are all data). Text
// that the format refuses raises std::runtime_error "invalid FORMAT text"
// when the piece that shows it is read, after the bytes of the pieces
// before it; so does hexadecimal text with an odd number of digits, at its
// end (the library would drop the last digit).
//
// Hexadecimal text whose first prefix marker ("X", "x" or "$") comes late
// discards the bytes before the marker: until a marker has been seen, up to
// kHeldBytes bytes are held back. A first marker after more bytes than that
// raises an error, since bytes already given cannot be taken back.
// Text that the strict reading refused, of which a piece held bytes that no
// text holds (control characters but TAB, CR and LF, DEL, and bytes of 80 hex
// and above): probably raw bytes given where text is read.
class RawBytesAsText : public EStrictText {
 public:
  using EStrictText::EStrictText;
};

class TextDecodingStream final : public ForwardStream {
 public:
  static constexpr std::size_t kHeldBytes = 1 << 20;

  TextDecodingStream(TStream& source, TStringFormatCode format,
                     Base64Reading base64 = Base64Reading::kStrict);
  ~TextDecodingStream() override;

  std::int64_t Read(std::span<std::uint8_t> buffer) override;

 private:
  bool CanGiveBytes() const;
  void DecodeNextPiece();
  void Decode(std::string_view text);
  void CheckNoDigitLeft();
  [[noreturn]] void RefuseText() const;
  template <class Check>
  void Strictly(Check check);

  TStream& source_;
  const TStringFormat* format_;
  bool line_ends_are_data_;
  std::unique_ptr<TTextDecoder> decoder_;
  std::unique_ptr<TStrictTextCheck> strict_;  // null: no strict check
  std::string line_ends_;  // line ends read but not yet decoded: they may end the text
  std::string bytes_;      // decoded, not yet given
  std::size_t bytes_read_ = 0;
  bool given_ = false;  // bytes have been given
  bool finished_ = false;
  bool raw_bytes_ = false;  // a piece so far held a byte that no text holds
};

// The stream of an input: the file, standard input, or the bytes of --text
// and --hex held in memory.
std::unique_ptr<TStream> OpenInput(const Input& input);

// Raises the library's error for a format code that no format answers,
// before anything is read or written.
void CheckFormat(TStringFormatCode format);

// Copies the whole source to the destination in pieces, each written before
// the next is read: what a source gives before it fails is written.
void CopyStream(TStream& source, TStream& dest);

}  // namespace vantrel::cli
