// encode and decode: the library's string formats from the command line.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/text_streams.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

namespace {

struct CodingOptions {
  std::string format;
  bool lenient = false;
  InputOptions input;
};

// Both read and write piece by piece, so memory use does not grow with the input.
int RunEncode(const CodingOptions& options) {
  const TStringFormatCode format = FormatCodeByName(options.format);
  CheckFormat(format);
  const std::unique_ptr<TStream> source = OpenInput(ChosenInputs(options.input).front());
  StandardOutputStream output;
  TextEncodingStream text(output, format);
  CopyStream(*source, text);
  text.Finish();
  return kExitSuccess;
}

int RunDecode(const CodingOptions& options) {
  const TStringFormatCode format = FormatCodeByName(options.format);
  CheckFormat(format);
  const std::unique_ptr<TStream> source = OpenInput(ChosenInputs(options.input).front());
  TextDecodingStream bytes(*source, format,
                           options.lenient ? Base64Reading::kLenient : Base64Reading::kStrict);
  StandardOutputStream output;
  CopyStream(bytes, output);
  return kExitSuccess;
}

void AddCodingOptions(CLI::App& command, CodingOptions& options) {
  command
      .add_option("-f,--format", options.format,
                  FormatNames() + ", a format's class or display name, or a numeric format code")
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
      "Convert FORMAT text (line ends at its end are ignored) to bytes and write them raw. Text "
      "that FORMAT refuses ends the command with status 3 after the bytes of the text before it");
  AddCodingOptions(*command, *options);
  AddLenientOption(*command, options->lenient);
  return {command, [options] { return RunDecode(*options); }};
}

}  // namespace vantrel::cli
