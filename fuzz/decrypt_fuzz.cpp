// libFuzzer target: the decrypt road. Any text, as ciphertext for any cipher
// class, chaining mode and format, is deciphered through ProcessString and
// the cipher manager's DecryptText without faults; the library refuses text
// only with EStringFormat. In the modes that are their own inverse on every
// length, encrypting the deciphered bytes gives the ciphertext back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantrel/cipher/cipher.h"
#include "fuzz/fuzz_input.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/string_format.h"

namespace {

using namespace vantrel;

constexpr std::size_t kModes = 8;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsMacMode(TCipherMode mode) {
  return mode >= cmCTSMAC;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const TCipherRegistry& ciphers = CipherRegistry();
  const TCipherClass& cls = *ciphers.ClassAt(input.Choose(ciphers.Count()));
  const auto mode = static_cast<TCipherMode>(input.Choose(kModes));
  const std::span<const TStringFormat* const> formats = StringFormats();
  const std::size_t format_choice = input.Choose(formats.size() + 1);
  const TStringFormatCode format =
      format_choice == formats.size() ? sfDefault : formats[format_choice]->Code();
  const std::string_view key = input.Line();
  const std::string_view text = input.Rest();

  Owned<TCipher> cipher = cls.Create();
  cipher->SetMode(mode);
  cipher->InitKey(key);
  std::string plain;
  bool decoded = false;
  try {
    plain = cipher->ProcessString(text, actDecode, format);
    decoded = true;
  } catch (const EStringFormat&) {
  }

  if (decoded && format == sfCopy && !IsMacMode(mode)) {
    cipher->InitKey(key);
    Require(cipher->ProcessString(plain, actEncode, sfCopy) == text);
  }

  TCipherManager manager;
  manager.SetCipherClass(&cls);
  manager.SetMode(mode);
  manager.InitKey(key, nullptr);
  try {
    const std::string from_manager = manager.DecryptText(text);
    if (decoded && (format == sfDefault || format == StandardFormat)) {
      Require(from_manager == plain);
    }
  } catch (const EStringFormat&) {
    Require(!decoded || (format != sfDefault && format != StandardFormat));
  }
  return 0;
}
