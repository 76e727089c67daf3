// Where the data of a command comes from: --text TEXT, --hex HEX, FILE paths
// ("-" is standard input) or, when none is given, standard input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/streams.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vantrel::cli {

enum class InputKind { kText, kHex, kFile, kStandardInput };

struct Input {
  InputKind kind;
  std::string value;    // the text, the hexadecimal digits or the path
  bool walked = false;  // a file found below a folder given with digest -r
};

// The input options of one command, as the parser fills them.
struct InputOptions {
  std::string text;
  std::string hex;
  std::vector<std::string> paths;
  CLI::Option* text_option = nullptr;
  CLI::Option* hex_option = nullptr;
};

enum class PathCount { kOne, kMany };

// Adds --text, --hex and the positional INPUT (one path, or any number) to a
// command; the three exclude one another.
void AddInputOptions(CLI::App& command, InputOptions& options, PathCount paths);

enum class HexDigits { kAnyEvenCount, kEvenNonZeroCount };

// Bytes in hexadecimal as the options take them: only hexadecimal digits,
// blanks and TABs between them, and an even number of digits, so that no
// digit is dropped. Anything else raises UsageError "OPTION needs an even
// number of hexadecimal digits".
void CheckHexDigits(std::string_view hex, std::string_view option, HexDigits count);

// The inputs the command line chose, in order; standard input when none.
// --hex is checked with CheckHexDigits.
std::vector<Input> ChosenInputs(const InputOptions& options);

// The bytes of an input. Hexadecimal digits are converted by the library
// (blanks allowed); files are opened through the library's file stream, so
// a missing file raises the library's "Cannot open file" error.
std::string ReadInput(const Input& input);

// Size in bytes of a file input; -1 for other inputs or an unreadable file.
std::int64_t InputFileSize(const Input& input);

// A secret as -k and -p give it: the text itself; for "@FILE" the first line
// of FILE and for "@-" the first line of standard input, without its line
// end (the rest of standard input stays unread), typed without echo after a
// prompt when standard input is a terminal; for "env:NAME" the value of the
// environment variable NAME. "@@TEXT" is the text "@TEXT", "env::TEXT" the
// text "env:TEXT". An empty secret raises UsageError "empty WHAT", an unset
// variable "WHAT from the environment: NAME is not set".
std::string ReadSecret(std::string_view value, std::string_view what);

// A key of exactly size raw bytes, from "@FILE" (the whole file) or "@-"
// (standard input, read to its end): a key on the command line would show
// in the process list, and raw bytes do not fit in a line. Anything else, a
// missing file or another length raises UsageError naming what.
std::string ReadRawKey(std::string_view value, std::size_t size, std::string_view what);

// Overwrites the values the parser keeps for an option (pass phrases,
// keys): the parser holds its own copies of everything it read.
void WipeOptionValues(const CLI::Option& option);

}  // namespace vantrel::cli
