#include "vantrel/cipher/shark.h"

#include <cryptopp/shark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "cipher_support.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/square.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::RandomBytes;
using testing::ToBytes;
using Schedule = TCipher_Shark::Schedule;

Owned<TCipher> KeyedShark(const Bytes& key) {
  Owned<TCipher> cipher = CipherClassOf<TCipher_Shark>().Create();
  cipher->Init(key);
  return cipher;
}

Schedule ScheduleOf(const Bytes& key) {
  Owned<TCipher> cipher = KeyedShark(key);
  Schedule schedule;
  std::memcpy(&schedule, cipher->Schedule().data(), sizeof(schedule));
  return schedule;
}

Bytes Reversed(Bytes bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Crypto++'s SHARK runs the same rounds, tables and key feedback chain, but
// its key words take the key cyclically from byte 0 where this cipher starts
// at byte 1 of a zero-padded 16-byte key, and it reads the block in the
// opposite byte order. So this cipher under key K on block P equals, byte
// for byte reversed, Crypto++ under K (padded, rotated left by one byte) on P
// reversed; the published validation set (tests/data/cipher/shark.txt) is
// restated the same way.
TEST(Shark, AgreesWithAnIndependentLibraryThroughKeyAndByteOrder) {
  std::mt19937 random(1996);
  for (std::size_t key_size = 0; key_size <= 16; ++key_size) {
    SCOPED_TRACE(key_size);
    const Bytes key = RandomBytes(random, key_size);
    Bytes library_key = key;
    library_key.resize(16);
    std::rotate(library_key.begin(), library_key.begin() + 1, library_key.end());
    CryptoPP::SHARK::Encryption encryption(library_key.data(), library_key.size());
    CryptoPP::SHARK::Decryption decryption(library_key.data(), library_key.size());
    Owned<TCipher> cipher = KeyedShark(key);
    for (int n = 0; n < 4; ++n) {
      const Bytes plain = RandomBytes(random, 8);
      const Bytes library_plain = Reversed(plain);
      Bytes library_out(8);

      encryption.ProcessBlock(library_plain.data(), library_out.data());
      Bytes block = plain;
      cipher->EncryptBlock(block.data());
      EXPECT_EQ(block, Reversed(library_out));

      decryption.ProcessBlock(library_plain.data(), library_out.data());
      block = plain;
      cipher->DecryptBlock(block.data());
      EXPECT_EQ(block, Reversed(library_out));
    }
  }
}

// The whole schedule of one key from scripts/shark_vectors.py, which builds it
// with plain matrix products instead of tables.
TEST(Shark, ScheduleMatchesTheSecondComputation) {
  const Schedule schedule = ScheduleOf(Hex("000102030405060708090A0B0C0D0E0F"));
  const std::uint64_t encrypt[] = {0x9B0D705619AB5C98, 0x379BA6C657255335, 0x92B6C75148853711,
                                   0x4A6607BA3D6CCE4F, 0xA58F3BCE24D6F8C1, 0xA69BA7F48B21270F,
                                   0x1D85C69D3B059FB6};
  const std::uint64_t decrypt[] = {0x1D85C69D3B059FB6, 0x1A86092A8A5B0AA1, 0xE563A9671FC32CD5,
                                   0x3F191DD796A7DDF0, 0xB8F7206E425FC391, 0x1A15F087D49DAB72,
                                   0x9B0D705619AB5C98};
  for (int i = 0; i <= TCipher_Shark::kRounds; ++i) {
    EXPECT_EQ(schedule.encrypt[i].Value(), encrypt[i]) << "EK" << i;
    EXPECT_EQ(schedule.decrypt[i].Value(), decrypt[i]) << "DK" << i;
  }
  // Each word is held less significant half first.
  Owned<TCipher> cipher = KeyedShark(Hex("000102030405060708090A0B0C0D0E0F"));
  EXPECT_EQ(ToBytes(cipher->Schedule().first(8)), Hex("985CAB195670 0D9B"));
}

// L of a vector with a single element 1 at position k is column k of G'.
TEST(Shark, TransformLMultipliesByTheInverseMatrix) {
  struct Case {
    std::uint64_t word;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0x0100000000000000, 0xE75302A2FC24A156},  // element 0: column 0
      {0x0000000000010000, 0x4BBC1F63752227A4},  // element 5: column 5
      {0x0000000000000001, 0x416852A2710EA571},  // element 7: column 7
      {0x0000000000000000, 0x0000000000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCipher_Shark::TransformL(c.word), c.expected) << std::hex << c.word;
  }
  // Linear over the field: L(2 at element 0) doubles column 0 element-wise.
  EXPECT_EQ(TCipher_Shark::TransformL(0x0200000000000000), 0x3BA604B10D48B7AC);
  const std::uint64_t a = 0x0123456789ABCDEF;
  const std::uint64_t b = 0xF00DFACE12345678;
  EXPECT_EQ(TCipher_Shark::TransformL(a ^ b),
            TCipher_Shark::TransformL(a) ^ TCipher_Shark::TransformL(b));
}

// DK0 = EK6, DK_i = L(EK_(6-i)) for i = 1..5, DK6 = EK0.
TEST(Shark, DecryptionKeysFollowFromTheEncryptionKeys) {
  const Bytes keys[] = {{}, Hex("80"), Pattern(16, 0x21), Bytes(16, 0xFF)};
  for (const Bytes& key : keys) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const Schedule schedule = ScheduleOf(key);
    EXPECT_EQ(schedule.decrypt[0].Value(), schedule.encrypt[6].Value());
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(schedule.decrypt[i].Value(),
                TCipher_Shark::TransformL(schedule.encrypt[6 - i].Value()))
          << i;
    }
    EXPECT_EQ(schedule.decrypt[6].Value(), schedule.encrypt[0].Value());
  }
}

// The key words take the work key from byte 1 on, first byte most
// significant: W0 = bytes 1..8 and W1 = bytes 9..15, 0. EK0 = E(0) xor W0
// and EK1 = E(EK0) xor W1, so a change in a byte of W1 alone shows up in
// EK1 unchanged, at its place, while EK0 stays.
TEST(Shark, WorkKeyBytesEnterTheKeyWordsFromByteOne) {
  struct Case {
    std::size_t byte;
    int key_index;  // the first round key that the byte reaches
    int shift;      // its place in that key word
  };
  const Case cases[] = {
      {1, 0, 56}, {2, 0, 48}, {8, 0, 0}, {9, 1, 56}, {12, 1, 32}, {15, 1, 8}, {0, 1, 0},
  };
  const Bytes base = Pattern(16, 0x44);
  const Schedule reference = ScheduleOf(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    Bytes changed = base;
    changed[c.byte] ^= 0x5A;
    const Schedule schedule = ScheduleOf(changed);
    for (int i = 0; i < c.key_index; ++i) {
      EXPECT_EQ(schedule.encrypt[i].Value(), reference.encrypt[i].Value());
    }
    EXPECT_EQ(schedule.encrypt[c.key_index].Value() ^ reference.encrypt[c.key_index].Value(),
              std::uint64_t{0x5A} << c.shift);
  }
}

}  // namespace
}  // namespace vantrel
