// Bech32, the checksummed text form of the keys: a human-readable part, the
// separator "1", the data as 5-bit groups in a 32-character alphabet and a
// six-character checksum. The data part has no length limit here, so that
// long keys fit; a string is all lower or all upper case, and the checksum is
// always that of the lower-case form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::seal {

// A decoded Bech32 string: the human-readable part in lower case and the
// data as 5-bit groups.
struct Bech32Parts {
  std::string hrp;
  std::vector<std::uint8_t> groups;
};

// The Bech32 string of a human-readable part and 5-bit groups, in lower case.
std::string EncodeBech32(std::string_view hrp, std::span<const std::uint8_t> groups);

// The parts of a Bech32 string, or nothing when it is not one: mixed case, a
// character outside the printable range or the alphabet, a missing or empty
// part, or a wrong checksum.
std::optional<Bech32Parts> DecodeBech32(std::string_view text);

// Bytes regrouped from 8-bit into 5-bit groups (the last one padded with
// zero bits) and back; the way back refuses padding of 5 bits or more and
// padding bits that are not zero.
// @{
std::vector<std::uint8_t> BytesToGroups(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> GroupsToBytes(std::span<const std::uint8_t> groups);
// @}

// A key as Bech32 text: the bytes under hrp, in upper case where asked (the
// secret identities are written so), and back: the bytes of text when its
// human-readable part is hrp (letter case ignored), nothing otherwise.
// @{
std::string EncodeKey(std::string_view hrp, std::span<const std::uint8_t> bytes, bool upper);
std::optional<std::vector<std::uint8_t>> DecodeKey(std::string_view hrp, std::string_view text);
// @}

}  // namespace vantrel::seal
