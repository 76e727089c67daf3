// Bech32 against the published valid and invalid strings, and the key texts
// built on it.
#include "vantrel/seal/bech32.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::seal {
namespace {

TEST(Bech32, PublishedValidStringsDecodeAndEncodeBack) {
  const std::string valid[] = {
      "A12UEL5L",
      "a12uel5l",
      "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
      "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
      "11" + std::string(82, 'q') + "c8247j",
      "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
      "?1ezyfcl",
  };
  for (const std::string& text : valid) {
    const std::optional<Bech32Parts> parts = DecodeBech32(text);
    ASSERT_TRUE(parts) << text;
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(EncodeBech32(parts->hrp, parts->groups), lower);
  }
}

TEST(Bech32, PublishedInvalidStringsAreRefused) {
  const std::string invalid[] = {
      std::string("\x20") + "1nwldj5",  // a character out of range in the readable part
      std::string("\x7f") + "1axkwrx",
      std::string("\x80") + "1eym55h",
      "pzry9x0s0muk",                    // no separator
      "1pzry9x0s0muk",                   // empty readable part
      "x1b4n0q5v",                       // a data character outside the alphabet
      "li1dgmt3",                        // checksum too short
      std::string("de1lg7wt") + "\xff",  // a checksum character out of range
      "A1G7SGD8",                        // checksum of the upper-case readable part
      "10a06t8",                         // empty readable part
      "1qzzfhee",
      "a12UEL5L",  // mixed case
  };
  for (const std::string& text : invalid) EXPECT_FALSE(DecodeBech32(text)) << text;
}

// Keys may be longer than the 90 characters of the original limit.
TEST(Bech32, LengthIsNotLimited) {
  const std::vector<std::uint8_t> bytes(200, 0xa5);
  const std::string text = EncodeKey("age1pq", bytes, false);
  EXPECT_GT(text.size(), 90u);
  EXPECT_EQ(DecodeKey("age1pq", text), bytes);
}

TEST(Bech32, GroupsRoundTripAndRefuseBadPadding) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_EQ(GroupsToBytes(BytesToGroups(bytes)), bytes) << size;
  }
  // One byte is two groups with two bits of padding, which must be zero.
  EXPECT_TRUE(GroupsToBytes(std::vector<std::uint8_t>{31, 28}));
  EXPECT_FALSE(GroupsToBytes(std::vector<std::uint8_t>{31, 29}));
  // A whole group of padding is refused.
  EXPECT_FALSE(GroupsToBytes(std::vector<std::uint8_t>{31, 28, 0}));
}

TEST(Bech32, KeysCheckTheirReadablePart) {
  const std::vector<std::uint8_t> bytes(32, 7);
  const std::string text = EncodeKey("age", bytes, false);
  EXPECT_EQ(DecodeKey("age", text), bytes);
  EXPECT_FALSE(DecodeKey("AGE-SECRET-KEY-", text));
  std::string upper = EncodeKey("AGE-SECRET-KEY-", bytes, true);
  EXPECT_TRUE(upper.starts_with("AGE-SECRET-KEY-1"));
  EXPECT_EQ(DecodeKey("AGE-SECRET-KEY-", upper), bytes);
  upper.back() = upper.back() == 'Q' ? 'P' : 'Q';
  EXPECT_FALSE(DecodeKey("AGE-SECRET-KEY-", upper));
}

}  // namespace
}  // namespace vantrel::seal
