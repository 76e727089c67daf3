#include "vantrel/protection/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "vantrel/protection/messages.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

EFOpenError::EFOpenError(std::string_view file_name, int system_error)
    : Exception(FormatMessage(messages::kCannotOpenFile, {file_name})),
      system_error_(system_error),
      file_name_(file_name) {}

EFCreateError::EFCreateError(std::string_view file_name, int system_error)
    : Exception(FormatMessage(messages::kCannotCreateFile, {file_name})),
      system_error_(system_error),
      file_name_(file_name) {}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void TStream::WriteString(std::string_view bytes) {
  Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::int64_t ReadFully(TStream& stream, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::int64_t got = stream.Read(buffer.subspan(filled));
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(filled);
}

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw EStreamError(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

// Sharing is emulated with advisory locks: exclusive openers hold an
// exclusive lock and refuse to open a file that another one holds.
TFileStream::TFileStream(const std::string& file_name, OpenMode mode) {
  // The reason of a refusal is kept before close can change errno.
  const auto fail_with = [&](int reason) {
    if (fd_ >= 0) ::close(fd_);
    if (mode == OpenMode::kCreate || mode == OpenMode::kWriteThrough) {
      throw EFCreateError(file_name, reason);
    }
    throw EFOpenError(file_name, reason);
  };
  switch (mode) {
    case OpenMode::kReadShared:
      fd_ = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) fail_with(errno);
      reads_ahead_ = true;
      break;
    case OpenMode::kReadWriteExclusive:
      fd_ = ::open(file_name.c_str(), O_RDWR | O_CLOEXEC);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail_with(errno);
      reads_ahead_ = true;
      break;
    case OpenMode::kCreate:
      fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd_, 0) != 0) {
        fail_with(errno);
      }
      break;
    case OpenMode::kWriteThrough:
      fd_ = ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) fail_with(errno);
      break;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw EFOpenError(file_name, EISDIR);
  }
}

TFileStream::~TFileStream() {
  // Writes still behind are dropped: only TFileReplacement writes behind,
  // and it flushes them when it commits; without Commit the file goes away.
  SecureWipe(ahead_.data(), ahead_.size());
  SecureWipe(behind_.data(), behind_.size());
  if (fd_ >= 0) ::close(fd_);
}

namespace {

std::int64_t ReadSome(int fd, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return n;
    if (errno != EINTR) ThrowErrno("read failed");
  }
}

void WriteAll(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write failed");
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::int64_t TFileStream::Read(std::span<std::uint8_t> buffer) {
  FlushWrites();
  if (Buffered() == 0) {
    // A read as large as a block, or on a stream without read-ahead, goes
    // straight to the file.
    if (!reads_ahead_ || buffer.size() >= kReadAheadSize) return ReadSome(fd_, buffer);
    if (buffer.empty()) return 0;
    if (ahead_.empty()) ahead_.resize(kReadAheadSize);
    ahead_next_ = ahead_end_ = 0;
    ahead_offset_ = ::lseek(fd_, 0, SEEK_CUR);
    ahead_end_ = static_cast<std::size_t>(ReadSome(fd_, ahead_));
  }
  const std::size_t n = std::min(buffer.size(), Buffered());
  std::memcpy(buffer.data(), ahead_.data() + ahead_next_, n);
  ahead_next_ += n;
  return static_cast<std::int64_t>(n);
}

void TFileStream::StopReadingAhead() {
  DropReadAhead();
  reads_ahead_ = false;
}

void TFileStream::DropReadAhead() {
  if (Buffered() > 0 && ahead_offset_ >= 0) {
    ::lseek(fd_, ahead_offset_ + static_cast<std::int64_t>(ahead_next_), SEEK_SET);
  }
  SecureWipe(ahead_.data(), ahead_end_);
  ahead_next_ = ahead_end_ = 0;
}

std::int64_t TFileStream::Write(std::span<const std::uint8_t> data) {
  // A stream that is written reads directly from then on: reads between
  // writes would fetch each block again.
  DropReadAhead();
  reads_ahead_ = false;
  if (writes_behind_) {
    if (behind_used_ + data.size() > kWriteBehindSize) FlushWrites();
    // What fits is collected; a write as large as a block goes straight on.
    if (data.size() < kWriteBehindSize) {
      if (behind_.empty()) behind_.resize(kWriteBehindSize);
      std::memcpy(behind_.data() + behind_used_, data.data(), data.size());
      behind_used_ += data.size();
      return static_cast<std::int64_t>(data.size());
    }
  }
  WriteAll(fd_, data);
  return static_cast<std::int64_t>(data.size());
}

void TFileStream::FlushWrites() {
  if (behind_used_ == 0) return;
  // A failed flush is not tried again: the caller learns of it once.
  const std::size_t size = std::exchange(behind_used_, 0);
  WriteAll(fd_, {behind_.data(), size});
}

std::int64_t TFileStream::Position() const {
  if (Buffered() > 0 && ahead_offset_ >= 0) {
    return ahead_offset_ + static_cast<std::int64_t>(ahead_next_);
  }
  return ::lseek(fd_, 0, SEEK_CUR) + static_cast<std::int64_t>(behind_used_);
}

void TFileStream::SetPosition(std::int64_t position) {
  FlushWrites();
  // A position inside the read-ahead block is reached without the file.
  const auto end = ahead_offset_ + static_cast<std::int64_t>(ahead_end_);
  if (Buffered() > 0 && ahead_offset_ >= 0 && position >= ahead_offset_ && position < end) {
    ahead_next_ = static_cast<std::size_t>(position - ahead_offset_);
    return;
  }
  DropReadAhead();
  if (::lseek(fd_, position, SEEK_SET) < 0) ThrowErrno("seek failed");
}

std::int64_t TFileStream::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowErrno("stat failed");
  // Writes behind run on from the file position, perhaps past the end.
  if (behind_used_ > 0) return std::max<std::int64_t>(st.st_size, Position());
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
  FlushWrites();
  DropReadAhead();
  if (::ftruncate(fd_, size) != 0) ThrowErrno("truncate failed");
}

bool TFileStream::SizeKnown() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

TMemoryStream::~TMemoryStream() {
  SecureWipe(data_.data(), data_.size());
}

std::int64_t TMemoryStream::Read(std::span<std::uint8_t> buffer) {
  const auto available = std::max<std::int64_t>(0, Size() - position_);
  const auto n = std::min<std::int64_t>(available, static_cast<std::int64_t>(buffer.size()));
  if (n <= 0) return 0;
  std::memcpy(buffer.data(), data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return 0;
  const auto end = position_ + static_cast<std::int64_t>(data.size());
  if (end > Size()) SetSize(end);
  std::memcpy(data_.data() + position_, data.data(), data.size());
  position_ = end;
  return static_cast<std::int64_t>(data.size());
}

void TMemoryStream::SetPosition(std::int64_t position) {
  position_ = std::max<std::int64_t>(0, position);
}

// Growing may move the bytes: the old block is wiped before it is released.
void TMemoryStream::SetSize(std::int64_t size) {
  const auto new_size = static_cast<std::size_t>(std::max<std::int64_t>(0, size));
  if (new_size > data_.capacity()) {
    std::vector<std::uint8_t> grown;
    grown.reserve(std::max(new_size, data_.capacity() * 2));
    grown.assign(data_.begin(), data_.end());
    SecureWipe(data_.data(), data_.size());
    data_.swap(grown);
  }
  if (new_size < data_.size()) SecureWipe(data_.data() + new_size, data_.size() - new_size);
  data_.resize(new_size);
  if (position_ > size) position_ = std::max<std::int64_t>(0, size);
}

namespace {

// The file a destination name stands for: the name itself, or where its
// symbolic links lead; empty when nothing exists under the name yet.
std::string ExistingTarget(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// The permission bits that a new file gets: 0666 less the process's umask.
// The kernel reports the umask in /proc without changing it; setting it to
// read it back is the fallback, as it is briefly wrong for other threads.
mode_t NewFileMode() {
  mode_t mask = 0;
  std::ifstream status("/proc/self/status");
  std::string line;
  bool found = false;
  while (!found && std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      found = true;
    }
  }
  if (!found) {
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// A file name in the folder of target that nothing uses yet, created empty
// and readable by the owner alone: what is written into it may be plaintext
// until it takes its final permission bits just before the rename.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary = folder + "." + base + suffix;
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& dest_name) : dest_name_(dest_name) {
  struct stat existing {};
  const bool exists = ::stat(dest_name.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw EFCreateError(dest_name, EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    stream_ = std::make_unique<TFileStream>(dest_name, TFileStream::OpenMode::kWriteThrough);
    return;
  }
  // A file this process may not write is refused as before, not replaced
  // behind its permissions.
  if (exists && ::access(dest_name.c_str(), W_OK) != 0) throw EFCreateError(dest_name, errno);
  target_ = exists ? ExistingTarget(dest_name) : dest_name;
  if (target_.empty()) target_ = dest_name;
  const int fd = CreateTemporaryBeside(target_, temporary_);
  if (fd < 0) {
    const int reason = errno;
    temporary_.clear();
    throw EFCreateError(dest_name, reason);
  }
  stream_.reset(new TFileStream(fd));  // the constructor from a descriptor is private
  // The replacement keeps what the destination had: owner and group where
  // this process may set them (otherwise the file is the process's own),
  // and, at Commit, the permission bits.
  if (exists) {
    [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
  }
  final_mode_ = exists ? existing.st_mode & 07777 : NewFileMode();
}

TFileReplacement::~TFileReplacement() {
  stream_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void TFileReplacement::Commit() {
  if (temporary_.empty()) return;
  stream_->FlushWrites();
  if (::fchmod(stream_->fd_, final_mode_) != 0) throw EFCreateError(dest_name_, errno);
  if (::fsync(stream_->fd_) != 0) throw EFCreateError(dest_name_, errno);
  stream_.reset();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw EFCreateError(dest_name_, errno);
  temporary_.clear();
}

}  // namespace vantrel
