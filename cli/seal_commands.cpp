// seal, unseal and keygen: sealed files (authenticated encryption to X25519
// keys or a pass phrase, in a format other programs read) and their keys.
// The library does the work; this file reads keys and pass phrases, picks
// the streams and prints.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/text_streams.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/seal.h"

namespace vantrel::cli {

namespace {

// ---------------------------------------------------------------------------
// Pass phrases from the terminal

// The terminal whose echo is off while a pass phrase is typed, and its
// settings before, for the signal handler that puts them back.
int g_terminal = -1;
termios g_terminal_settings{};
// The four signals whose actions QuietTerminal swaps out while echo is off; each one's previous
// action is kept at the same index in previous_.
constexpr std::array kTerminalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts the settings back only while a QuietTerminal lives, since g_terminal is -1 otherwise. It
// then resets the signal to its default action and raises it again, so the process ends as the
// signal would have ended it.
extern "C" void RestoreTerminalAndEnd(int signal_number) {
  // tcsetattr and raise are safe in a signal handler.
  if (g_terminal >= 0) ::tcsetattr(g_terminal, TCSANOW, &g_terminal_settings);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Echo off on the terminal for its lifetime; on every exit, also by a
// signal, the settings are put back.
class QuietTerminal {
 public:
  // The saved settings and the descriptor are published to the globals, and the handlers are
  // installed, before echo goes off. A signal at any moment after that finds the settings to
  // restore. If tcgetattr fails, it throws before touching any handler, and the destructor does
  // not run.
  explicit QuietTerminal(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0)
      throw std::runtime_error("Cannot read the terminal's settings");
    g_terminal_settings = saved_;
    g_terminal = fd_;
    for (std::size_t i = 0; i < kTerminalSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = RestoreTerminalAndEnd;
      sigemptyset(&action.sa_mask);
      ::sigaction(kTerminalSignals[i], &action, &previous_[i]);
    }
    termios quiet = saved_;
    // Only ECHO is cleared; canonical line input stays on, so read returns once a line is entered.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  // Settings come back first and the previous handlers after. A signal in between only restores
  // the same settings once more, because g_terminal is cleared last.
  ~QuietTerminal() {
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < kTerminalSignals.size(); ++i) {
      ::sigaction(kTerminalSignals[i], &previous_[i], nullptr);
    }
    g_terminal = -1;
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fd_;
  termios saved_{};
  std::array<struct sigaction, kTerminalSignals.size()> previous_{};
};

// Best effort: it retries writes cut short by a signal and writes the rest after a partial write.
// On any other failure, or a write of 0 bytes, it stops silently.
void WriteTerminal(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// One line typed on the terminal without echo, after the prompt.
std::string AskTerminal(int fd, std::string_view prompt) {
  // The longest phrase accepted, in bytes. The reserved capacity is exactly this, and the check
  // below throws before a byte beyond it is appended.
  constexpr std::size_t kLongest = 4096;
  std::string line;
  line.reserve(kLongest);  // one allocation: no unwiped copy left behind
  {
    // Echo goes off before the prompt shows: turning it off discards what
    // was typed ahead, which must not be the phrase itself.
    QuietTerminal quiet(fd);
    WriteTerminal(fd, prompt);
    char byte = 0;
    for (;;) {
      // Reads one byte at a time, so no byte past the newline is taken from the terminal.
      const ssize_t got = ::read(fd, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      // End of input (got 0) or a read error ends the phrase as a newline would; the newline
      // itself is never stored.
      if (got <= 0 || byte == '\n') break;
      if (line.size() == kLongest) {
        // Wiped before throwing, because unwinding frees the buffer with the typed bytes still in
        // it.
        SecureWipe(line);
        throw UsageError("the pass phrase is longer than " + std::to_string(kLongest) + " bytes");
      }
      line += byte;
    }
    // Clears the last byte read from the stack as well.
    byte = 0;
  }
  // Written once echo is back, because the Enter the user typed was not echoed.
  WriteTerminal(fd, "\n");
  // A line ended by CR LF loses its CR, so "abc\r" becomes "abc".
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

enum class Confirm { kOnce, kTwice };

// The pass phrase of -k @FILE or -k @-, or typed on the terminal (twice when
// sealing). A plain text after -k is refused: it would stand in the shell's
// history and in the process list.
std::string PassPhrase(const CLI::Option* key_option, const std::string& key, Confirm confirm) {
  // count() > 0 means -k was given. Then only "@..." is accepted: "@file" and "@-" pass on to
  // ReadSecret, while "secret" and "@@x" are refused.
  if (key_option->count() > 0) {
    if (!key.starts_with('@') || key.starts_with("@@")) {
      throw UsageError(
          "-k takes the pass phrase from a file, never from the command line: "
          "use -k @FILE or -k @-");
    }
    return ReadSecret(key, "pass phrase");
  }
  // The controlling terminal is opened directly, so the prompt works while standard input carries
  // the data.
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    throw UsageError(
        "a pass phrase is needed and there is no terminal to ask it on: "
        "use -k @FILE or -k @-");
  }
  ScopeExit close_terminal([&] { ::close(fd); });
  std::string phrase = AskTerminal(fd, "Pass phrase: ");
  // Wiped only when leaving by an exception. On a normal return the phrase goes to the caller, and
  // RunSeal and RunUnseal wipe it there.
  ScopeExit wipe([&] {
    if (std::uncaught_exceptions() > 0) SecureWipe(phrase);
  });
  if (phrase.empty()) throw UsageError("empty pass phrase");
  if (confirm == Confirm::kTwice) {
    std::string again = AskTerminal(fd, "Pass phrase again: ");
    // The second copy is wiped before a mismatch throws.
    const bool same = again == phrase;
    SecureWipe(again);
    if (!same) throw UsageError("the two pass phrases differ");
  }
  return phrase;
}

// ---------------------------------------------------------------------------
// Key files

// A key file's text, wiped by the caller.
std::string ReadKeyFile(const std::string& path) {
  return ReadInput({path == "-" ? InputKind::kStandardInput : InputKind::kFile, path});
}

// The path of an input: "-" or nothing for standard input.
Input InputOf(const std::string& path) {
  // Both an empty path and "-" mean standard input, with an empty value.
  if (path.empty() || path == "-") return {InputKind::kStandardInput, {}};
  return {InputKind::kFile, path};
}

// ---------------------------------------------------------------------------
// seal

struct SealOptions {
  std::vector<std::string> recipients;
  std::vector<std::string> recipient_files;
  bool pass_phrase = false;
  std::string key;
  int work_factor = TScryptRecipient::kDefaultWorkFactor;
  bool armor = false;
  std::string out_path;
  std::string input;
  // Set in AddSealCommand and dereferenced without a check in RunSeal; count() on them tells
  // whether -k or -o was given.
  CLI::Option* key_option = nullptr;
  CLI::Option* out_option = nullptr;
};

int RunSeal(SealOptions& options) {
  // Hands the -k option to WipeOptionValues on every exit, including the usage errors below.
  ScopeExit wipe_key([&] { WipeOptionValues(*options.key_option); });
  const Input input = InputOf(options.input);
  CheckOutfile(input, options.out_path, options.out_option->count() > 0, sfCopy, {});
  // -k alone selects a pass phrase, even without -p.
  const bool pass_phrase = options.pass_phrase || options.key_option->count() > 0;
  if (pass_phrase && !(options.recipients.empty() && options.recipient_files.empty())) {
    throw UsageError("a pass phrase is a file's only recipient: -p and -k exclude -r and -R");
  }
  if (!pass_phrase && options.recipients.empty() && options.recipient_files.empty()) {
    throw UsageError("a recipient is needed: -r RECIPIENT, -R FILE or -p");
  }
  // Binary output to a terminal is refused only when neither -o nor -a is given.
  if (options.out_path.empty() && !options.armor && ::isatty(STDOUT_FILENO) == 1) {
    throw UsageError("binary output is not written to a terminal: use -a for text, or -o FILE");
  }
  // Every key is read before the input is opened.
  std::vector<TX25519Recipient> keys;
  for (const std::string& text : options.recipients) keys.push_back(TX25519Recipient::Parse(text));
  for (const std::string& path : options.recipient_files) {
    // One -R file may give several keys; all are appended after the -r keys.
    for (TX25519Recipient& key : ParseRecipients(ReadKeyFile(path))) keys.push_back(key);
  }
  std::unique_ptr<TScryptRecipient> phrase_recipient;
  if (pass_phrase) {
    std::string phrase = PassPhrase(options.key_option, options.key, Confirm::kTwice);
    ScopeExit wipe([&] { SecureWipe(phrase); });
    // The recipient is built while the phrase lives; the phrase is wiped when this block ends.
    phrase_recipient = std::make_unique<TScryptRecipient>(phrase, options.work_factor);
  }
  std::vector<const TRecipient*> recipients;
  // These pointers point into keys, which must not grow after this point, or they would dangle.
  for (const TX25519Recipient& key : keys) recipients.push_back(&key);
  if (phrase_recipient) recipients.push_back(phrase_recipient.get());

  const std::unique_ptr<TStream> source = OpenInput(input);
  OutputFile output(options.out_path);
  {
    // The bar's scope ends before Commit, so the bar is cleared and the progress hook handed back
    // first. Commit is reached only when Seal returns without throwing.
    ProgressBar bar(input);
    Seal(*source, output.Stream(), recipients,
         options.armor ? TSealForm::kArmored : TSealForm::kBinary);
  }
  output.Commit();
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// unseal

struct UnsealOptions {
  std::vector<std::string> identity_files;
  std::string key;
  int max_work_factor = TScryptIdentity::kDefaultMaxWorkFactor;
  std::string out_path;
  std::string input;
  CLI::Option* key_option = nullptr;
  CLI::Option* out_option = nullptr;
};

int RunUnseal(UnsealOptions& options) {
  ScopeExit wipe_key([&] { WipeOptionValues(*options.key_option); });
  const Input input = InputOf(options.input);
  CheckOutfile(input, options.out_path, options.out_option->count() > 0, sfCopy, {});
  // A pass phrase from standard input is read before the sealed file, which
  // may follow it there.
  std::string phrase;
  // The phrase is wiped on every exit, whichever of the two places filled it.
  ScopeExit wipe([&] { SecureWipe(phrase); });
  if (options.key_option->count() > 0) {
    phrase = PassPhrase(options.key_option, options.key, Confirm::kOnce);
  }
  std::vector<TX25519Identity> identities;
  for (const std::string& path : options.identity_files) {
    std::string text = ReadKeyFile(path);
    // Each file's text is wiped when its pass of the loop ends; the identities parsed from it are
    // copied into the vector before that.
    ScopeExit wipe_text([&] { SecureWipe(text); });
    for (TX25519Identity& identity : ParseIdentities(text)) identities.push_back(identity);
  }

  const std::unique_ptr<TStream> source = OpenInput(input);
  TUnsealer unsealer(*source);
  std::unique_ptr<TScryptIdentity> phrase_identity;
  std::vector<const TIdentity*> chosen;
  // The sealed file decides the route. A pass-phrase file uses only the scrypt identity, asked on
  // the terminal when -k was not given, and any -i identities go unused. Any other file needs at
  // least one -i identity.
  if (unsealer.IsPassPhraseSealed()) {
    if (phrase.empty()) phrase = PassPhrase(options.key_option, options.key, Confirm::kOnce);
    phrase_identity = std::make_unique<TScryptIdentity>(phrase, options.max_work_factor);
    chosen.push_back(phrase_identity.get());
  } else {
    if (identities.empty()) throw UsageError("an identity is needed: -i FILE");
    // Pointers into identities, which is not changed after this point.
    for (const TX25519Identity& identity : identities) chosen.push_back(&identity);
  }
  unsealer.Open(chosen);

  // The output is opened only once the file key has been found; each chunk
  // is written after it has authenticated, and a file OUT is kept only when
  // the last one has.
  OutputFile output(options.out_path);
  {
    ProgressBar bar(input);
    // Chunks are written as Next returns them; an empty span ends the loop.
    for (std::span<const std::uint8_t> chunk; !(chunk = unsealer.Next()).empty();) {
      output.Stream().Write(chunk);
    }
  }
  output.Commit();
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// keygen

struct KeygenOptions {
  std::string out_path;
  CLI::Option* out_option = nullptr;
  bool public_only = false;
  std::string input;
};

// The current UTC time, formatted by strftime. The 20 characters of the format plus the terminator
// fit in the 32-byte buffer.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

// Creates a new file that only its owner may read, and writes the text into
// it; an existing file is never overwritten.
void WriteNewPrivateFile(const std::string& path, std::string_view text) {
  // O_EXCL makes open fail when the path already exists, including as a symbolic link. The mode
  // 0600 can only be narrowed by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) throw UsageError(path + " exists: it is not overwritten");
    throw EFCreateError(path, errno);
  }
  bool written = true;
  // Keeps writing the rest after partial writes; a write returning 0 or -1 stops the loop with
  // written false.
  for (std::string_view rest = text; written && !rest.empty();) {
    const ssize_t count = ::write(fd, rest.data(), rest.size());
    written = count > 0;
    if (written) rest.remove_prefix(static_cast<std::size_t>(count));
  }
  // fsync and close run even after a failed write, so the descriptor is always closed. errno is
  // taken before close can change it.
  written = ::fsync(fd) == 0 && written;
  const int error = errno;
  written = ::close(fd) == 0 && written;
  // On any failure the partly written file is removed, so no incomplete identity file stays
  // behind.
  if (!written) {
    ::unlink(path.c_str());
    throw EFCreateError(path, error);
  }
}

int RunKeygen(const KeygenOptions& options) {
  // -o with an empty value is refused, because an empty out_path means standard output below.
  if (options.out_option->count() > 0 && options.out_path.empty()) {
    throw UsageError("FILE must not be empty");
  }
  if (options.public_only) {
    // With -y, a missing FILE reads standard input, and each identity gives one recipient line.
    std::string text = ReadKeyFile(options.input.empty() ? "-" : options.input);
    ScopeExit wipe([&] { SecureWipe(text); });
    std::string lines;
    for (const TX25519Identity& identity : ParseIdentities(text)) {
      lines += identity.Recipient().Encode() + "\n";
    }
    WriteOutput(lines, options.out_path);
    return kExitSuccess;
  }
  if (!options.input.empty()) throw UsageError("keygen takes a FILE only with -y");
  const TX25519Identity identity = TX25519Identity::Generate();
  const std::string public_key = identity.Recipient().Encode();
  // The identity file holds two comment lines, the creation time and the public key, then the
  // secret line.
  std::string text = "# created: " + Now() + "\n# public key: " + public_key + "\n";
  text.reserve(text.size() + 80);
  std::string secret = identity.Encode();
  text += secret + "\n";
  // The separate copy of the secret is wiped at once; the combined text is wiped by the ScopeExit
  // on every exit.
  SecureWipe(secret);
  ScopeExit wipe([&] { SecureWipe(text); });
  if (options.out_path.empty()) {
    WriteStandardOutput(text);
  } else {
    WriteNewPrivateFile(options.out_path, text);
    // With a file, only the public key is shown, through PrintError, so the secret appears nowhere
    // but in the file.
    PrintError("Public key: " + public_key);
  }
  return kExitSuccess;
}

}  // namespace

Command AddSealCommand(CLI::App& app) {
  // The options live in a shared_ptr captured by the run callback. They outlive this function,
  // while CLI11 keeps pointers to their fields.
  auto options = std::make_shared<SealOptions>();
  CLI::App* command = app.add_subcommand(
      "seal",
      "Seal the input: authenticated encryption to X25519 recipients or to a pass phrase, "
      "in the age v1 file format");
  // Each -r, -R and -i takes one value, so that INPUT after them stays INPUT.
  command->add_option("-r,--recipient", options->recipients, "Seal to this public key (age1...)")
      ->type_name("RECIPIENT")
      ->allow_extra_args(false);
  command
      ->add_option("-R,--recipients-file", options->recipient_files,
                   "Seal to the public keys in FILE, one a line; # starts a comment")
      ->type_name("FILE")
      ->allow_extra_args(false);
  command->add_flag("-p,--passphrase", options->pass_phrase,
                    "Seal to a pass phrase, typed on the terminal twice");
  options->key_option =
      command
          ->add_option("-k,--key", options->key,
                       "The pass phrase from the first line of FILE (@FILE) or of standard "
                       "input (@-); never the phrase itself")
          ->type_name("@FILE");
  // The work factor is limited to 1 through 30 before RunSeal sees it.
  command
      ->add_option("--work-factor", options->work_factor,
                   "Base-two logarithm of the pass phrase's scrypt cost")
      ->type_name("N")
      ->check(CLI::Range(1, 30))
      ->capture_default_str();
  command->add_flag("-a,--armor", options->armor, "Write the sealed file as 7-bit text");
  options->out_option =
      command
          ->add_option(
              "-o,--output", options->out_path,
              "Write to OUT instead of standard output; OUT is replaced only when all went "
              "well")
          ->type_name("OUT");
  command
      ->add_option("INPUT", options->input, "File to seal; \"-\" or nothing reads standard input")
      ->type_name("FILE");
  command->footer(
      "What sealing protects: security.md in the documentation "
      "(share/doc/vantrel-cli).");
  return {command, [options] { return RunSeal(*options); }};
}

Command AddUnsealCommand(CLI::App& app) {
  auto options = std::make_shared<UnsealOptions>();
  CLI::App* command = app.add_subcommand(
      "unseal",
      "Open a sealed file (binary or armoured); no byte is written before it has authenticated");
  command
      ->add_option("-i,--identity", options->identity_files,
                   "Open with the identities (AGE-SECRET-KEY-1...) in FILE; may be repeated")
      ->type_name("FILE")
      ->allow_extra_args(false);
  options->key_option =
      command
          ->add_option("-k,--key", options->key,
                       "The pass phrase from the first line of FILE (@FILE) or of standard "
                       "input (@-); without it, a file sealed to a pass phrase asks for it on "
                       "the terminal")
          ->type_name("@FILE");
  // Pass-phrase files whose cost exceeds 2^N are refused; N is checked to lie in 1 through 40.
  command
      ->add_option("--max-work-factor", options->max_work_factor,
                   "Refuse a pass phrase's scrypt cost above 2^N")
      ->type_name("N")
      ->check(CLI::Range(1, 40))
      ->capture_default_str();
  options->out_option =
      command
          ->add_option(
              "-o,--output", options->out_path,
              "Write to OUT instead of standard output; OUT is written only when the whole "
              "file has authenticated")
          ->type_name("OUT");
  command->add_option("INPUT", options->input, "Sealed file; \"-\" or nothing reads standard input")
      ->type_name("FILE");
  return {command, [options] { return RunUnseal(*options); }};
}

Command AddKeygenCommand(CLI::App& app) {
  auto options = std::make_shared<KeygenOptions>();
  CLI::App* command = app.add_subcommand(
      "keygen",
      "Make a new X25519 identity for seal and unseal, or with -y print the public "
      "keys of an identity file");
  options->out_option =
      command
          ->add_option("-o,--output", options->out_path,
                       "Write the identity to a new FILE that only its owner may read")
          ->type_name("FILE");
  command->add_flag("-y", options->public_only,
                    "Print the public key of each identity in FILE (or standard input)");
  // Taken only with -y; RunKeygen refuses it otherwise.
  command->add_option("FILE", options->input, "Identity file for -y")->type_name("FILE");
  return {command, [options] { return RunKeygen(*options); }};
}

}  // namespace vantrel::cli
