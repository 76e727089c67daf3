// A source stream read through a buffer that can be looked into before it is
// consumed: the header is read line by line and the armour is recognised by
// its first bytes, after which the payload is read on in whole chunks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vantrel/protection/streams.h"

namespace vantrel::seal {

class BufferedInput final : public TStream {
 public:
  // Bytes the buffer holds at most; lines and looks ahead are shorter.
  static constexpr std::size_t kCapacity = 64 << 10;

  explicit BufferedInput(TStream& source);
  // Wipes the buffer, which may hold plain text.
  ~BufferedInput() override;

  // Reads until at least count bytes are buffered or the source has ended
  // (count at most kCapacity); answers the bytes buffered.
  std::span<const std::uint8_t> Look(std::size_t count);
  // Drops count buffered bytes.
  void Consume(std::size_t count) { start_ += count; }

  // What kind of line ReadLine found.
  enum class Line { kComplete, kEnd, kTooLong };
  // Appends the next line without its line feed to line. kEnd: the source
  // ended before a line feed (line holds what came); kTooLong: no line feed
  // within max_length bytes.
  Line ReadLine(std::string& line, std::size_t max_length);

  // Buffered bytes first, then the source.
  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  // The input is read only.
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override { return consumed_before_ + start_; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return -1; }
  void SetSize(std::int64_t size) override;
  bool SizeKnown() const override { return false; }

 private:
  TStream& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // one past the last buffered byte
  bool ended_ = false;
  std::int64_t consumed_before_ = 0;  // bytes read before buffer_[0]
};

}  // namespace vantrel::seal
