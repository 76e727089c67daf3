/*
 * Wraps a source stream in a fixed 64 KiB buffer, so callers can peek ahead with Look, drop bytes
 * with Consume, split lines with ReadLine and then read on with Read. start_ and end_ bound the
 * unread bytes in buffer_. consumed_before_ counts the bytes that left the buffer's front, so
 * Position is their sum with start_. Once the source answers zero or less, ended_ stays set and
 * the source is not read again.
 */
#include "vantrel/seal/buffered_input.h"

#include <algorithm>
#include <cstring>

#include "vantrel/protection/utils.h"

namespace vantrel::seal {

BufferedInput::BufferedInput(TStream& source) : source_(source), buffer_(kCapacity) {}

BufferedInput::~BufferedInput() {
  SecureWipe(buffer_.data(), buffer_.size());
}

std::span<const std::uint8_t> BufferedInput::Look(std::size_t count) {
  count = std::min(count, kCapacity);
  if (end_ - start_ < count && !ended_) {
    // Compacts only when the requested bytes would run past the buffer's end. For example, start_
    // at 60000 with count 10000 moves the rest to the front.
    if (start_ + count > kCapacity) {
      // Move what is left to the front to make room.
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      consumed_before_ += static_cast<std::int64_t>(start_);
      end_ -= start_;
      start_ = 0;
    }
    while (end_ - start_ < count) {
      // Each read may fill all free space, so Look can answer more than count bytes.
      const std::int64_t got = source_.Read({buffer_.data() + end_, kCapacity - end_});
      if (got <= 0) {
        ended_ = true;
        break;
      }
      end_ += static_cast<std::size_t>(got);
    }
  }
  return {buffer_.data() + start_, end_ - start_};
}

BufferedInput::Line BufferedInput::ReadLine(std::string& line, std::size_t max_length) {
  for (std::size_t scanned = 0;;) {
    // Asks for one byte beyond what was scanned, up to max_length + 1, so a line feed right after
    // a max_length-byte line is still seen.
    const std::span<const std::uint8_t> ahead = Look(std::min(scanned + 1, max_length + 1));
    // No new byte arrived, so the source has ended and the rest becomes the unfinished line.
    if (ahead.size() <= scanned) {
      line.append(reinterpret_cast<const char*>(ahead.data()), ahead.size());
      Consume(ahead.size());
      return Line::kEnd;
    }
    const auto feed = std::find(ahead.begin() + static_cast<std::ptrdiff_t>(scanned), ahead.end(),
                                std::uint8_t{'\n'});
    if (feed != ahead.end()) {
      const auto length = static_cast<std::size_t>(feed - ahead.begin());
      // The look may hold more than was asked, so a line feed found past max_length still means
      // the line is too long.
      if (length > max_length) return Line::kTooLong;
      line.append(reinterpret_cast<const char*>(ahead.data()), length);
      Consume(length + 1);
      return Line::kComplete;
    }
    scanned = ahead.size();
    if (scanned > max_length) return Line::kTooLong;
  }
}

std::int64_t BufferedInput::Read(std::span<std::uint8_t> buffer) {
  if (start_ < end_) {
    const std::size_t count = std::min(buffer.size(), end_ - start_);
    std::memcpy(buffer.data(), buffer_.data() + start_, count);
    start_ += count;
    return static_cast<std::int64_t>(count);
  }
  if (ended_) return 0;
  // Nothing buffered: large reads go straight to the source.
  consumed_before_ += static_cast<std::int64_t>(end_);
  start_ = end_ = 0;
  const std::int64_t got = source_.Read(buffer);
  if (got <= 0) {
    ended_ = true;
    return 0;
  }
  consumed_before_ += got;
  return got;
}

std::int64_t BufferedInput::Write(std::span<const std::uint8_t> /*data*/) {
  throw EStreamError("A sealed input is read only");
}

void BufferedInput::SetPosition(std::int64_t /*position*/) {
  throw EStreamError("A sealed input is read in order");
}

void BufferedInput::SetSize(std::int64_t /*size*/) {
  throw EStreamError("A sealed input is read only");
}

}  // namespace vantrel::seal
