// THash_Snefru: the transformation against the published Snefru-256 under
// the published framing (a path that exists only here), then this system's
// framing: which blocks the length field takes, input in pieces, Finish
// without Reset and the keying by a MAC. The class's own known answers live
// in tests/data/hash/snefru.txt.
#include "vantrel/hash/snefru.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hash_support.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::DigestHex;
using testing::RandomBytes;
using testing::ToHex;

using Block16 = std::array<std::uint32_t, 16>;

const THashClass& Snefru = HashClassOf<THash_Snefru>();

// The published Snefru-256: chaining value zero, 32-byte message blocks read
// as big-endian words, the last partial block zero-padded, then a block with
// the bit length as a 64-bit big-endian number at its end; each block's new
// chaining value is input[i] xor transformed[15 - i]; the digest is the
// chaining words big-endian.
std::string PublishedSnefru256(std::string_view message) {
  std::vector<std::uint8_t> data(message.begin(), message.end());
  const std::uint64_t bit_length = 8 * std::uint64_t{message.size()};
  data.resize((data.size() + 31) / 32 * 32 + 32, 0);
  StoreBE32(&data[data.size() - 8], static_cast<std::uint32_t>(bit_length >> 32));
  StoreBE32(&data[data.size() - 4], static_cast<std::uint32_t>(bit_length));

  std::array<std::uint32_t, 8> chain{};
  for (std::size_t pos = 0; pos < data.size(); pos += 32) {
    Block16 input;
    for (std::size_t i = 0; i < 8; ++i) input[i] = chain[i];
    for (std::size_t i = 0; i < 8; ++i) input[8 + i] = LoadBE32(&data[pos + 4 * i]);
    Block16 transformed = input;
    detail::SnefruTransform(transformed, 8);
    for (std::size_t i = 0; i < 8; ++i) chain[i] = input[i] ^ transformed[15 - i];
  }
  std::array<std::uint8_t, 32> digest;
  for (std::size_t i = 0; i < 8; ++i) StoreBE32(&digest[4 * i], chain[i]);
  return ToHex(digest);
}

TEST(SnefruTransformation, GivesThePublishedSnefru256UnderThePublishedFraming) {
  struct Vector {
    std::string_view text;
    std::string_view digest;
  };
  // The Snefru publication's test list (8 passes, 256-bit output).
  const Vector vectors[] = {
      {"", "8617f366566a011837f4fb4ba5bedea2b892f3ed8b894023d16ae344b2be5881"},
      {"a", "45161589ac317be0ceba70db2573ddda6e668a31984b39bf65e4b664b584c63d"},
      {"abc", "7d033205647a2af3dc8339f6cb25643c33ebc622d32979c4b612b02c4903031b"},
      {"message digest", "c5d4ce38daa043bdd59ed15db577500c071b917c1a46cd7b4d30b44a44c86df8"},
      {"abcdefghijklmnopqrstuvwxyz",
       "9304bb2f876d9c4f54546cf7ec59e0a006bead745f08c642f25a7c808e0bf86e"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "83aa9193b62ffd269faa43d31e6ac2678b340e2a85849470328be9773a9e5728"},
  };
  for (const Vector& v : vectors) EXPECT_EQ(PublishedSnefru256(v.text), v.digest) << v.text;
}

TEST(SnefruTransformation, PassCountMatters) {
  Block16 eight{}, seven{};
  detail::SnefruTransform(eight, 8);
  detail::SnefruTransform(seven, 7);
  EXPECT_NE(eight, seven);
}

// This system's framing written out from the transformation: little-endian
// message words, W[i] ^= W[15 - i] over the transformed block, no padding
// byte, the bit length little-endian in the last eight bytes of the last
// block, or of a block of its own when the message leaves fewer than eight
// bytes free in front of it, or none at all (a multiple of 32).
struct Framed {
  std::string digest;
  std::size_t blocks;
};

Framed FrameByHand(std::string_view message) {
  std::vector<std::uint8_t> data(message.begin(), message.end());
  const std::size_t tail = data.size() % 32;
  const bool length_block_of_its_own = tail == 0 || tail >= 24;
  data.resize((data.size() + 31) / 32 * 32 + (length_block_of_its_own ? 32 : 0), 0);
  StoreLE64(&data[data.size() - 8], 8 * std::uint64_t{message.size()});

  Block16 w{};
  for (std::size_t pos = 0; pos < data.size(); pos += 32) {
    for (std::size_t i = 0; i < 8; ++i) w[8 + i] = LoadLE32(&data[pos + 4 * i]);
    detail::SnefruTransform(w, 8);
    for (std::size_t i = 0; i < 8; ++i) w[i] ^= w[15 - i];
  }
  std::array<std::uint8_t, 32> digest;
  for (std::size_t i = 0; i < 8; ++i) StoreLE32(&digest[4 * i], w[i]);
  return {ToHex(digest), data.size() / 32};
}

TEST(SnefruFraming, LengthFieldTakesABlockOfItsOwnWhenTheLastBlockIsTooFull) {
  struct Case {
    std::size_t length;
    std::size_t blocks;
  };
  // 0: one block of zeros and the length; up to 23 bytes share the last block
  // with the length; 24 to 32 need one more block.
  const Case cases[] = {{0, 1},  {1, 1},  {23, 1}, {24, 2}, {31, 2}, {32, 2},
                        {33, 2}, {55, 2}, {56, 3}, {63, 3}, {64, 3}, {100, 4}};
  std::mt19937 random(1990);
  for (const Case& c : cases) {
    const std::string message = RandomBytes(random, c.length);
    const Framed framed = FrameByHand(message);
    EXPECT_EQ(framed.blocks, c.blocks) << c.length;
    EXPECT_EQ(DigestHex(Snefru, message), framed.digest) << c.length << " bytes";
  }
}

TEST(SnefruFraming, EmptyInputIsItsOwnAndNotThePublishedDigest) {
  const std::string empty = DigestHex(Snefru, "");
  EXPECT_EQ(DigestHex(Snefru, ""), empty);
  EXPECT_NE(empty, "8617f366566a011837f4fb4ba5bedea2b892f3ed8b894023d16ae344b2be5881");
  // The transformation of the all-zero block, folded onto itself.
  Block16 w{};
  detail::SnefruTransform(w, 8);
  std::array<std::uint8_t, 32> folded;
  for (std::size_t i = 0; i < 8; ++i) StoreLE32(&folded[4 * i], w[i] ^ w[15 - i]);
  EXPECT_EQ(empty, ToHex(folded));
}

TEST(SnefruFraming, StartsFromAZeroChainingValue) {
  EXPECT_EQ(testing::StartingValuesHex(Snefru), std::string(64, '0'));
}

TEST(SnefruFraming, PiecesGiveTheWholeDigest) {
  std::mt19937 random(31);
  const std::string message = RandomBytes(random, 333);
  const std::string whole = DigestHex(Snefru, message);
  const std::vector<std::vector<std::size_t>> cuts = {
      {31, 2}, {1, 31, 32, 64, 33}, {24, 8, 23, 9}, std::vector<std::size_t>(333, 1), {0, 300}};
  for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
    EXPECT_EQ(DigestHex(Snefru, message, cuts[cut]), whole) << "cut " << cut;
  }
}

TEST(SnefruFraming, AbsorbAfterFinishContinuesFromTheDigest) {
  THash_Snefru hash;
  hash.Reset();
  hash.Absorb("abc");
  hash.Finish();
  const std::string first = ToHex(hash.Digest());
  hash.Absorb("def");
  hash.Finish();
  const std::string continued = ToHex(hash.Digest());
  EXPECT_NE(continued, first);
  EXPECT_NE(continued, DigestHex(Snefru, "abcdef"));
  EXPECT_EQ(hash.ByteCount(), 6u);
}

TEST(SnefruFraming, SelfTestDigestIsTheDigestOfTheSelfTestMessage) {
  EXPECT_EQ(DigestHex(Snefru, kHashSelfTestMessage), ToHex(Snefru.SelfTestDigest()));
  EXPECT_TRUE(Snefru.SelfTest());
}

TEST(SnefruMac, PasswordKeysTheChainingValue) {
  testing::ExpectPasswordKeysTheChainingValue(Snefru);
}

}  // namespace
}  // namespace vantrel
