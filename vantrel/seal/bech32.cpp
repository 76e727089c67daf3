/*
 * Implements the Bech32 text form used for keys. A string is checked with a BCH checksum over the
 * expanded human-readable part and the 5-bit data groups. Bytes are regrouped between 8-bit and
 * 5-bit units. EncodeKey chains these steps: bytes become groups, and the groups get a checksum
 * and alphabet characters. DecodeKey runs the same steps backwards and compares the human-readable
 * part in lower case.
 */
#include "vantrel/seal/bech32.h"

#include <array>

#include "vantrel/protection/utils.h"

namespace vantrel::seal {

namespace {

// Secret keys pass through these functions as groups: every working copy is
// wiped before it is released.
void Wipe(std::vector<std::uint8_t>& bytes) {
  SecureWipe(bytes.data(), bytes.size());
}

constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Starting from 1, each step shifts in a 5-bit value. For each of the five bits shifted out at the
// top, it XORs in the matching generator constant. The values of a valid string, checksum
// included, give 1.
std::uint32_t PolyMod(std::span<const std::uint8_t> values, std::uint32_t check = 1) {
  constexpr std::array<std::uint32_t, 5> kGenerator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa,
                                                       0x3d4233dd, 0x2a1462b3};
  for (const std::uint8_t value : values) {
    const std::uint32_t top = check >> 25;
    check = (check & 0x1ffffff) << 5 ^ value;
    for (std::size_t i = 0; i < kGenerator.size(); ++i) {
      if ((top >> i) & 1) check ^= kGenerator[i];
    }
  }
  return check;
}

// The human-readable part expanded for the checksum: the high bits of each
// character, a zero, then the low bits.
// Room is reserved for extra values that follow, so that appending them
// moves no copy of the groups.
std::vector<std::uint8_t> ExpandHrp(std::string_view hrp, std::size_t extra) {
  std::vector<std::uint8_t> values;
  // For hrp "age" this holds 3 high parts, the zero and 3 low parts: 7 values, plus room for
  // extra.
  values.reserve(hrp.size() * 2 + 1 + extra);
  for (const char c : hrp) values.push_back(static_cast<std::uint8_t>(c) >> 5);
  values.push_back(0);
  for (const char c : hrp) values.push_back(static_cast<std::uint8_t>(c) & 31);
  return values;
}

std::uint32_t Checksum(std::string_view hrp, std::span<const std::uint8_t> groups) {
  std::vector<std::uint8_t> values = ExpandHrp(hrp, groups.size() + 6);
  values.insert(values.end(), groups.begin(), groups.end());
  // Six zero groups hold the checksum's place. The XOR with 1 makes the full string's PolyMod come
  // out as 1, which DecodeBech32 checks.
  values.insert(values.end(), 6, 0);
  const std::uint32_t checksum = PolyMod(values) ^ 1;
  Wipe(values);
  return checksum;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string EncodeBech32(std::string_view hrp, std::span<const std::uint8_t> groups) {
  std::string text;
  for (const char c : hrp) text.push_back(Lower(c));
  const std::uint32_t checksum = Checksum(text, groups);
  text.push_back('1');
  for (const std::uint8_t group : groups) text.push_back(kAlphabet[group & 31]);
  // The 30-bit checksum becomes six characters, highest 5 bits first: shift 25, then 20, down to
  // 0.
  for (int i = 0; i < 6; ++i) text.push_back(kAlphabet[(checksum >> (5 * (5 - i))) & 31]);
  return text;
}

std::optional<Bech32Parts> DecodeBech32(std::string_view text) {
  bool lower = false, upper = false;
  for (const char c : text) {
    // Where char is signed, bytes above 127 are negative and also fall below 33, so they are
    // refused too.
    if (c < 33 || c > 126) return std::nullopt;
    lower |= c >= 'a' && c <= 'z';
    upper |= c >= 'A' && c <= 'Z';
  }
  if (lower && upper) return std::nullopt;
  // The last '1' is the separator, since the human-readable part may itself contain a '1'. At
  // least six checksum characters must follow it, while the data part may be empty.
  const std::size_t separator = text.rfind('1');
  if (separator == std::string_view::npos || separator == 0 || separator + 7 > text.size()) {
    return std::nullopt;
  }
  Bech32Parts parts;
  for (const char c : text.substr(0, separator)) parts.hrp.push_back(Lower(c));
  parts.groups.reserve(text.size() - separator - 1);
  for (const char c : text.substr(separator + 1)) {
    // Case is already known to be uniform, so upper-case text is looked up in its lower-case form.
    const std::size_t value = kAlphabet.find(Lower(c));
    if (value == std::string_view::npos) return std::nullopt;
    parts.groups.push_back(static_cast<std::uint8_t>(value));
  }
  std::vector<std::uint8_t> values = ExpandHrp(parts.hrp, parts.groups.size());
  values.insert(values.end(), parts.groups.begin(), parts.groups.end());
  const bool valid = PolyMod(values) == 1;
  Wipe(values);
  if (!valid) {
    Wipe(parts.groups);
    return std::nullopt;
  }
  // Drops the six checksum groups, leaving the data groups, which may be none.
  parts.groups.resize(parts.groups.size() - 6);
  return parts;
}

std::vector<std::uint8_t> BytesToGroups(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> groups;
  // This is ceil(8n/5): one byte gives 2 groups, five bytes give exactly 8.
  groups.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t bits = 0;
  int count = 0;
  for (const std::uint8_t byte : bytes) {
    bits = bits << 8 | byte;
    count += 8;
    while (count >= 5) {
      count -= 5;
      groups.push_back(static_cast<std::uint8_t>(bits >> count & 31));
    }
  }
  // Pads the last group with zero bits. For byte 0xff: the first group is 31, and the remaining
  // bits 111 are shifted up to 11100, which is 28.
  if (count > 0) groups.push_back(static_cast<std::uint8_t>(bits << (5 - count) & 31));
  return groups;
}

std::optional<std::vector<std::uint8_t>> GroupsToBytes(std::span<const std::uint8_t> groups) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(groups.size() * 5 / 8);
  std::uint32_t bits = 0;
  int count = 0;
  for (const std::uint8_t group : groups) {
    // The mask keeps 12 bits, enough because at most 7 leftover bits plus 5 new ones are pending
    // at once.
    bits = (bits << 5 | group) & 0xfff;
    count += 5;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  // A leftover of 5 or more bits would be a whole extra group, and leftover bits must be zero.
  // Groups 31, 28 give byte 0xff with leftover bits 00 and are accepted; groups 31, 29 leave 01
  // and are refused.
  if (count >= 5 || (bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return bytes;
}

std::string EncodeKey(std::string_view hrp, std::span<const std::uint8_t> bytes, bool upper) {
  std::vector<std::uint8_t> groups = BytesToGroups(bytes);
  std::string text = EncodeBech32(hrp, groups);
  Wipe(groups);
  if (upper) {
    // Upper case is applied after the checksum is computed on the lower-case form. The string
    // still verifies because DecodeBech32 lower-cases it before checking.
    for (char& c : text) c = Upper(c);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeKey(std::string_view hrp, std::string_view text) {
  std::optional<Bech32Parts> parts = DecodeBech32(text);
  if (!parts) return std::nullopt;
  std::string wanted;
  for (const char c : hrp) wanted.push_back(Lower(c));
  std::optional<std::vector<std::uint8_t>> bytes;
  // A different human-readable part leaves bytes empty, so the answer is nothing, yet the groups
  // are still wiped.
  if (parts->hrp == wanted) bytes = GroupsToBytes(parts->groups);
  Wipe(parts->groups);
  return bytes;
}

}  // namespace vantrel::seal
