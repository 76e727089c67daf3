// Base64 as sealed files write it: canonical only. Header lines use the
// unpadded form, the armour the padded one; a decoder refuses any other
// character, a missing or extra pad, and a last character whose unused bits
// are not zero, so that each byte string has exactly one text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::seal {

enum class Padding { kNone, kPadded };

// The Base64 text of the bytes.
std::string EncodeBase64(std::span<const std::uint8_t> bytes, Padding padding);

// The bytes of a canonical Base64 text, or nothing for any other text.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text, Padding padding);

// Decodes into out, which must have room for the decoded length; answers the
// count written, or nothing for a text that is not canonical.
std::optional<std::size_t> DecodeBase64Into(std::string_view text, Padding padding,
                                            std::span<std::uint8_t> out);

}  // namespace vantrel::seal
