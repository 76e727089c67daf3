/*
 * Converts between binary data and the armoured text form. ArmorWriter gathers written bytes into
 * 48-byte groups, turns each group into a 64-column padded Base64 line and batches the text for
 * its destination stream. ArmorReader pulls lines from a BufferedInput, decodes each into a
 * 48-byte buffer and serves reads from that buffer. StartsArmor only peeks, so a caller can test
 * for armour before building a reader. A writer's destructor only wipes, so the final short line
 * and the end line appear only when Finish is called.
 */
#include "vantrel/seal/armor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vantrel/protection/utils.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/recipient.h"

namespace vantrel::seal {

namespace {

// 48 bytes encode to exactly 64 padded Base64 characters, which is why both line buffers hold 48
// bytes.
constexpr std::size_t kLineColumns = 64;

bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

[[noreturn]] void Refuse(const std::string& what) {
  throw ESealError(TSealFault::kArmor, "Damaged armour: " + what);
}

// Skips blanks and line ends; answers whether anything else follows.
bool SkipBlanks(BufferedInput& input) {
  // Each pass looks at the buffered bytes, consumes the leading blanks and stops at the first
  // other byte. A look made only of blanks is consumed whole and the loop fetches more, so a run
  // of blanks of any length is skipped.
  for (;;) {
    const std::span<const std::uint8_t> ahead = input.Look(BufferedInput::kCapacity);
    if (ahead.empty()) return false;
    const auto other = std::find_if_not(ahead.begin(), ahead.end(), IsBlank);
    input.Consume(static_cast<std::size_t>(other - ahead.begin()));
    if (other != ahead.end()) return true;
  }
}

// The next line without its LF or CR LF; refuses a line longer than the
// longest the form has, and a text that ends without a line end.
std::string ArmorLine(BufferedInput& input, bool end_may_be_missing = false) {
  std::string line;
  // The limit is 65 so that a full 64-column line followed by CR LF still fits: the CR counts in
  // the length and is removed below.
  switch (input.ReadLine(line, kLineColumns + 1)) {
    case BufferedInput::Line::kTooLong:
      Refuse("a line longer than 64 columns");
    case BufferedInput::Line::kEnd:
      // Only the end line may stop without a line end. An empty remainder means the text stopped
      // before any line.
      if (!end_may_be_missing || line.empty()) Refuse("the text ends inside the block");
      break;
    case BufferedInput::Line::kComplete:
      break;
  }
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

bool StartsArmor(BufferedInput& input) {
  const std::span<const std::uint8_t> ahead = input.Look(BufferedInput::kCapacity);
  const auto other = std::find_if_not(ahead.begin(), ahead.end(), IsBlank);
  // left is tested first, so other is dereferenced only when at least ten bytes follow the blanks.
  const auto left = static_cast<std::size_t>(ahead.end() - other);
  const std::string_view start = "-----BEGIN";
  return left >= start.size() && std::memcmp(&*other, start.data(), start.size()) == 0;
}

ArmorReader::ArmorReader(BufferedInput& input) : input_(input) {
  SkipBlanks(input_);
  // Blanks may stand before the begin line, but the line itself must match exactly; only a
  // trailing CR is dropped.
  if (ArmorLine(input_) != kArmorBegin) Refuse("the begin line is not " + std::string(kArmorBegin));
}

ArmorReader::~ArmorReader() {
  SecureWipe(line_.data(), line_.size());
}

bool ArmorReader::NextLine() {
  // The end line may lack its line end; after it, only blanks may follow.
  const std::string line = ArmorLine(input_, true);
  if (line == kArmorEnd) {
    // SkipBlanks answers true when a non-blank byte follows the end line.
    if (SkipBlanks(input_)) Refuse("text after the end line");
    return false;
  }
  // A short line marks the end of the data, so any data line after it breaks the form.
  if (last_line_seen_) Refuse("a line shorter than 64 columns before the last");
  if (line.size() > kLineColumns) Refuse("a line longer than 64 columns");
  const std::optional<std::size_t> length = DecodeBase64Into(line, Padding::kPadded, line_);
  // An empty line decodes to zero bytes and is refused here, so it cannot pass as the short last
  // line.
  if (!length || *length == 0) Refuse("a line that is not canonical Base64");
  // A 64-column line with padding also ends the data. For example, 64 characters ending in "=="
  // decode to 46 bytes, fewer than 48.
  if (line.size() < kLineColumns || *length < line_.size()) last_line_seen_ = true;
  line_start_ = 0;
  line_end_ = *length;
  return true;
}

std::int64_t ArmorReader::Read(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size() && !ended_) {
    // When line_start_ equals line_end_ the decoded line is used up; this is also true on the
    // first call, when both are zero. Once NextLine answers false, ended_ is set, so later reads
    // answer 0 without touching the input.
    if (line_start_ == line_end_ && !NextLine()) {
      ended_ = true;
      break;
    }
    const std::size_t count = std::min(buffer.size() - done, line_end_ - line_start_);
    std::memcpy(buffer.data() + done, line_.data() + line_start_, count);
    line_start_ += count;
    done += count;
  }
  position_ += static_cast<std::int64_t>(done);
  return static_cast<std::int64_t>(done);
}

std::int64_t ArmorReader::Write(std::span<const std::uint8_t> /*data*/) {
  throw EStreamError("An armoured input is read only");
}
void ArmorReader::SetPosition(std::int64_t /*position*/) {
  throw EStreamError("An armoured input is read in order");
}
void ArmorReader::SetSize(std::int64_t /*size*/) {
  throw EStreamError("An armoured input is read only");
}

ArmorWriter::ArmorWriter(TStream& dest) : dest_(dest) {
  // Text is gathered up to about 64 KiB before each write to dest.
  text_.reserve(64 << 10);
  text_.insert(text_.end(), kArmorBegin.begin(), kArmorBegin.end());
  text_.push_back('\n');
}

ArmorWriter::~ArmorWriter() {
  SecureWipe(pending_.data(), pending_.size());
}

void ArmorWriter::AddLine(std::span<const std::uint8_t> bytes) {
  const std::string line = EncodeBase64(bytes, Padding::kPadded);
  text_.insert(text_.end(), line.begin(), line.end());
  text_.push_back('\n');
  // Flushes once another 65-byte line might not fit, so text_ stays within the room reserved for
  // it.
  if (text_.size() + kLineColumns + 1 > text_.capacity()) Flush();
}

void ArmorWriter::Flush() {
  dest_.Write({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()});
  text_.clear();
}

std::int64_t ArmorWriter::Write(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, data.data(), count);
    pending_size_ += count;
    data = data.subspan(count);
    // Each time 48 bytes are gathered they become one full line; a remainder waits in pending_ for
    // more data or for Finish.
    if (pending_size_ == pending_.size()) {
      AddLine(pending_);
      pending_size_ = 0;
    }
  }
  position_ += static_cast<std::int64_t>(size);
  return static_cast<std::int64_t>(size);
}

void ArmorWriter::Finish() {
  // When the data length is a multiple of 48, no short line is written and the last data line is
  // full. With no data at all, only the begin and end lines are written, and the reader accepts
  // that as empty.
  if (pending_size_ > 0) AddLine({pending_.data(), pending_size_});
  pending_size_ = 0;
  text_.insert(text_.end(), kArmorEnd.begin(), kArmorEnd.end());
  text_.push_back('\n');
  Flush();
}

std::int64_t ArmorWriter::Read(std::span<std::uint8_t> /*buffer*/) {
  throw EStreamError("An armour writer is written only");
}
void ArmorWriter::SetPosition(std::int64_t /*position*/) {
  throw EStreamError("An armour writer is written in order");
}
void ArmorWriter::SetSize(std::int64_t /*size*/) {
  throw EStreamError("An armour writer is written in order");
}

}  // namespace vantrel::seal
