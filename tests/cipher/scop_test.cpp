#include "vantrel/cipher/scop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cipher_support.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

constexpr std::size_t kBlock = 128;
// Word positions in each 388-word generator state of the schedule.
constexpr std::size_t kStateWords = 388;
constexpr std::size_t kWordI = 0;
constexpr std::size_t kWordJ = 1;
constexpr std::size_t kWordUnused = 2;
constexpr std::size_t kLastV = 387;  // V[255]

Owned<TCipher> KeyedScop(const Bytes& key, const std::uint8_t* ivector = nullptr) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_SCOP>().Create();
  cipher->Init(key, ivector);
  return cipher;
}

// The working state (first) or the saved state (second) of the schedule.
std::vector<std::uint32_t> StateWords(const TCipher& cipher, bool saved = false) {
  std::vector<std::uint32_t> words(kStateWords);
  std::memcpy(words.data(), cipher.Schedule().data() + (saved ? 4 * kStateWords : 0),
              4 * kStateWords);
  return words;
}

Bytes Schedule(const Bytes& key) {
  return ToBytes(KeyedScop(key)->Schedule());
}

// The padding is seen through the schedule: a key that the padding extends
// keys the cipher as its 48-byte extension does (a 48-byte key is used as it
// stands), and zero bytes among the first 32 count as 1, 2, 3, ...
TEST(Scop, ShortKeysAreExtendedByTheirBytePairSums) {
  Bytes fibonacci = {1, 2};
  while (fibonacci.size() < 48) {
    fibonacci.push_back(
        static_cast<std::uint8_t>(fibonacci[fibonacci.size() - 2] + fibonacci.back()));
  }
  Bytes counting(48, 0);
  for (std::uint8_t i = 0; i < 32; ++i) counting[i] = static_cast<std::uint8_t>(i + 1);
  Bytes three_bytes = {0x10, 0x20, 0x30};
  Bytes three_extended = three_bytes;
  for (std::size_t x = 3; x < 48; ++x) {
    three_extended.push_back(
        static_cast<std::uint8_t>(three_extended[x - 3] + three_extended[x - 2]));
  }
  struct Case {
    const char* what;
    Bytes key;
    Bytes extended;
  };
  const Case cases[] = {
      {"one byte b fills all 48 bytes with b", {0xB7}, Bytes(48, 0xB7)},
      {"1, 2 extends like Fibonacci modulo 256", {1, 2}, fibonacci},
      {"one byte 0 gives 1..32 and 16 zeros", {0}, counting},
      {"three bytes", three_bytes, three_extended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.extended.size(), 48u);
    EXPECT_EQ(Schedule(c.key), Schedule(c.extended));
  }
}

TEST(Scop, ZeroBytesAmongTheFirst32AreCountedUpEvenInAFullKey) {
  Bytes key = Pattern(48, 0x21);
  Bytes replaced = key;
  // Zeros at 3, 10 and 31 become 1, 2 and 3; a zero at 40 (a generator word
  // byte) stays.
  for (const std::size_t at : {3u, 10u, 31u, 40u}) key[at] = 0;
  replaced[3] = 1;
  replaced[10] = 2;
  replaced[31] = 3;
  replaced[40] = 0;
  EXPECT_EQ(Schedule(key), Schedule(replaced));
  Bytes other = replaced;
  other[40] = 1;
  EXPECT_NE(Schedule(key), Schedule(other));
}

// The expansion itself, before any block: Init with a given vector does not
// encipher one. The words come from scripts/scop_vectors.py --state.
TEST(Scop, ExpandedStateHasItsFixedEntries) {
  const Bytes iv(kBlock, 0x5C);
  Owned<TCipher> cipher = KeyedScop(Hex("0123456789ABCDEFFEDCBA9876543210"), iv.data());
  const std::vector<std::uint32_t> state = StateWords(*cipher);
  const struct {
    std::size_t word;
    std::uint32_t value;
  } expected[] = {
      {0, 0x0000005F},   {1, 0x00005FA5},   {2, 0x005FA500},   {3, 0x1B11C901},   {4, 0x70B9F331},
      {130, 0x98353C97}, {131, 0xA3C16320}, {132, 0xF4EDC149}, {386, 0x1F4D2D58}, {387, 0x00000000},
  };
  for (const auto& e : expected) EXPECT_EQ(state[e.word], e.value) << "word " << e.word;
  EXPECT_EQ(StateWords(*cipher, true), state);
  EXPECT_EQ(ToBytes(cipher->Vector()), iv);
}

// For any key: V[255] is never filled by the expansion; I, J and the unused
// word are one generator word shifted by 24, 16 and 8 bits; the saved state
// is the working state.
TEST(Scop, ExpansionLeavesTheLastVAtZeroAndDerivesTheIndicesFromOneWord) {
  const Bytes iv(kBlock, 0);
  for (const std::size_t size : {0u, 1u, 2u, 16u, 47u, 48u}) {
    SCOPED_TRACE(size);
    Owned<TCipher> cipher = KeyedScop(Pattern(size, 0x6B), iv.data());
    const std::vector<std::uint32_t> state = StateWords(*cipher);
    EXPECT_EQ(state[kLastV], 0u);
    EXPECT_LT(state[kWordI], 256u);
    EXPECT_EQ(state[kWordJ] >> 8, state[kWordI]);
    EXPECT_EQ(state[kWordUnused] >> 8, state[kWordJ]);
    EXPECT_EQ(StateWords(*cipher, true), state);
  }
}

TEST(Scop, SameBlockTwiceDiffersAndResetFeedbackReplaysTheFirst) {
  Owned<TCipher> cipher = KeyedScop(Pattern(16, 0x77));
  const Bytes plain = Pattern(kBlock, 0x01);
  Bytes first = plain;
  cipher->EncryptBlock(first.data());
  EXPECT_NE(StateWords(*cipher), StateWords(*cipher, true));
  Bytes second = plain;
  cipher->EncryptBlock(second.data());
  EXPECT_NE(first, plain);
  EXPECT_NE(second, first);

  cipher->ResetFeedback();
  EXPECT_EQ(StateWords(*cipher), StateWords(*cipher, true));
  Bytes again = plain;
  cipher->EncryptBlock(again.data());
  EXPECT_EQ(again, first);
}

// Decrypting the blocks of a message in the same order, from the saved
// state, restores them; decrypting from an advanced state does not.
TEST(Scop, BlocksDecryptInOrderFromTheSavedState) {
  Owned<TCipher> cipher = KeyedScop(Pattern(48, 0x08));
  std::vector<Bytes> blocks;
  for (std::uint8_t seed : {0x10, 0x10, 0x90}) blocks.push_back(Pattern(kBlock, seed));
  std::vector<Bytes> enciphered = blocks;
  for (Bytes& block : enciphered) cipher->EncryptBlock(block.data());

  Bytes late = enciphered[0];
  cipher->DecryptBlock(late.data());
  EXPECT_NE(late, blocks[0]);

  cipher->ResetFeedback();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    cipher->DecryptBlock(enciphered[i].data());
    EXPECT_EQ(enciphered[i], blocks[i]);
  }
}

// ResetFeedback returns the generator as well as the register (in cmECB the
// last ciphertext block xor the vector), so that decipherment replays the
// key stream.
TEST(Scop, EcbRoundTripNeedsOnlyResetFeedback) {
  Owned<TCipher> cipher = KeyedScop(Pattern(5, 0x44));
  cipher->SetMode(cmECB);
  const Bytes message = Pattern(2 * kBlock, 0x3D);
  Bytes data = message;
  cipher->EncryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
  Bytes last_xor_vector(data.end() - kBlock, data.end());
  for (std::size_t i = 0; i < last_xor_vector.size(); ++i)
    last_xor_vector[i] ^= cipher->Vector()[i];
  EXPECT_EQ(ToBytes(cipher->Feedback()), last_xor_vector);
  cipher->ResetFeedback();
  cipher->DecryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(data, message);
}

// The padding rule extends from the key's own bytes, so an empty key has
// nothing to extend: it keys the cipher as the one-byte key 0.
TEST(Scop, EmptyKeyKeysAsTheOneByteKeyZero) {
  Owned<TCipher> empty = KeyedScop({});
  EXPECT_TRUE(empty->HasState(kStateInitialized));
  EXPECT_EQ(ToBytes(empty->Schedule()), Schedule({0}));
  EXPECT_EQ(ToBytes(empty->Vector()), ToBytes(KeyedScop({0})->Vector()));
}

TEST(Scop, KeysBeyond48BytesAreCutTo48) {
  const Bytes long_key = Pattern(60, 0x2E);
  EXPECT_EQ(Schedule(long_key), Schedule(Bytes(long_key.begin(), long_key.begin() + 48)));
  EXPECT_NE(Schedule(Bytes(long_key.begin(), long_key.begin() + 47)),
            Schedule(Bytes(long_key.begin(), long_key.begin() + 48)));
}

// The window's road: InitKey enciphers the digest, which advances the
// generator, and must then return it to the saved state.
TEST(Scop, InitKeyLeavesTheSavedStateInForce) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_SCOP>().Create();
  cipher->InitKey("TopAsh");
  EXPECT_EQ(StateWords(*cipher), StateWords(*cipher, true));
  const std::string text = cipher->ProcessString("Hello, World", actEncode, sfBase64);
  EXPECT_EQ(cipher->ProcessString(text, actDecode, sfBase64), "Hello, World");
}

}  // namespace
}  // namespace vantrel
