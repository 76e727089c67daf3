// libFuzzer target: the incremental coders of every registered format give
// exactly what the whole-text conversions give. The input chooses the
// format, the places where the text (or the bytes) is cut, and the text.
// Decoding in pieces must give the bytes of TextToBinary of the whole text,
// or raise the same error with the same message; encoding in pieces must give
// BinaryToText of all the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "vantrel/protection/string_format.h"

namespace {

using namespace vantrel;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The bytes of a conversion, or the type and message of its error.
template <class Call>
std::string OutcomeOf(Call&& call) {
  try {
    return "bytes:" + call();
  } catch (const std::exception& error) {
    return std::string("error:") + typeid(error).name() + ":" + error.what();
  }
}

// Piece lengths from the input (0 to 15 each, so empty pieces and single
// characters are common); the last piece takes the rest.
std::vector<std::string_view> Pieces(std::string_view whole, const std::string& lengths) {
  std::vector<std::string_view> pieces;
  for (const char length : lengths) {
    const std::size_t take =
        std::min<std::size_t>(static_cast<std::uint8_t>(length) % 16, whole.size());
    pieces.push_back(whole.substr(0, take));
    whole.remove_prefix(take);
  }
  pieces.push_back(whole);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::span<const TStringFormat* const> formats = StringFormats();
  const TStringFormatCode code = formats[input.Choose(formats.size())]->Code();
  const std::string lengths(input.Line());  // the cuts
  const std::string_view text = input.Rest();
  const std::vector<std::string_view> pieces = Pieces(text, lengths);

  const std::string whole = OutcomeOf([&] { return TextToBinary(text, code); });
  const std::string streamed = OutcomeOf([&] {
    const std::unique_ptr<TTextDecoder> decoder = NewTextDecoder(code);
    std::string bytes;
    for (const std::string_view piece : pieces) {
      std::string out;
      if (decoder->Update(piece, out)) bytes.clear();
      bytes += out;
    }
    decoder->Finish(bytes);
    return bytes;
  });
  Require(streamed == whole);

  const std::string encoded = OutcomeOf([&] { return BinaryToText(text, code); });
  const std::string encoded_in_pieces = OutcomeOf([&] {
    const std::unique_ptr<TTextEncoder> encoder = NewTextEncoder(code);
    std::string out;
    for (const std::string_view piece : pieces) encoder->Update(piece, out);
    encoder->Finish(out);
    return out;
  });
  Require(encoded_in_pieces == encoded);
  return 0;
}
