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
#include "vantrel/protection/string_format.h"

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

// Bytes written to it go to the sink as text in the format, converted at
// whole groups of the format so that the pieces join to the text of all the
// bytes. Finish converts the rest and ends the text with a line end (raw
// bytes with copy get none).
class TextEncodingStream final : public ForwardStream {
 public:
  TextEncodingStream(TStream& sink, TStringFormatCode format);
  ~TextEncodingStream() override;

  std::int64_t Write(std::span<const std::uint8_t> data) override;
  void Finish();

 private:
  void Emit(std::string_view bytes);

  TStream& sink_;
  TStringFormatCode format_;
  std::size_t group_;  // bytes per independent piece of text; 0: convert all at the end
  std::string pending_;
};

// Reads text in the format from the source and answers its bytes, decoded
// in pieces cut after whole groups of data characters. Line ends at the end
// of the text are ignored (except for copy, whose bytes are all data). Text
// that the format refuses raises the library's error when its piece is read.
//
// A piece must decode and give the bytes of its whole groups, no more and
// no fewer. Text that does not (a padding character or a marker between
// groups, lines of other lengths) is decoded whole if this shows in the
// first piece; later it raises an error, since the bytes already given
// might differ from the decoding of the whole text.
class TextDecodingStream final : public ForwardStream {
 public:
  TextDecodingStream(TStream& source, TStringFormatCode format);
  ~TextDecodingStream() override;

  std::int64_t Read(std::span<std::uint8_t> buffer) override;

 private:
  void DecodeNextPiece();
  // Just after the last data character that completes a whole number of
  // groups, and that number; 0 when the text read so far holds no whole group.
  std::pair<std::size_t, std::size_t> CutPosition() const;

  TStream& source_;
  TStringFormatCode format_;
  std::size_t group_bytes_;       // bytes of one whole group; 0: decode all at the end
  std::size_t group_characters_;  // text characters of one whole group
  std::string data_characters_;   // 256 flags: which characters the format's groups are made of
  std::string text_;
  std::string bytes_;
  std::size_t bytes_read_ = 0;
  bool source_ended_ = false;
  bool piece_given_ = false;
};

// The stream of an input: the file, standard input, or the bytes of --text
// and --hex held in memory.
std::unique_ptr<TStream> OpenInput(const Input& input);

// Raises the library's error for a format code that no format answers,
// before anything is read or written.
void CheckFormat(TStringFormatCode format);

// Copies the whole source to the destination in pieces.
void CopyStream(TStream& source, TStream& dest);

}  // namespace vantrel::cli
