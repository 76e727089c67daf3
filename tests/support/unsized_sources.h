// Sources that cannot tell their size: a stream that hands out its bytes in
// small pieces and refuses to be positioned, and a pipe filled beforehand
// that is reached through a file name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "vantrel/protection/streams.h"

namespace vantrel::testing {

// Delivers at most piece bytes per read, like a pipe fed by a slow writer.
// Size answers 0 (what the system reports for a pipe) and every attempt to
// move the position raises.
class TricklingStream final : public TStream {
 public:
  TricklingStream(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - position_});
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { throw EStreamError("not writable"); }
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  void SetPosition(std::int64_t position) override {
    if (position != Position()) throw EStreamError("not positionable");
  }
  std::int64_t Size() const override { return 0; }
  void SetSize(std::int64_t) override { throw EStreamError("not resizable"); }
  bool SizeKnown() const override { return false; }

  // Skips bytes as a reader before us would have consumed them.
  void Skip(std::size_t count) { position_ += count; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

// A pipe that holds the bytes and has no writer left, so that reading it
// ends after them. Its name opens the pipe's reading end. The bytes must fit
// the pipe's buffer (64 KiB on Linux).
class FilledPipe {
 public:
  explicit FilledPipe(std::string_view bytes) {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) throw EStreamError("pipe failed");
    read_end_ = ends[0];
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
  }
  ~FilledPipe() { ::close(read_end_); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;

  std::string Name() const { return "/dev/fd/" + std::to_string(read_end_); }

 private:
  int read_end_ = -1;
};

}  // namespace vantrel::testing
