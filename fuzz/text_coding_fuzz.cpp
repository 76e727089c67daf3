// libFuzzer target: TextToBinary and BinaryToText with every format code: the
// registered ones, sfDefault, sfNone and codes nothing is registered under,
// in their sized and NUL-terminated forms. Both raise EStringFormat only.
// Bytes turned into text by a format come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "vantrel/protection/string_format.h"

namespace {

using namespace vantrel;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Decodes text, or answers false where the library refused it.
bool Decodes(std::string_view text, TStringFormatCode code, bool terminated, std::string& bytes) {
  try {
    if (terminated) {
      const std::string copy(text);  // adds the terminating NUL
      bytes = TextToBinary(copy.c_str(), -1, code);
    } else {
      bytes = TextToBinary(text, code);
    }
    return true;
  } catch (const EStringFormat&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  std::vector<TStringFormatCode> codes = {sfDefault, sfNone};
  for (const TStringFormat* format : StringFormats()) codes.push_back(format->Code());
  const std::uint8_t low = static_cast<std::uint8_t>(input.Choose(256));
  const std::uint8_t high = static_cast<std::uint8_t>(input.Choose(256));
  const TStringFormatCode any_code = static_cast<std::int16_t>(low | high << 8);
  codes.push_back(any_code);  // most such codes are unregistered
  const bool terminated = input.Choose(2) == 1;
  const std::string_view rest = input.Rest();
  // The NUL-terminated form stops at the first zero byte.
  const std::string_view text = terminated ? rest.substr(0, rest.find('\0')) : rest;

  for (const TStringFormatCode code : codes) {
    const bool registered = FindStringFormat(code) != nullptr;
    std::string bytes;
    const bool decoded = Decodes(rest, code, terminated, bytes);
    if (code == sfNone || text.empty()) Require(decoded && bytes.empty());
    if (!registered && code != sfNone && !text.empty()) Require(!decoded);

    std::string encoded;
    try {
      encoded =
          terminated ? BinaryToText(std::string(text).c_str(), -1, code) : BinaryToText(text, code);
    } catch (const EStringFormat&) {
      Require(!registered && code != sfNone && !text.empty());
      continue;
    }
    if (code == sfNone) {
      Require(encoded.empty());
      continue;
    }
    std::string back;
    Require(Decodes(encoded, code, false, back));
    Require(back == text);
  }
  return 0;
}
