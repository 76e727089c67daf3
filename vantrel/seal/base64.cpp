#include "vantrel/seal/base64.h"

#include <sodium.h>

#include <algorithm>

#include "vantrel/seal/primitives.h"

namespace vantrel::seal {

namespace {

int Variant(Padding padding) {
  return padding == Padding::kPadded ? sodium_base64_VARIANT_ORIGINAL
                                     : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
}

// Whether every character is one of the alphabet's (or a pad where the
// padded form allows one). libsodium's decoder reads bytes above 127 as "/",
// so they are refused here first.
bool OnlyAlphabet(std::string_view text, Padding padding) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || (c == '=' && padding == Padding::kPadded);
  });
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes, Padding padding) {
  EnsureSodium();
  const int variant = Variant(padding);
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();  // the terminating zero
  return text;
}

std::optional<std::size_t> DecodeBase64Into(std::string_view text, Padding padding,
                                            std::span<std::uint8_t> out) {
  if (!OnlyAlphabet(text, padding)) return std::nullopt;
  EnsureSodium();
  // The decoder stops at the first character outside the alphabet and
  // refuses a last character with stray bits; the whole text must be read.
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        Variant(padding)) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return length;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text, Padding padding) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  const std::optional<std::size_t> length = DecodeBase64Into(text, padding, bytes);
  if (!length) return std::nullopt;
  bytes.resize(*length);
  return bytes;
}

}  // namespace vantrel::seal
