// vantrel-cli: the library's hashes, ciphers and string formats for scripts
// and shells. Exit status 0 on success, 1 for a compare that found different
// files or a failed selftest, 2 for a usage error, 3 for an error raised by
// the library.
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/output.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view kNamesFooter =
    "Algorithm names are looked up as the registries do: letter case is ignored, and a short "
    "class name (MD5), a registered name (Message Digest 5) or a full class name (THash_MD5) "
    "is accepted.";
// Under the help of the program and of every command.
constexpr std::string_view kExitStatusFooter =
    "Exit status: 0 success; 1 compare found different files, digest -c found a mismatch, an "
    "unreadable file or list, digest -r could not read a file or folder, or selftest failed; 2 "
    "usage error; 3 error raised by the library.";

// The help text of CLI11, its lines wrapped to the width of the terminal
// that shows it. Help that goes elsewhere (a pipe, a file) keeps one line
// per option, as scripts read it.
class WrappingFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
    winsize size{};
    if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
        size.ws_col < kNarrowest) {
      return text;
    }
    std::string wrapped;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) wrapped += Wrapped(line, size.ws_col);
    return wrapped;
  }

 private:
  // Narrower terminals get the lines as they are.
  static constexpr std::size_t kNarrowest = 40;
  // Where CLI11 starts the description of an option (its column width).
  static constexpr std::size_t kDescriptionColumn = 30;

  // The line broken at blanks into lines of at most width columns (a word
  // longer than that is cut). The lines after the first start where the
  // line's text starts: an option's under its description.
  static std::string Wrapped(std::string_view line, std::size_t width) {
    const bool option = line.starts_with("  ") && line.size() > kDescriptionColumn &&
                        line[kDescriptionColumn - 1] == ' ' && line[kDescriptionColumn] != ' ';
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string(line) + '\n';
    // At least kNarrowest / 2 columns are left for the text; where an
    // option's column leaves fewer, its lines go on less indented.
    std::size_t indent = option ? kDescriptionColumn : start;
    if (indent + kNarrowest / 2 > width) indent = std::min<std::size_t>(start + 4, width / 4);
    std::string out;
    std::string rest(line);
    while (rest.size() > width) {
      std::size_t cut = rest.rfind(' ', width);
      if (cut == std::string::npos || cut <= indent) cut = width;
      const std::size_t end = rest.find_last_not_of(' ', cut - 1);
      out += rest.substr(0, end == std::string::npos ? cut : end + 1) + '\n';
      const std::size_t next = rest.find_first_not_of(' ', cut);
      if (next == std::string::npos) return out;
      rest = std::string(indent, ' ') + rest.substr(next);
    }
    return out + rest + '\n';
  }
};

// The parts of text before and after the first separator in it, or nothing
// where it holds none.
std::optional<std::pair<std::string_view, std::string_view>> SplitAt(std::string_view text,
                                                                     std::string_view separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(text.substr(0, at), text.substr(at + separator.size()));
}

bool IsNumber(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A name as the parser shows one: a word without blanks.
bool IsName(std::string_view text) {
  return !text.empty() && text.find_first_of(" \t\n") == std::string_view::npos;
}

// The parser's messages in the program's own words: the parser's wording
// ("At Most 1 required") means little to a user. The messages are told
// apart by their text, which the parser words the same for every command.
std::string ParserMessage(const CLI::Error& error) {
  const std::string_view text = error.what();
  // "NAME: At Most N required but received M"
  if (const auto parts = SplitAt(text, ": At Most ")) {
    const auto counts = SplitAt(parts->second, " required but received ");
    const std::string name(parts->first);
    if (IsName(name) && counts && IsNumber(counts->first) && IsNumber(counts->second)) {
      const std::string most(counts->first), received(counts->second);
      if (name.starts_with('-')) return name + " is given " + received + " times; give it once";
      return "too many " + name + " arguments: " + received + " given, at most " + most + " taken";
    }
  }
  // "The following argument was not expected: ARG", or "arguments were" for several.
  for (const std::string_view lead :
       {"The following argument was not expected: ", "The following arguments were not expected: ",
        "The following argument were not expected: ",
        "The following arguments was not expected: "}) {
    if (text.starts_with(lead)) {
      return "unexpected argument: " + std::string(text.substr(lead.size()));
    }
  }
  // "NAME: VALUE not in {A,B,C}"
  const std::size_t choices = text.rfind(" not in {");
  const auto named = SplitAt(text, ": ");
  if (choices != std::string_view::npos && text.ends_with('}') && named && IsName(named->first) &&
      named->first.size() < choices) {
    const std::size_t value_start = named->first.size() + 2;
    std::string listed;
    for (const char c : text.substr(choices + 9, text.size() - choices - 10)) {
      listed += c == ',' ? std::string(", ") : std::string(1, c);
    }
    return std::string(named->first) + " must be one of " + listed + ", not " +
           std::string(text.substr(value_start, choices - value_start));
  }
  if (text == "A subcommand is required") return "a command is needed";
  return std::string(text);
}

std::string ParserFailure(const CLI::App* /*app*/, const CLI::Error& error) {
  return "vantrel-cli: " + ParserMessage(error) + "\nRun with --help for more information.\n";
}

// The footer of a command's help ends with the exit statuses: a command
// takes the program's footer when it is added, one with a footer of its own
// gets them after its own text.
void AddExitStatusFooter(CLI::App& command) {
  std::string footer = command.get_footer();
  if (footer.ends_with(kExitStatusFooter)) return;
  if (!footer.empty()) footer += '\n';
  command.footer(footer + std::string(kExitStatusFooter));
}

int RunCommand(const Command& command) {
  try {
    const int status = command.run();
    if (std::fflush(stdout) != 0) {
      PrintError(StandardOutputError().what());
      return kExitLibraryError;
    }
    return status;
  } catch (const UsageError& error) {
    PrintError(error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    PrintError(ErrorText(error));
    return kExitLibraryError;
  }
}

int Main(int argc, char** argv) {
  CLI::App app("The hashes, ciphers and text formats of the Vantrel library.", "vantrel-cli");
  // Before the commands are added, so that they inherit both.
  app.failure_message(ParserFailure);
  app.formatter(std::make_shared<WrappingFormatter>());
  app.set_version_flag("--version", "vantrel-cli " VANTREL_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(std::string(kNamesFooter));
  AddExitStatusFooter(app);
  const std::array commands = {
      AddListCommand(app),    AddDigestCommand(app),   AddCompareCommand(app),
      AddEncryptCommand(app), AddDecryptCommand(app),  AddEncodeCommand(app),
      AddDecodeCommand(app),  AddSelfTestCommand(app), AddSealCommand(app),
      AddUnsealCommand(app),  AddKeygenCommand(app),
  };
  for (const Command& command : commands) AddExitStatusFooter(*command.parser);
  try {
    std::vector<std::string> words = CheckedArguments(app, argc, argv);
    std::reverse(words.begin(), words.end());  // the parser takes them last first
    app.parse(std::move(words));
  } catch (const UsageError& error) {
    PrintError(error.what());
    return kExitUsage;
  } catch (const CLI::ParseError& error) {
    // Help and version requests end here too, with status 0 unless their
    // text could not be written (a full disk).
    if (app.exit(error) != 0) return kExitUsage;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
      PrintError(StandardOutputError().what());
      return kExitLibraryError;
    }
    return kExitSuccess;
  }
  for (const Command& command : commands) {
    if (command.parser->parsed()) return RunCommand(command);
  }
  return kExitUsage;
}

}  // namespace

}  // namespace vantrel::cli

int main(int argc, char** argv) {
  return vantrel::cli::Main(argc, argv);
}
