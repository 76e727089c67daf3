// encrypt and decrypt: a cipher chosen by name, keyed from a pass phrase or
// raw key bytes, over one input; the MAC modes print the MAC instead.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <span>
#include <string>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/text_streams.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

struct CryptOptions {
  std::string cipher;
  std::string mode = "cts";
  std::string pass_phrase;
  std::string key_hex;
  std::string iv_hex;
  std::string hash = "MD5";
  std::string format;
  std::string out_path;
  bool lenient = false;
  CLI::Option* pass_phrase_option = nullptr;
  CLI::Option* key_hex_option = nullptr;
  CLI::Option* iv_option = nullptr;
  CLI::Option* out_option = nullptr;
  CLI::Option* format_option = nullptr;
  InputOptions input;
};

std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Raw key and vector bytes: an even, non-zero number of hexadecimal digits,
// blanks allowed between them. Anything else is refused rather than skipped,
// so that an empty variable or a wrong file does not key silently.
std::string HexBytes(std::string_view hex, std::string_view option) {
  CheckHexDigits(hex, option, HexDigits::kEvenNonZeroCount);
  return TextToBinary(hex, sfHex);
}

// Keys a new cipher: from the pass phrase through InitKey and the hash class
// key_hash, or from raw key bytes through Init. Every copy of the key
// material that the command line held is wiped afterwards, also when the
// key setup fails.
Owned<TCipher> KeyedCipher(const TCipherClass& cls, TCipherMode mode, const THashClass* key_hash,
                           CryptOptions& options) {
  std::string pass_phrase;
  std::string key;
  ScopeExit wipe([&] {
    SecureWipe(pass_phrase);
    SecureWipe(key);
    SecureWipe(options.pass_phrase);
    SecureWipe(options.key_hex);
    WipeOptionValues(*options.pass_phrase_option);
    WipeOptionValues(*options.key_hex_option);
    WipeStackAndVectorRegisters();  // reading the key file and Init worked on key bytes there
  });

  Owned<TCipher> cipher = cls.Create();
  cipher->SetMode(mode);
  std::string vector;
  const std::uint8_t* ivector = nullptr;
  if (options.iv_option->count() > 0) {
    vector = HexBytes(options.iv_hex, "--iv-hex");
    if (vector.size() != static_cast<std::size_t>(cipher->BlockSize())) {
      throw UsageError("--iv-hex must give " + std::to_string(cipher->BlockSize()) + " bytes for " +
                       CipherRegistry().AlgorithmName(&cls) + ", not " +
                       std::to_string(vector.size()));
    }
    ivector = Bytes(vector).data();
  }
  if (key_hash != nullptr) {
    pass_phrase = ReadSecret(options.pass_phrase, "pass phrase");
    cipher->SetHashClass(key_hash);
    cipher->InitKey(pass_phrase, ivector);
  } else {
    key = HexBytes(options.key_hex, "--key-hex");
    cipher->Init(Bytes(key), ivector);
  }
  return cipher;
}

// The data passes the MAC modes unchanged; the MAC is the chaining register
// after all of it. The calculating action leaves the register as the data
// left it (every other action resets it at its end).
std::string MacOf(TCipher& cipher, const Input& input) {
  const std::unique_ptr<TStream> source = OpenInput(input);
  ProgressBar bar(input);
  cipher.ProcessStream(source.get(), nullptr, -1, actCalc);
  const std::span<const std::uint8_t> mac = cipher.Feedback();
  return std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
}

// Enciphers (actEncode) or deciphers (actDecode) the input, piece by piece:
// encrypt writes FORMAT text, decrypt reads it. An input file processed in
// place is held with an exclusive lock until its replacement is renamed
// over it, so that two runs never process it at once.
void Crypt(TCipher& cipher, const Input& input, TProtectionAction action, TStringFormatCode format,
           bool in_place, Base64Reading base64, OutputFile& output) {
  const std::unique_ptr<TStream> source =
      in_place
          ? std::make_unique<TFileStream>(input.value, TFileStream::OpenMode::kReadWriteExclusive)
          : OpenInput(input);
  ProgressBar bar(input);
  if (format == sfCopy) {
    cipher.ProcessStream(source.get(), &output.Stream(), -1, action);
  } else if (action == actEncode) {
    TextEncodingStream text(output.Stream(), format);
    cipher.ProcessStream(source.get(), &text, -1, actEncode);
    text.Finish();
  } else {
    TextDecodingStream bytes(*source, format, base64);
    cipher.ProcessStream(&bytes, &output.Stream(), -1, actDecode);
  }
}

int RunCrypt(CryptOptions& options, TProtectionAction action) {
  // Every name and argument is checked before the key is set up, and the
  // key is set up before any output is opened.
  const TCipherClass& cls = CipherClassByName(options.cipher);
  const TCipherMode mode = ModeByName(options.mode);
  const bool has_pass_phrase = options.pass_phrase_option->count() > 0;
  if (!has_pass_phrase && options.key_hex_option->count() == 0) {
    throw UsageError("a key is needed: -k PASSPHRASE or --key-hex HEX");
  }
  const THashClass* key_hash = has_pass_phrase ? &HashClassByName(options.hash) : nullptr;
  if (action == actDecode && IsMacMode(mode)) {
    throw UsageError("the MAC modes compute a MAC: use encrypt with -m " + options.mode);
  }
  const Input input = ChosenInputs(options.input).front();
  // Base64 text on every road, as the window writes it; raw bytes only with -f copy.
  const TStringFormatCode format =
      options.format_option->count() > 0 ? FormatCodeByName(options.format) : sfBase64;
  CheckFormat(format);
  const bool in_place = CheckOutfile(input, options.out_path, options.out_option->count() > 0,
                                     format, "add -f copy to process it in place as raw bytes");

  Owned<TCipher> cipher = KeyedCipher(cls, mode, key_hash, options);
  if (IsMacMode(mode)) {
    const std::string mac = MacOf(*cipher, input);
    WriteOutput(TextLine(BinaryToText(mac, format), format), options.out_path);
  } else {
    OutputFile output(options.out_path);
    try {
      Crypt(*cipher, input, action, format, in_place,
            options.lenient ? Base64Reading::kLenient : Base64Reading::kStrict, output);
    } catch (const RawBytesAsText& error) {
      // Raw ciphertext given to decrypt in the default format: -f copy is the
      // advice, not the forgiving reading.
      if (options.format_option->count() > 0) throw;
      throw RawBytesAsText(std::string(error.what()) +
                               "; this looks like raw bytes, and decrypt reads Base64 text "
                               "unless -f names another format: add -f copy for raw ciphertext",
                           "");
    }
    output.Commit();
  }
  return kExitSuccess;
}

void AddCryptOptions(CLI::App& command, CryptOptions& options, TProtectionAction action) {
  command.add_option("-c,--cipher", options.cipher, "Cipher class (see 'list ciphers')")
      ->type_name("CIPHER")
      ->required();
  command.add_option("-m,--mode", options.mode, "Chaining mode: " + ModeNames())
      ->type_name("MODE")
      ->capture_default_str();
  options.pass_phrase_option =
      command
          .add_option("-k,--key", options.pass_phrase,
                      "Pass phrase, hashed into the key; @FILE reads the first line of FILE, "
                      "@- the first line of standard input (asked for without echo on a "
                      "terminal), env:NAME the environment variable NAME; @@TEXT is the text "
                      "@TEXT, env::TEXT the text env:TEXT")
          ->type_name("PASSPHRASE");
  options.key_hex_option =
      command
          .add_option("--key-hex", options.key_hex,
                      "Raw key bytes: an even number of hexadecimal digits (blanks allowed), "
                      "shortened to the cipher's key size")
          ->type_name("HEX");
  options.pass_phrase_option->excludes(options.key_hex_option);
  options.iv_option =
      command
          .add_option("--iv-hex", options.iv_hex,
                      "Initialisation vector in hexadecimal, exactly one block; without it the "
                      "cipher's default vector")
          ->type_name("HEX");
  command.add_option("--hash", options.hash, "Hash class that turns the pass phrase into the key")
      ->type_name("ALGO")
      ->capture_default_str()
      ->excludes(options.key_hex_option);
  const char* const format_help =
      action == actEncode ? "Format of the output text: " : "Format of the input text: ";
  options.format_option =
      command
          .add_option("-f,--format", options.format,
                      format_help + FormatNames() +
                          ", a format's class or display name, or a numeric format code. "
                          "Default base64 everywhere; copy for raw bytes")
          ->type_name("FORMAT");
  AddInputOptions(command, options.input, PathCount::kOne);
  options.out_option =
      command
          .add_option("-o,--output", options.out_path,
                      "Write to OUTFILE instead of standard output, in FORMAT as standard "
                      "output would get it; a regular OUTFILE is replaced only when all went "
                      "well. With -f copy, OUTFILE may be the FILE itself (processed in place)")
          ->type_name("OUTFILE");
}

}  // namespace

Command AddEncryptCommand(CLI::App& app) {
  auto options = std::make_shared<CryptOptions>();
  CLI::App* command = app.add_subcommand(
      "encrypt",
      "Encipher the input and print it as FORMAT text and a newline (raw bytes without a "
      "newline for -f copy). The MAC modes print the MAC (one block) instead");
  AddCryptOptions(*command, *options, actEncode);
  command->footer(
      "What encryption here protects and what it does not: security.md in the "
      "documentation (share/doc/vantrel-cli).");
  return {command, [options] { return RunCrypt(*options, actEncode); }};
}

Command AddDecryptCommand(CLI::App& app) {
  auto options = std::make_shared<CryptOptions>();
  CLI::App* command = app.add_subcommand(
      "decrypt", "Decipher FORMAT text (line ends at its end are ignored) and write the raw bytes");
  AddCryptOptions(*command, *options, actDecode);
  AddLenientOption(*command, options->lenient);
  return {command, [options] { return RunCrypt(*options, actDecode); }};
}

}  // namespace vantrel::cli
