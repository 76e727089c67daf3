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

// The values the parser fills for encode and decode; out_option is kept so that the run can tell
// whether -o was given at all.
struct CodingOptions {
  std::string format;
  bool lenient = false;
  std::string out_path;
  CLI::Option* out_option = nullptr;
  InputOptions input;
};

// The input stream; a file processed in place is held with an exclusive
// lock until its replacement is renamed over it. Only copy, which changes no
// byte, writes a file over itself; text_in_place says what to do instead.
std::unique_ptr<TStream> OpenCodingInput(const CodingOptions& options, TStringFormatCode format,
                                         std::string_view text_in_place) {
  // The input options are added with PathCount::kOne, so the run uses the first chosen input.
  const Input input = ChosenInputs(options.input).front();
  // CheckOutfile is told whether -o was given; when it answers true, the input is opened
  // read-write rather than through OpenInput.
  if (CheckOutfile(input, options.out_path, options.out_option->count() > 0, format,
                   text_in_place)) {
    return std::make_unique<TFileStream>(input.value, TFileStream::OpenMode::kReadWriteExclusive);
  }
  return OpenInput(input);
}

// Both read and write piece by piece, so memory use does not grow with the input.
int RunEncode(const CodingOptions& options) {
  // The format is resolved and checked before any input is opened, so a bad -f never opens or
  // locks a file.
  const TStringFormatCode format = FormatCodeByName(options.format);
  CheckFormat(format);
  const std::unique_ptr<TStream> source =
      OpenCodingInput(options, format,
                      "encode would write the text over the bytes it reads; write it to another "
                      "file");
  // The output is opened only after the input, and Commit below is reached only when the whole
  // copy went through.
  OutputFile output(options.out_path);
  TextEncodingStream text(output.Stream(), format);
  CopyStream(*source, text);
  // Lets the text stream write what it still holds before the output is committed; without it the
  // end of the text would be missing.
  text.Finish();
  output.Commit();
  return kExitSuccess;
}

int RunDecode(const CodingOptions& options) {
  const TStringFormatCode format = FormatCodeByName(options.format);
  CheckFormat(format);
  const std::unique_ptr<TStream> source =
      OpenCodingInput(options, format,
                      "decode would write the bytes over the text it reads; write them to "
                      "another file");
  // The decoder wraps the source, so CopyStream pulls decoded bytes; -l picks the lenient Base64
  // reading.
  TextDecodingStream bytes(*source, format,
                           options.lenient ? Base64Reading::kLenient : Base64Reading::kStrict);
  OutputFile output(options.out_path);
  // A refused piece of text throws from inside the copy, so the bytes before it have already
  // reached the output stream.
  CopyStream(bytes, output.Stream());
  output.Commit();
  return kExitSuccess;
}

// Shared by both commands; the -o option is kept so that OpenCodingInput can check its count.
void AddCodingOptions(CLI::App& command, CodingOptions& options) {
  command
      .add_option("-f,--format", options.format,
                  FormatNames() + ", a format's class or display name, or a numeric format code")
      ->type_name("FORMAT")
      ->required();
  AddInputOptions(command, options.input, PathCount::kOne);
  options.out_option =
      command
          .add_option("-o,--output", options.out_path,
                      "Write to OUTFILE instead of standard output; a regular OUTFILE is "
                      "replaced only when all went well. With -f copy, OUTFILE may be the FILE "
                      "itself")
          ->type_name("OUTFILE");
}

}  // namespace

Command AddEncodeCommand(CLI::App& app) {
  // The options live in a shared_ptr so that the parser's bindings and the run lambda use one
  // object after this function returns.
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
  // Only decode adds the lenient option; for encode, lenient keeps its default false.
  AddLenientOption(*command, options->lenient);
  return {command, [options] { return RunDecode(*options); }};
}

}  // namespace vantrel::cli
