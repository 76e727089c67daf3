/*
 * Checks Q128's fixed 1024-word table kQ and its cipher. The table tests pin the first nine and
 * the last two entries, then check that the words are distinct and that each bit is set in exactly
 * half of them. The cipher tests key an object made by the class factory and check that an empty
 * key still initializes it and that decryption restores each block.
 */
#include "vantrel/cipher/q128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "vantrel/cipher/q128_tables.h"
#include "cipher_support.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::ToBytes;

// Creates the cipher through its class entry, then keys it, so each test gets an initialized
// object.
Owned<TCipher> KeyedQ128(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Q128>().Create();
  cipher->Init(key);
  return cipher;
}

TEST(Q128Table, HasItsFixedFirstAndLastEntries) {
  const auto& q = q128::kQ;
  ASSERT_EQ(q.size(), 1024u);
  const std::uint32_t first[] = {0xD6D92632, 0x5E84404D, 0x4F341282, 0x71654B06, 0xD48D6A0B,
                                 0x245BECC4, 0xC8F84D80, 0x22C620C9, 0x66AA8B02};
  EXPECT_TRUE(std::equal(std::begin(first), std::end(first), q.begin()));
  EXPECT_EQ(q[1022], 0x51A7285Eu);
  EXPECT_EQ(q[1023], 0x109C2D17u);
}

TEST(Q128Table, EntriesAreDistinctAndEveryBitIsSetInHalfOfThem) {
  const auto& q = q128::kQ;
  // A set drops duplicates, so an equal size means all 1024 words differ.
  EXPECT_EQ(std::set<std::uint32_t>(q.begin(), q.end()).size(), q.size());
  for (unsigned bit = 0; bit < 32; ++bit) {
    const auto ones =
        std::count_if(q.begin(), q.end(), [bit](std::uint32_t w) { return ((w >> bit) & 1) != 0; });
    // 512 is half of the 1024 entries.
    EXPECT_EQ(ones, 512) << "bit " << bit;
  }
}

TEST(Q128, EmptyKeyKeysTheCipher) {
  EXPECT_TRUE(KeyedQ128({})->HasState(kStateInitialized));
}

// Words with every high bit set index the table by their low ten bits only.
TEST(Q128, DecryptBlockUndoesEncryptBlock) {
  // The sizes cover the empty key and two non-empty lengths.
  for (const std::size_t key_size : {0u, 7u, 16u}) {
    Owned<TCipher> cipher = KeyedQ128(Pattern(key_size, 0x2B));
    for (const Bytes& plain : {Bytes(16, 0x00), Bytes(16, 0xFF), Pattern(16, 0x80)}) {
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      // This check rules out encryption leaving the block unchanged, which would make the round
      // trip below prove nothing.
      EXPECT_NE(block, plain);
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, plain);
    }
  }
}

}  // namespace
}  // namespace vantrel
