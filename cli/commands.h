// The commands of vantrel-cli. Each Add function adds one command with its
// options to the parser; the Command it answers runs that command once the
// command line has been parsed.
#pragma once

#include <functional>

namespace CLI {
class App;
}  // namespace CLI

namespace vantrel::cli {

struct Command {
  CLI::App* parser;          // the command's subcommand; parsed() tells whether it was chosen
  std::function<int()> run;  // runs the command and answers its exit status
};

Command AddListCommand(CLI::App& app);
Command AddDigestCommand(CLI::App& app);
Command AddCompareCommand(CLI::App& app);
Command AddEncryptCommand(CLI::App& app);
Command AddDecryptCommand(CLI::App& app);
Command AddEncodeCommand(CLI::App& app);
Command AddDecodeCommand(CLI::App& app);
Command AddSelfTestCommand(CLI::App& app);
Command AddSealCommand(CLI::App& app);
Command AddUnsealCommand(CLI::App& app);
Command AddKeygenCommand(CLI::App& app);

}  // namespace vantrel::cli
