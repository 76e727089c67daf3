// encrypt and decrypt: a cipher chosen by name, keyed from a pass phrase or
// raw key bytes, over one input; the MAC modes print the MAC instead.
#include <CLI/CLI.hpp>
#include <memory>
#include <span>
#include <string>

#include "cipher/cipher.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "protection/scope_exit.h"
#include "protection/utils.h"

namespace vantrel::cli {

namespace {

struct CryptOptions {
  std::string cipher;
  std::string mode = "cts";
  std::string pass_phrase;
  std::string key_hex;
  std::string iv_hex;
  std::string hash = "MD5";
  std::string format = "base64";
  std::string out_path;
  CLI::Option* pass_phrase_option = nullptr;
  CLI::Option* key_hex_option = nullptr;
  CLI::Option* iv_option = nullptr;
  CLI::Option* out_option = nullptr;
  InputOptions input;
};

std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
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
    vector = TextToBinary(options.iv_hex, sfHex);
    if (vector.size() != static_cast<std::size_t>(cipher->BlockSize())) {
      throw UsageError("--iv-hex must give " + std::to_string(cipher->BlockSize()) + " bytes for " +
                       CipherRegistry().AlgorithmName(&cls) + ", not " +
                       std::to_string(vector.size()));
    }
    ivector = Bytes(vector).data();
  }
  if (key_hash != nullptr) {
    pass_phrase = ReadPassPhrase(options.pass_phrase);
    cipher->SetHashClass(key_hash);
    cipher->InitKey(pass_phrase, ivector);
  } else {
    key = TextToBinary(options.key_hex, sfHex);
    cipher->Init(Bytes(key), ivector);
  }
  return cipher;
}

// The data passes the MAC modes unchanged; the MAC is the chaining register
// after all of it. The calculating action leaves the register as the data
// left it (every other action resets it at its end).
std::string MacOf(TCipher& cipher, const Input& input) {
  ProgressBar bar(input);
  if (input.kind == InputKind::kFile) {
    cipher.ProcessFile(input.value, {}, actCalc);
  } else {
    TMemoryStream stream;  // wipes the data when it goes
    std::string data = ReadInput(input);
    stream.WriteString(data);
    SecureWipe(data);
    cipher.ProcessStream(&stream, nullptr, -1, actCalc);
  }
  const std::span<const std::uint8_t> mac = cipher.Feedback();
  return std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
}

// Enciphers (actEncode) or deciphers (actDecode) the input. A file input
// with an OUTFILE goes file to file through the file driver, raw bytes on
// both sides; otherwise encrypt answers FORMAT text and decrypt takes it.
void Crypt(TCipher& cipher, const Input& input, TProtectionAction action, TStringFormatCode format,
           const std::string& out_path) {
  if (input.kind == InputKind::kFile && !out_path.empty()) {
    ProgressBar bar(input);
    cipher.ProcessFile(input.value, out_path, action);
    return;
  }
  std::string data = ReadInput(input);
  std::string result;
  {
    ProgressBar bar(input);
    if (action == actEncode) {
      result = TextLine(cipher.ProcessString(data, actEncode, format), format);
    } else {
      const std::string_view text = format == sfCopy ? data : WithoutTrailingLineEnds(data);
      result = cipher.ProcessString(text, actDecode, format);
    }
  }
  SecureWipe(data);
  WriteOutput(result, out_path);
  SecureWipe(result);
}

int RunCrypt(CryptOptions& options, TProtectionAction action) {
  // Every name and argument is checked before the key is set up, and the
  // key is set up before any output is opened.
  const TCipherClass& cls = CipherClassByName(options.cipher);
  const TCipherMode mode = ModeByName(options.mode);
  const TStringFormatCode format = FormatCodeByName(options.format);
  const bool has_pass_phrase = options.pass_phrase_option->count() > 0;
  if (!has_pass_phrase && options.key_hex_option->count() == 0) {
    throw UsageError("a key is needed: -k PASSPHRASE or --key-hex HEX");
  }
  const THashClass* key_hash = has_pass_phrase ? &HashClassByName(options.hash) : nullptr;
  if (action == actDecode && IsMacMode(mode)) {
    throw UsageError("the MAC modes compute a MAC: use encrypt with -m " + options.mode);
  }
  if (options.out_option->count() > 0 && options.out_path.empty()) {
    throw UsageError("OUTFILE must not be empty");
  }
  const Input input = ChosenInputs(options.input).front();

  Owned<TCipher> cipher = KeyedCipher(cls, mode, key_hash, options);
  if (IsMacMode(mode)) {
    const std::string mac = MacOf(*cipher, input);
    WriteOutput(TextLine(BinaryToText(mac, format), format), options.out_path);
  } else {
    Crypt(*cipher, input, action, format, options.out_path);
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
                      "Pass phrase, hashed into the key; @FILE reads the first line of FILE")
          ->type_name("PASSPHRASE");
  options.key_hex_option =
      command
          .add_option("--key-hex", options.key_hex,
                      "Raw key bytes in hexadecimal, shortened to the cipher's key size")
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
  command
      .add_option("-f,--format", options.format,
                  format_help + FormatNames() + " or a numeric format code")
      ->type_name("FORMAT")
      ->capture_default_str();
  AddInputOptions(command, options.input, PathCount::kOne);
  options.out_option =
      command
          .add_option("-o,--output", options.out_path,
                      "Write to OUTFILE instead of standard output. In the enciphering modes a "
                      "FILE input goes file to file in raw bytes (FORMAT is ignored); OUTFILE "
                      "may be the FILE itself")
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
  return {command, [options] { return RunCrypt(*options, actEncode); }};
}

Command AddDecryptCommand(CLI::App& app) {
  auto options = std::make_shared<CryptOptions>();
  CLI::App* command = app.add_subcommand(
      "decrypt", "Decipher FORMAT text (line ends at its end are ignored) and write the raw bytes");
  AddCryptOptions(*command, *options, actDecode);
  return {command, [options] { return RunCrypt(*options, actDecode); }};
}

}  // namespace vantrel::cli
