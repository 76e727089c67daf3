// THash_Square: the cipher inside it against the published Square test
// vector and Crypto++, the feed-forward and the framing written out by hand
// at the 16-byte block boundaries, a digest independent of how the input is
// cut, and the keying by a MAC. The class's own known answers live in
// tests/data/hash/square_hash.txt.
#include "vantrel/hash/square_hash.h"

#include <cryptopp/square.h>
#include <gtest/gtest.h>

#include <algorithm>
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

using Words4 = std::array<std::uint32_t, 4>;
using Bytes16 = std::array<std::uint8_t, 16>;

const THashClass& Square = HashClassOf<THash_Square>();

Words4 WordsOf(const Bytes16& bytes) {
  Words4 words;
  for (std::size_t j = 0; j < 4; ++j) words[j] = LoadLE32(&bytes[4 * j]);
  return words;
}

Bytes16 BytesOf(const Words4& words) {
  Bytes16 bytes;
  for (std::size_t j = 0; j < 4; ++j) StoreLE32(&bytes[4 * j], words[j]);
  return bytes;
}

TEST(SquareHashCipher, GivesThePublishedTestVector) {
  Bytes16 counting;
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(ToHex(BytesOf(detail::SquareEncrypt(WordsOf(counting), counting))),
            "7c3491d94994e70f0ec2e7a5ccb5a14f");
}

TEST(SquareHashCipher, AgreesWithCryptoppOnRandomKeysAndBlocks) {
  std::mt19937 random(1997);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int run = 0; run < 200; ++run) {
    Bytes16 key, block, expected;
    for (auto& b : key) b = static_cast<std::uint8_t>(byte(random));
    for (auto& b : block) b = static_cast<std::uint8_t>(byte(random));
    CryptoPP::SquareEncryption oracle(key.data(), key.size());
    oracle.ProcessBlock(block.data(), expected.data());
    EXPECT_EQ(ToHex(BytesOf(detail::SquareEncrypt(WordsOf(key), block))), ToHex(expected))
        << "key " << ToHex(key) << " block " << ToHex(block);
  }
}

// The hash written out from the cipher: MD5 starting words, padding byte
// 80 hex, the bit length little-endian in bytes 8..15 of the last block (of
// a block of its own when 8 or more message bytes are left in the last
// block), and word j of each result XOR byte j of the block enciphered.
struct Framed {
  std::string digest;
  std::size_t blocks;
};

Framed FrameByHand(std::string_view message) {
  std::vector<std::uint8_t> data(message.begin(), message.end());
  data.push_back(0x80);
  while (data.size() % 16 != 8) data.push_back(0);
  data.resize(data.size() + 8);
  StoreLE64(&data[data.size() - 8], 8 * std::uint64_t{message.size()});

  Words4 chain = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  for (std::size_t pos = 0; pos < data.size(); pos += 16) {
    const std::span<const std::uint8_t, 16> block(&data[pos], 16);
    const Words4 cipher = detail::SquareEncrypt(chain, block);
    for (std::size_t j = 0; j < 4; ++j) chain[j] = cipher[j] ^ std::uint32_t{block[j]};
  }
  return {ToHex(BytesOf(chain)), data.size() / 16};
}

TEST(SquareHashFraming, PaddingAndLengthAtTheBlockBoundaries) {
  struct Case {
    std::size_t length;
    std::size_t blocks;
  };
  // Up to 7 bytes leave room for the padding byte and the length; 8 to 15
  // need one more block; 16 fill a block.
  const Case cases[] = {{0, 1},  {1, 1},  {7, 1},  {8, 2},  {15, 2},
                        {16, 2}, {23, 2}, {24, 3}, {31, 3}, {32, 3}};
  std::mt19937 random(15);
  for (const Case& c : cases) {
    const std::string message = RandomBytes(random, c.length);
    const Framed framed = FrameByHand(message);
    EXPECT_EQ(framed.blocks, c.blocks) << c.length;
    EXPECT_EQ(DigestHex(Square, message), framed.digest) << c.length << " bytes";
  }
}

// The feed-forward depends on the block alone: pending bytes left by an
// earlier Absorb do not enter blocks compressed straight from the input.
TEST(SquareHashFraming, DigestDoesNotDependOnHowTheInputIsCut) {
  std::mt19937 random(716);
  const std::string message = RandomBytes(random, 200);
  const std::string whole = DigestHex(Square, message);
  const std::vector<std::vector<std::size_t>> cuts = {{5, 27},
                                                      {1, 16, 16, 16},
                                                      {15, 1, 32},
                                                      {7, 8, 9, 10, 11},
                                                      {16, 16, 16, 16},
                                                      {3, 100},
                                                      std::vector<std::size_t>(200, 1)};
  for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
    EXPECT_EQ(DigestHex(Square, message, cuts[cut]), whole) << "cut " << cut;
  }
}

// The keystream absorbs the digest buffer, which is the chaining words and a
// whole block: the block being compressed lies in the words the compression
// writes. The result must be that of the same bytes compressed from a copy,
// for the starting values and for chaining values further on.
TEST(SquareHashFraming, BlockInTheChainingWordsCompressesAsACopyWould) {
  struct State {
    std::size_t absorbed;         // bytes absorbed and finished before the block
    std::string_view compressed;  // the new chaining value, where pinned
  };
  for (const State& state :
       {State{0, "846323ccc3710d8e9ae758c52da681ee"}, State{16, ""}, State{48, ""}}) {
    SCOPED_TRACE(state.absorbed);
    THash_Square in_place;
    THash_Square from_copy;
    for (THash_Square* hash : {&in_place, &from_copy}) {
      hash->Reset();
      if (state.absorbed != 0) {
        hash->Absorb(std::string(state.absorbed, 'm'));
        hash->Finish();
      }
    }

    Bytes16 block;
    std::copy_n(from_copy.DigestBuffer(), block.size(), block.begin());
    const Words4 chain = WordsOf(block);
    from_copy.Absorb(block);
    in_place.Absorb(std::span<const std::uint8_t>(in_place.DigestBuffer(), 16));

    // Written out: the block enciphered under itself, word j XOR byte j.
    Words4 expected = detail::SquareEncrypt(chain, block);
    for (std::size_t j = 0; j < 4; ++j) expected[j] ^= block[j];
    EXPECT_EQ(ToHex(from_copy.Digest()), ToHex(BytesOf(expected)));
    EXPECT_EQ(ToHex(in_place.Digest()), ToHex(from_copy.Digest()));
    if (!state.compressed.empty()) {
      EXPECT_EQ(ToHex(in_place.Digest()), state.compressed);
    }
  }
}

// The first keystream piece of actEncode hashes the starting values: over
// zero bytes it is the digest of the 16 starting bytes, absorbed from a copy.
TEST(SquareHashFraming, FirstKeystreamPieceIsTheDigestOfTheStartingValues) {
  THash_Square model;
  model.Reset();
  Bytes16 start;
  std::copy_n(model.DigestBuffer(), start.size(), start.begin());
  model.Absorb(start);
  model.Finish();

  Bytes16 data{};
  THash_Square hash;
  hash.ProcessMemory(data, actEncode);
  EXPECT_EQ(ToHex(data), ToHex(model.Digest()));
}

TEST(SquareHashFraming, StartsFromTheMD5Words) {
  EXPECT_EQ(testing::StartingValuesHex(Square), "0123456789abcdeffedcba9876543210");
}

TEST(SquareHashFraming, AbsorbAfterFinishContinuesFromTheDigest) {
  THash_Square hash;
  hash.Reset();
  hash.Absorb("abc");
  hash.Finish();
  const std::string first = ToHex(hash.Digest());
  hash.Absorb("def");
  hash.Finish();
  EXPECT_NE(ToHex(hash.Digest()), first);
  EXPECT_NE(ToHex(hash.Digest()), DigestHex(Square, "abcdef"));
}

TEST(SquareHashFraming, SelfTestDigestIsTheDigestOfTheSelfTestMessage) {
  EXPECT_EQ(DigestHex(Square, kHashSelfTestMessage), ToHex(Square.SelfTestDigest()));
  EXPECT_TRUE(Square.SelfTest());
}

TEST(SquareHashMac, PasswordKeysTheChainingValue) {
  testing::ExpectPasswordKeysTheChainingValue(Square);
}

}  // namespace
}  // namespace vantrel
