// encode and decode: the library's string formats from the command line.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "protection/string_format.h"

namespace vantrel::cli {

namespace {

struct CodingOptions {
  std::string format;
  InputOptions input;
};

int RunEncode(const CodingOptions& options) {
  const TStringFormatCode format = FormatCodeByName(options.format);
  const std::string bytes = ReadInput(ChosenInputs(options.input).front());
  WriteStandardOutput(TextLine(BinaryToText(bytes, format), format));
  return kExitSuccess;
}

int RunDecode(const CodingOptions& options) {
  const TStringFormatCode format = FormatCodeByName(options.format);
  const std::string text = ReadInput(ChosenInputs(options.input).front());
  WriteStandardOutput(TextToBinary(
      format == sfCopy ? std::string_view(text) : WithoutTrailingLineEnds(text), format));
  return kExitSuccess;
}

void AddCodingOptions(CLI::App& command, CodingOptions& options) {
  command.add_option("-f,--format", options.format, FormatNames() + " or a numeric format code")
      ->type_name("FORMAT")
      ->required();
  AddInputOptions(command, options.input, PathCount::kOne);
}

}  // namespace

Command AddEncodeCommand(CLI::App& app) {
  auto options = std::make_shared<CodingOptions>();
  CLI::App* command = app.add_subcommand(
      "encode",
      "Convert the input bytes to FORMAT text and print it with a newline (raw bytes without a "
      "newline for -f copy)");
  AddCodingOptions(*command, *options);
  return {command, [options] { return RunEncode(*options); }};
}

Command AddDecodeCommand(CLI::App& app) {
  auto options = std::make_shared<CodingOptions>();
  CLI::App* command = app.add_subcommand(
      "decode",
      "Convert FORMAT text (line ends at its end are ignored) to bytes and write them raw");
  AddCodingOptions(*command, *options);
  return {command, [options] { return RunDecode(*options); }};
}

}  // namespace vantrel::cli
