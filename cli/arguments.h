// The command line before the parser sees it. Rules that the parser does not
// keep are applied here: "--opt=" and "-o=" give the option the empty value,
// "-o=VALUE" means VALUE as "--opt=VALUE" does, and an option never takes its
// value from a following word that begins with "-" (write "--opt=-VALUE",
// "-o=-VALUE" or "-o-VALUE" for such a value), but "-" alone is a value. After "--" every word is
// an argument. Words that name no command or option are reported by themselves.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace vantrel::cli {

// The words after the program name, in order, ready for the parser. Raises
// UsageError "unknown command: WORD", "unknown option: WORD" or "option
// NAME needs a value".
std::vector<std::string> CheckedArguments(CLI::App& app, int argc, char** argv);

}  // namespace vantrel::cli
