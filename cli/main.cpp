// vantrel-cli: the library's hashes, ciphers and string formats for scripts
// and shells. Exit status 0 on success, 1 for a compare that found different
// files or a failed selftest, 2 for a usage error, 3 for an error raised by
// the library.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/output.h"

namespace vantrel::cli {

namespace {

constexpr const char* kFooter =
    "Algorithm names are looked up as the registries do: letter case is ignored, and a short "
    "class name (MD5), a registered name (Message Digest 5) or a full class name (THash_MD5) "
    "is accepted.\n"
    "Exit status: 0 success; 1 compare found different files, digest -c found a mismatch or "
    "an unreadable file, digest -r could not read a file or folder, or selftest failed; 2 "
    "usage error; 3 error raised by the library.";

std::string ParserFailure(const CLI::App* /*app*/, const CLI::Error& error) {
  return "vantrel-cli: " + std::string(error.what()) + "\nRun with --help for more information.\n";
}

int RunCommand(const Command& command) {
  try {
    const int status = command.run();
    if (std::fflush(stdout) != 0) {
      PrintError("Cannot write to standard output");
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
  app.failure_message(ParserFailure);  // before the commands are added, so that they inherit it
  app.set_version_flag("--version", "vantrel-cli " VANTREL_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(kFooter);
  const std::array commands = {
      AddListCommand(app),    AddDigestCommand(app),   AddCompareCommand(app),
      AddEncryptCommand(app), AddDecryptCommand(app),  AddEncodeCommand(app),
      AddDecodeCommand(app),  AddSelfTestCommand(app),
      AddSealCommand(app),    AddUnsealCommand(app),   AddKeygenCommand(app),
  };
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
      PrintError("Cannot write to standard output");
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
