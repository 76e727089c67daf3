// digest and compare: digests of texts, files and standard input through the
// hash classes' own digest operations.
#include <CLI/CLI.hpp>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "hash/hash.h"
#include "hash/mac.h"
#include "protection/utils.h"

namespace vantrel::cli {

namespace {

struct DigestOptions {
  std::string algorithm = "MD5";
  std::string format = "hexl";
  std::string password;
  CLI::Option* password_option = nullptr;
  InputOptions input;
};

struct CompareOptions {
  std::string algorithm = "MD5";
  std::string first_path;
  std::string second_path;
};

// Files and standard input are read in pieces, so memory use does not grow
// with their size.
std::string DigestOf(const THashClass& cls, const Input& input, TProtection* mac,
                     TStringFormatCode format) {
  switch (input.kind) {
    case InputKind::kFile:
      return cls.DigestOfFile(input.value, mac, format);
    case InputKind::kStandardInput: {
      StandardInputStream stream;
      return cls.DigestOfStream(stream, std::numeric_limits<std::int64_t>::max(), mac, format);
    }
    case InputKind::kText:
    case InputKind::kHex:
      break;
  }
  return cls.DigestOfString(ReadInput(input), mac, format);
}

// One line per input: "DIGEST  FILE" for a file, "DIGEST" otherwise. An
// input that fails is reported and the others are still digested.
int RunDigest(DigestOptions& options) {
  const THashClass& cls = HashClassByName(options.algorithm);
  const TStringFormatCode format = FormatCodeByName(options.format);
  const std::vector<Input> inputs = ChosenInputs(options.input);

  // -p keys the hash: a MAC successor mixes the password into every digest.
  Owned<TMAC> mac;
  if (options.password_option->count() > 0) {
    mac = MakeOwned<TMAC>(options.password);
    SecureWipe(options.password);
    WipeOptionValues(*options.password_option);
  }

  int status = kExitSuccess;
  for (const Input& input : inputs) {
    try {
      std::string line;
      {
        ProgressBar bar(input);
        line = DigestOf(cls, input, mac.get(), format);
      }
      if (input.kind == InputKind::kFile) line += "  " + input.value;
      WriteStandardOutput(line + '\n');
    } catch (const Exception& error) {
      PrintError(error.what());
      status = kExitLibraryError;
    }
  }
  return status;
}

// The first file's digest, the second's, then "True" or "False".
int RunCompare(const CompareOptions& options) {
  const THashClass& cls = HashClassByName(options.algorithm);
  const std::string first = cls.DigestOfFile(options.first_path, nullptr, sfDefault);
  const std::string second = cls.DigestOfFile(options.second_path, nullptr, sfDefault);
  const bool equal = first == second;
  WriteStandardOutput(first + '\n' + second + '\n' + (equal ? "True" : "False") + '\n');
  return equal ? kExitSuccess : kExitNegative;
}

}  // namespace

Command AddDigestCommand(CLI::App& app) {
  auto options = std::make_shared<DigestOptions>();
  CLI::App* command = app.add_subcommand(
      "digest",
      "Print the digest of each input: \"DIGEST  FILE\" for a file, \"DIGEST\" for --text, --hex "
      "or standard input. With the defaults the lines are those of md5sum");
  command->add_option("-a,--algorithm", options->algorithm, "Hash class (see 'list hashes')")
      ->type_name("ALGO")
      ->capture_default_str();
  command
      ->add_option("-f,--format", options->format,
                   "Digest format: " + FormatNames() + " or a numeric format code")
      ->type_name("FORMAT")
      ->capture_default_str();
  options->password_option =
      command->add_option("-p,--password", options->password, "Key the hash with PASSWORD (MAC)")
          ->type_name("PASSWORD");
  AddInputOptions(*command, options->input, PathCount::kMany);
  return {command, [options] { return RunDigest(*options); }};
}

Command AddCompareCommand(CLI::App& app) {
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = app.add_subcommand(
      "compare",
      "Print the Base64 digests of two files and \"True\" or \"False\"; exit status 0 for True, "
      "1 for False");
  command->add_option("-a,--algorithm", options->algorithm, "Hash class (see 'list hashes')")
      ->type_name("ALGO")
      ->capture_default_str();
  command->add_option("FILE1", options->first_path, "First file")->required();
  command->add_option("FILE2", options->second_path, "Second file")->required();
  return {command, [options] { return RunCompare(*options); }};
}

}  // namespace vantrel::cli
