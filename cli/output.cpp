#include "cli/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "cli/errors.h"
#include "cli/text_streams.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

void WriteStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    throw std::runtime_error("Cannot write to standard output");
  }
}

namespace {

// ---------------------------------------------------------------------------
// Removal of the temporary file when a signal ends the process

constexpr std::array kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The name of the temporary file being written, prepared before the file is
// created, or null. The handler only reads it and calls unlink, which is
// safe in a signal handler.
std::atomic<const char*> g_temporary_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void RemoveTemporaryAndEnd(int signal_number) {
  const int saved_errno = errno;
  if (const char* name = g_temporary_name.load()) ::unlink(name);
  // The handler was installed with SA_RESETHAND: the signal, raised again,
  // ends the process as it would have without the handler (exit status
  // 128 + signal in the shell) once the handler returns.
  ::raise(signal_number);
  errno = saved_errno;
}

// Installs the handler once, for each signal that the process does not
// ignore (a run under nohup keeps ignoring SIGHUP).
void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Holds the cleanup signals back while a temporary file comes into being or
// goes, so that its name is known to the handler exactly while it exists.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal_number : kCleanupSignals) sigaddset(&blocked, signal_number);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~CleanupSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// ---------------------------------------------------------------------------
// Names and permissions

// The permission bits of a new file: 0666 less the process's umask.
unsigned NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}

// The file a destination name stands for: where its symbolic links lead;
// the name itself when nothing exists under it yet.
std::string ExistingTarget(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ".NAME.XXXXXXXX.tmp" in the folder of target.
std::string TemporaryNameBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::random_device random;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
  return folder + "." + base + suffix;
}

[[noreturn]] void ThrowCreateError(const std::string& path, int reason) {
  if (reason == EACCES || reason == EPERM || reason == EROFS) {
    // The file itself may be writable: it is the folder that takes no new file.
    throw std::runtime_error("Cannot create file " + path + ": the folder " + FolderOf(path) +
                             " cannot be written: " + std::strerror(reason));
  }
  throw EFCreateError(path, reason);
}

}  // namespace

// ---------------------------------------------------------------------------
// The stream of an output file

// Writes to a file descriptor, collected into blocks; the descriptor is
// closed when the stream goes.
class OutputFile::Descriptor final : public ForwardStream {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() override {
    SecureWipe(block_.data(), block_.size());
    ::close(fd_);
  }

  int fd() const { return fd_; }

  std::int64_t Write(std::span<const std::uint8_t> data) override {
    if (block_.empty()) block_.resize(kBlockSize);
    std::size_t done = 0;
    while (done < data.size()) {
      const std::size_t n = std::min(data.size() - done, kBlockSize - used_);
      std::memcpy(block_.data() + used_, data.data() + done, n);
      used_ += n;
      done += n;
      if (used_ == kBlockSize) Flush();
    }
    position_ += static_cast<std::int64_t>(data.size());
    return static_cast<std::int64_t>(data.size());
  }

  void Flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, block_.data() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        used_ = 0;
        throw EStreamError(std::string("write failed: ") + std::strerror(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    SecureWipe(block_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlockSize = 256 << 10;
  int fd_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
};

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path.empty()) {
    stream_ = std::make_unique<StandardOutputStream>();
    return;
  }
  struct stat existing {};
  existed_ = ::stat(path.c_str(), &existing) == 0;
  if (existed_ && S_ISDIR(existing.st_mode)) throw EFCreateError(path, EISDIR);
  if (existed_ && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw EFCreateError(path, errno);
    auto stream = std::make_unique<Descriptor>(fd);
    descriptor_ = stream.get();
    stream_ = std::move(stream);
    return;
  }
  // A file this process may not write is refused, not replaced behind its
  // permissions.
  if (existed_ && ::access(path.c_str(), W_OK) != 0) throw EFCreateError(path, errno);
  existing_mode_ = existing.st_mode & 07777;
  existing_owner_ = existing.st_uid;
  existing_group_ = existing.st_gid;
  target_ = existed_ ? ExistingTarget(path) : path;
  InstallCleanupHandlers();
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = TemporaryNameBeside(target_);
    const CleanupSignalsBlocked blocked;
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temporary_ = std::move(name);
      g_temporary_name.store(temporary_.c_str());
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) ThrowCreateError(path, errno);
  auto stream = std::make_unique<Descriptor>(fd);
  descriptor_ = stream.get();
  stream_ = std::move(stream);
}

OutputFile::~OutputFile() {
  stream_.reset();
  if (!temporary_.empty()) {
    const CleanupSignalsBlocked blocked;
    ::unlink(temporary_.c_str());
    g_temporary_name.store(nullptr);
  }
}

void OutputFile::Commit() {
  if (descriptor_ == nullptr) {
    if (std::fflush(stdout) != 0) throw std::runtime_error("Cannot write to standard output");
    return;
  }
  descriptor_->Flush();
  if (temporary_.empty()) return;
  const int fd = descriptor_->fd();
  if (::fsync(fd) != 0) throw EFCreateError(path_, errno);
  // The owner and group of the replaced file where this process may set them
  // (otherwise the file is the process's own), then its permission bits;
  // only now, when every byte is written.
  if (existed_) [[maybe_unused]]
    const int owned = ::fchown(fd, existing_owner_, existing_group_);
  if (::fchmod(fd, existed_ ? existing_mode_ : NewFileMode()) != 0) {
    throw EFCreateError(path_, errno);
  }
  const CleanupSignalsBlocked blocked;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw EFCreateError(path_, errno);
  g_temporary_name.store(nullptr);
  temporary_.clear();
}

void WriteOutput(std::string_view bytes, const std::string& out_path) {
  OutputFile output(out_path);
  output.Stream().WriteString(bytes);
  output.Commit();
}

bool CheckOutfile(const Input& input, const std::string& out_path, bool out_given,
                  TStringFormatCode format) {
  if (out_given && out_path.empty()) throw UsageError("OUTFILE must not be empty");
  if (input.kind != InputKind::kFile || out_path.empty() || !SameFile(input.value, out_path)) {
    return false;
  }
  struct stat file {};
  if (::stat(out_path.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
    throw UsageError("OUTFILE " + out_path +
                     " is the input and not a regular file: it cannot be processed in place");
  }
  if (format != sfCopy) {
    throw UsageError("OUTFILE is the input file: add -f copy to process it in place as raw bytes");
  }
  return true;
}

std::string TextLine(std::string text, TStringFormatCode format) {
  if (format != sfCopy) text += '\n';
  return text;
}

void PrintError(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vantrel-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::string ErrorText(const std::exception& error) {
  int reason = 0;
  if (const auto* open_error = dynamic_cast<const EFOpenError*>(&error)) {
    reason = open_error->SystemError();
  } else if (const auto* create_error = dynamic_cast<const EFCreateError*>(&error)) {
    reason = create_error->SystemError();
  }
  std::string text = error.what();
  if (const auto* strict = dynamic_cast<const EStrictText*>(&error)) {
    if (!strict->LenientReading().empty()) text += " (--lenient " + strict->LenientReading() + ")";
  }
  if (reason == EWOULDBLOCK) {
    // Only the exclusive lock of processing in place is refused this way.
    text += ": another run holds the file";
  } else if (reason != 0) {
    text += std::string(": ") + std::strerror(reason);
  }
  return text;
}

}  // namespace vantrel::cli
