#include "cli/inputs.h"

#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/errors.h"
#include "cli/signal_cleanup.h"
#include "cli/text_streams.h"
#include "vantrel/protection/string_format.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view kStandardInputPath = "-";
constexpr std::size_t kReadPiece = 64 * 1024;

std::string ReadAll(TStream& stream) {
  std::string bytes;
  std::array<std::uint8_t, kReadPiece> buffer;
  for (;;) {
    const std::int64_t got = stream.Read(buffer);
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
  }
  SecureWipe(buffer.data(), buffer.size());
  return bytes;
}

}  // namespace

void AddInputOptions(CLI::App& command, InputOptions& options, PathCount paths) {
  options.text_option =
      command.add_option("--text", options.text, "Use the bytes of TEXT")->type_name("TEXT");
  options.hex_option =
      command
          .add_option("--hex", options.hex, "Use the bytes given in hexadecimal (blanks allowed)")
          ->type_name("HEX");
  CLI::Option* path_option = nullptr;
  if (paths == PathCount::kMany) {
    path_option = command.add_option("INPUT", options.paths,
                                     "Files to read; \"-\" or nothing reads standard input");
  } else {
    path_option = command.add_option("INPUT", options.paths,
                                     "File to read; \"-\" or nothing reads standard input");
    path_option->expected(1);
  }
  path_option->type_name("FILE");
  options.text_option->excludes(options.hex_option)->excludes(path_option);
  options.hex_option->excludes(path_option);
}

void CheckHexDigits(std::string_view hex, std::string_view option, HexDigits count) {
  const auto is_digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto digits = std::ranges::count_if(hex, is_digit);
  const bool only_digits_and_blanks =
      std::ranges::all_of(hex, [&](char c) { return is_digit(c) || is_blank(c); });
  const bool none = digits == 0 && count == HexDigits::kEvenNonZeroCount;
  if (!only_digits_and_blanks || none || digits % 2 != 0) {
    throw UsageError(std::string(option) + " needs an even" +
                     (count == HexDigits::kEvenNonZeroCount ? ", non-zero" : "") +
                     " number of hexadecimal digits");
  }
}

std::vector<Input> ChosenInputs(const InputOptions& options) {
  if (options.text_option != nullptr && options.text_option->count() > 0) {
    return {{InputKind::kText, options.text}};
  }
  if (options.hex_option != nullptr && options.hex_option->count() > 0) {
    CheckHexDigits(options.hex, "--hex", HexDigits::kAnyEvenCount);
    return {{InputKind::kHex, options.hex}};
  }
  if (options.paths.empty()) return {{InputKind::kStandardInput, {}}};
  std::vector<Input> inputs;
  for (const std::string& path : options.paths) {
    if (path == kStandardInputPath) {
      inputs.push_back({InputKind::kStandardInput, {}});
    } else {
      inputs.push_back({InputKind::kFile, path});
    }
  }
  return inputs;
}

std::string ReadInput(const Input& input) {
  switch (input.kind) {
    case InputKind::kText:
      return input.value;
    case InputKind::kHex:
      return TextToBinary(input.value, sfHex);
    case InputKind::kFile: {
      TFileStream file(input.value, TFileStream::OpenMode::kReadShared);
      return ReadAll(file);
    }
    case InputKind::kStandardInput: {
      StandardInputStream stream;
      return ReadAll(stream);
    }
  }
  return {};
}

std::int64_t InputFileSize(const Input& input) {
  if (input.kind != InputKind::kFile) return -1;
  std::error_code error;
  const auto size = std::filesystem::file_size(input.value, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

namespace {

// The first line of standard input, read byte by byte so that what follows
// the line stays for the command's data.
std::string FirstLineOfStandardInput() {
  std::string line;
  StandardInputStream stream;
  std::uint8_t byte = 0;
  while (stream.Read({&byte, 1}) == 1 && byte != '\n') line += static_cast<char>(byte);
  byte = 0;
  return line;
}

// Standard input, a terminal, told not to echo while it lives; its settings
// come back on every exit, an error or a signal that ends the process
// included.
class TerminalWithoutEcho {
 public:
  TerminalWithoutEcho() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    InstallSignalCleanup();
    const SignalsHeldBack held_back;
    SetTerminalOnSignal(&saved_);
    // What was typed before the prompt (and shown) is dropped.
    changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!changed_) SetTerminalOnSignal(nullptr);
  }
  ~TerminalWithoutEcho() {
    if (!changed_) return;
    const SignalsHeldBack held_back;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    SetTerminalOnSignal(nullptr);
  }
  TerminalWithoutEcho(const TerminalWithoutEcho&) = delete;
  TerminalWithoutEcho& operator=(const TerminalWithoutEcho&) = delete;

 private:
  termios saved_{};
  bool changed_ = false;
};

// A secret typed on the terminal that standard input is: the prompt goes to
// standard error once the terminal no longer shows what is typed.
std::string SecretFromTerminal(std::string_view what) {
  std::string prompt(what);
  prompt.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt.front())));
  prompt += ": ";
  std::string line;
  {
    const TerminalWithoutEcho quiet;
    std::fputs(prompt.c_str(), stderr);
    line = FirstLineOfStandardInput();
  }
  std::fputs("\n", stderr);  // the line end typed was not shown either
  return line;
}

// The value of an environment variable, as openssl's "env:NAME" reads it.
std::string SecretFromEnvironment(std::string_view name, std::string_view what) {
  if (name.empty()) throw UsageError("env: needs the name of an environment variable");
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    throw UsageError(std::string(what) + " from the environment: " + std::string(name) +
                     " is not set");
  }
  return value;
}

// Only the first line of the file is kept; reading stops at its end, and
// every buffer that held key bytes is wiped.
std::string FirstLineOfFile(const std::string& path) {
  TFileStream file(path, TFileStream::OpenMode::kReadShared);
  std::string line;
  line.reserve(kReadPiece);
  std::array<std::uint8_t, 512> buffer;
  bool line_complete = false;
  while (!line_complete) {
    const std::int64_t got = file.Read(buffer);
    if (got <= 0) break;
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    const auto* end = begin + got;
    const auto* stop = std::find(begin, end, '\n');
    line_complete = stop != end;
    line.append(begin, stop);
  }
  SecureWipe(buffer.data(), buffer.size());
  return line;
}

}  // namespace

std::string ReadSecret(std::string_view value, std::string_view what) {
  constexpr std::string_view kEnvironment = "env:";
  std::string secret;
  bool line = false;  // a line read from a file or a stream
  if (value.starts_with("@@")) {
    secret = value.substr(1);
  } else if (value == "@-") {
    secret = ::isatty(STDIN_FILENO) == 1 ? SecretFromTerminal(what) : FirstLineOfStandardInput();
    line = true;
  } else if (value.starts_with('@')) {
    secret = FirstLineOfFile(std::string(value.substr(1)));
    line = true;
  } else if (value.starts_with("env::")) {
    // "env::TEXT" is the text "env:TEXT", as "@@TEXT" is "@TEXT": no
    // variable's name begins with ":".
    secret = std::string(kEnvironment) + std::string(value.substr(kEnvironment.size() + 1));
  } else if (value.starts_with(kEnvironment)) {
    secret = SecretFromEnvironment(value.substr(kEnvironment.size()), what);
  } else {
    secret = value;
  }
  if (line && secret.ends_with('\r')) secret.pop_back();
  if (secret.empty()) throw UsageError("empty " + std::string(what));
  return secret;
}

std::string ReadRawKey(std::string_view value, std::size_t size, std::string_view what) {
  if (!value.starts_with('@') || value.size() == 1) {
    throw UsageError(std::string(what) + " is read from @FILE or @- only, not given as text");
  }
  std::unique_ptr<TStream> source;
  if (value == "@-") {
    source = std::make_unique<StandardInputStream>();
  } else {
    try {
      source = std::make_unique<TFileStream>(std::string(value.substr(1)),
                                             TFileStream::OpenMode::kReadShared);
    } catch (const EFOpenError& error) {
      throw UsageError(std::string(what) + ": " + error.what());
    }
  }
  // One byte more than the key shows a source that is too long.
  std::string key(size + 1, '\0');
  std::size_t got = 0;
  for (std::int64_t piece = 0; got < key.size(); got += static_cast<std::size_t>(piece)) {
    piece = source->Read({reinterpret_cast<std::uint8_t*>(key.data()) + got, key.size() - got});
    if (piece <= 0) break;
  }
  if (got != size) {
    SecureWipe(key);
    throw UsageError(std::string(what) + " must be exactly " + std::to_string(size) + " bytes, " +
                     (got > size ? "got more" : "got " + std::to_string(got)));
  }
  key.resize(size);
  return key;
}

void WipeOptionValues(const CLI::Option& option) {
  // The parser answers its copies read-only; they are its own non-const
  // members, so overwriting them in place is sound.
  for (const std::string& value : option.results()) SecureWipe(const_cast<std::string&>(value));
}

}  // namespace vantrel::cli
