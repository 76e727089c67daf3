#include "cli/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "cli/errors.h"
#include "cli/signal_cleanup.h"
#include "cli/text_streams.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

void WriteStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    throw StandardOutputError();
  }
}

namespace {

// ---------------------------------------------------------------------------
// Names and permissions

// The permission bits of a new file: 0666 less the process's umask.
unsigned NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}

// The file a destination name stands for: where its symbolic links lead,
// also when the last of them leads to a file that does not exist yet (which
// is then created there); the name itself when nothing exists under it.
std::string TargetOf(const std::string& name) {
  std::string path = name;
  // As many links as the system follows in one name.
  for (int links = 0; links < 40; ++links) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) return resolved.get();
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return path;
    std::string link(static_cast<std::size_t>(own.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = link.starts_with('/') || slash == std::string::npos ? link
                                                               : path.substr(0, slash + 1) + link;
  }
  return path;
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
    throw std::runtime_error("Cannot create file " + QuotedName(path) + ": the folder " +
                             QuotedName(FolderOf(path)) +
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
  // name is the destination as the user gave it, for the error of a write.
  Descriptor(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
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
        const int reason = errno;
        used_ = 0;
        throw EStreamError("Cannot write to file " + QuotedName(name_) + ": " +
                           std::strerror(reason));
      }
      done += static_cast<std::size_t>(n);
    }
    SecureWipe(block_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlockSize = 256 << 10;
  int fd_;
  std::string name_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
};

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (IsStandardOutput(path)) {
    stream_ = std::make_unique<StandardOutputStream>();
    return;
  }
  struct stat existing {};
  existed_ = ::stat(path.c_str(), &existing) == 0;
  if (existed_ && S_ISDIR(existing.st_mode)) throw EFCreateError(path, EISDIR);
  if (existed_ && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw EFCreateError(path, errno);
    auto stream = std::make_unique<Descriptor>(fd, path);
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
  target_ = TargetOf(path);
  InstallSignalCleanup();
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = TemporaryNameBeside(target_);
    const SignalsHeldBack held_back;
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temporary_ = std::move(name);
      SetTemporaryFileOnSignal(temporary_.c_str());
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) ThrowCreateError(path, errno);
  auto stream = std::make_unique<Descriptor>(fd, path);
  descriptor_ = stream.get();
  stream_ = std::move(stream);
}

OutputFile::~OutputFile() {
  stream_.reset();
  if (!temporary_.empty()) {
    const SignalsHeldBack held_back;
    ::unlink(temporary_.c_str());
    SetTemporaryFileOnSignal(nullptr);
  }
}

void OutputFile::Commit() {
  if (descriptor_ == nullptr) {
    if (std::fflush(stdout) != 0) throw StandardOutputError();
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
  const SignalsHeldBack held_back;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw EFCreateError(path_, errno);
  SetTemporaryFileOnSignal(nullptr);
  temporary_.clear();
}

void WriteOutput(std::string_view bytes, const std::string& out_path) {
  OutputFile output(out_path);
  output.Stream().WriteString(bytes);
  output.Commit();
}

bool IsStandardOutput(std::string_view out_path) {
  return out_path.empty() || out_path == "-";
}

bool CheckOutfile(const Input& input, const std::string& out_path, bool out_given,
                  TStringFormatCode format, std::string_view text_in_place) {
  if (out_given && out_path.empty()) throw UsageError("OUTFILE must not be empty");
  if (input.kind != InputKind::kFile || IsStandardOutput(out_path) ||
      !SameFile(input.value, out_path)) {
    return false;
  }
  struct stat file {};
  if (::stat(out_path.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
    throw UsageError("OUTFILE " + QuotedName(out_path) +
                     " is the input and not a regular file: it cannot be processed in place");
  }
  if (format != sfCopy)
    throw UsageError("OUTFILE is the input file: " + std::string(text_in_place));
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

namespace {

// Characters that a shell takes literally wherever they stand in a word.
bool IsLiteral(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("%+,-./:@]_").find(c) != std::string_view::npos;
}

// The length of the UTF-8 sequence of a printable character at the start of
// text, or 0 for a byte that starts none.
std::size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead >= 0xF0 && lead < 0xF5   ? 4
                             : lead >= 0xE0                ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The name of a control character or of a byte that is no UTF-8, as $'...'
// writes it.
std::string EscapedByte(char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default:
      break;
  }
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o",
                static_cast<unsigned>(static_cast<unsigned char>(c)));
  return octal;
}

// The characters of a name, each with whether it must be written escaped.
template <class Visit>
void ForEachCharacter(std::string_view name, Visit visit) {
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name.front());
    const std::size_t length = byte < 0x80 ? 1 : Utf8Length(name);
    // C1 control characters (U+0080 to U+009F) are escaped like C0 ones.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0;
    const bool escaped = length == 0 || byte < 0x20 || byte == 0x7F || c1;
    visit(name.substr(0, std::max<std::size_t>(length, 1)), escaped);
    name.remove_prefix(std::max<std::size_t>(length, 1));
  }
}

bool NeedsNoQuotes(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool literal = IsLiteral(c) || static_cast<unsigned char>(c) >= 0x80 ||
                         ((c == '#' || c == '~') && i > 0) ||
                         ((c == '{' || c == '}') && name.size() > 1);
    if (!literal) return false;
  }
  bool printable = true;
  ForEachCharacter(name,
                   [&](std::string_view, bool escaped) { printable = printable && !escaped; });
  return printable;
}

// A name whose single quotes are what needs quoting, and which holds
// nothing that double quotes would change.
bool FitsDoubleQuotes(std::string_view name) {
  if (name.find('\'') == std::string_view::npos) return false;
  if (name.find_first_of("\"$`\\!") != std::string_view::npos) return false;
  bool printable = true;
  ForEachCharacter(name,
                   [&](std::string_view, bool escaped) { printable = printable && !escaped; });
  return printable;
}

}  // namespace

std::string QuotedName(std::string_view name) {
  if (NeedsNoQuotes(name)) return std::string(name);
  if (FitsDoubleQuotes(name)) return '"' + std::string(name) + '"';
  std::string quoted = "'";
  bool quoting = true;    // inside '...'
  bool escaping = false;  // inside $'...'
  ForEachCharacter(name, [&](std::string_view character, bool escaped) {
    if (escaped) {
      if (quoting) quoted += '\'';
      if (!escaping) quoted += "$'";
      quoting = false;
      escaping = true;
      for (const char c : character) quoted += EscapedByte(c);
      return;
    }
    if (escaping) quoted += '\'';
    escaping = false;
    if (character == "'") {
      quoted += quoting ? "'\\''" : "\\'";
      return;
    }
    if (!quoting) quoted += '\'';
    quoting = true;
    quoted += character;
  });
  if (quoting || escaping) quoted += '\'';
  return quoted;
}

std::string ErrorText(const std::exception& error) {
  int reason = 0;
  const std::string* name = nullptr;
  if (const auto* open_error = dynamic_cast<const EFOpenError*>(&error)) {
    reason = open_error->SystemError();
    name = &open_error->FileName();
  } else if (const auto* create_error = dynamic_cast<const EFCreateError*>(&error)) {
    reason = create_error->SystemError();
    name = &create_error->FileName();
  }
  std::string text = error.what();
  if (name != nullptr && text.ends_with(*name)) {
    text.resize(text.size() - name->size());
    text += QuotedName(*name);
  }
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
