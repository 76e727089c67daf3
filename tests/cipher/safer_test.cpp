#include "vantrel/cipher/safer.h"

#include <cryptopp/safer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "cipher_support.h"
#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Pattern;
using testing::ToBytes;

constexpr std::size_t kTablesBytes = 512;  // EXP and LOG before the round keys
constexpr std::size_t kBlock = 8;

// A SAFER object whose round count is set before its first Init, which then
// keeps it. Nothing in the library sets it; this shows the published vectors
// with other round counts and the rounds rule itself.
template <class Base>
class PresetRounds : public Base {
 public:
  explicit PresetRounds(std::int32_t rounds) : Base(nullptr) { this->rounds_ = rounds; }
};

template <class Class>
Owned<TCipher_SAFER> Keyed(const Bytes& key, std::int32_t rounds = 0) {
  Owned<PresetRounds<Class>> cipher = MakeOwned<PresetRounds<Class>>(rounds);
  cipher->Init(key);
  return Owned<TCipher_SAFER>(cipher.release());
}

Bytes RoundKeys(const TCipher& cipher) {
  const auto schedule = cipher.Schedule();
  return {schedule.begin() + kTablesBytes, schedule.end()};
}

Bytes Encrypted(TCipher& cipher, Bytes block) {
  cipher.EncryptBlock(block.data());
  return block;
}

using SaferFactory = std::function<Owned<TCipher_SAFER>(const Bytes& key, std::int32_t rounds)>;

struct SaferClass {
  const char* name;
  const TCipherClass* cls;
  SaferFactory keyed;
  std::int32_t max_key_size;
  TSaferVariant variant;
  std::int32_t default_rounds;
};

const SaferClass kClasses[] = {
    {"K40", &CipherClassOf<TCipher_SAFER_K40>(), Keyed<TCipher_SAFER_K40>, 5, TSaferVariant::kK40,
     5},
    {"SK40", &CipherClassOf<TCipher_SAFER_SK40>(), Keyed<TCipher_SAFER_SK40>, 5,
     TSaferVariant::kSK40, 5},
    {"K64", &CipherClassOf<TCipher_SAFER_K64>(), Keyed<TCipher_SAFER_K64>, 8, TSaferVariant::kK64,
     6},
    {"SK64", &CipherClassOf<TCipher_SAFER_SK64>(), Keyed<TCipher_SAFER_SK64>, 8,
     TSaferVariant::kSK64, 6},
    {"K128", &CipherClassOf<TCipher_SAFER_K128>(), Keyed<TCipher_SAFER_K128>, 16,
     TSaferVariant::kK128, 10},
    {"SK128", &CipherClassOf<TCipher_SAFER_SK128>(), Keyed<TCipher_SAFER_SK128>, 16,
     TSaferVariant::kSK128, 10},
};

// The published K-128 reference vectors use 12 rounds, not the class's 10; a
// preset round count reproduces them.
TEST(Safer, PublishedK128VectorsWithTwelveRounds) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  constexpr Vector kVectors[] = {
      {"08070605040302010807060504030201", "5051525354555657", "38E64DBF6E0F896E"},
      {"08070605040302010807060504030201", "58595A5B5C5D5E5F", "7D8F014A902480FE"},
      {"01020304050607080807060504030201", "6061626364656667", "113511C22E7936DF"},
      {"01020304050607080807060504030201", "68696A6B6C6D6E6F", "9EEB2D17C0581437"},
  };
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.plain);
    Owned<TCipher_SAFER> cipher = Keyed<TCipher_SAFER_K128>(Hex(v.key), 12);
    EXPECT_EQ(cipher->Rounds(), 12);
    Bytes block = Hex(v.plain);
    cipher->EncryptBlock(block.data());
    EXPECT_EQ(block, Hex(v.cipher));
    cipher->DecryptBlock(block.data());
    EXPECT_EQ(block, Hex(v.plain));
  }
}

TEST(Safer, EachClassUsesItsVariantAndDefaultRounds) {
  for (const SaferClass& c : kClasses) {
    SCOPED_TRACE(c.name);
    Owned<TCipher> object = c.cls->Create();
    auto* cipher = dynamic_cast<TCipher_SAFER*>(object.get());
    ASSERT_NE(cipher, nullptr);
    EXPECT_EQ(cipher->Variant(), TSaferVariant::kNone);
    EXPECT_EQ(cipher->Rounds(), 0);
    cipher->Init(Pattern(4));
    EXPECT_EQ(cipher->MaxKeySize(), c.max_key_size);
    EXPECT_EQ(cipher->Variant(), c.variant);
    EXPECT_EQ(cipher->Rounds(), c.default_rounds);
  }
}

TEST(Safer, PresetRoundsOutsideFourToThirteenGiveWayToTheDefault) {
  const struct {
    std::int32_t preset;
    std::int32_t in_force;
  } kCases[] = {{-1, 6}, {3, 6}, {4, 4}, {8, 8}, {13, 13}, {14, 6}, {255, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.preset);
    Owned<TCipher_SAFER> cipher = Keyed<TCipher_SAFER_K64>(Pattern(8), c.preset);
    EXPECT_EQ(cipher->Rounds(), c.in_force);
    // The round keys fill exactly 8 * (2 * Rounds + 1) bytes of their area.
    const Bytes keys = RoundKeys(*cipher);
    const std::size_t used = 8 * (2 * static_cast<std::size_t>(c.in_force) + 1);
    EXPECT_TRUE(std::all_of(keys.begin() + used, keys.end(), [](auto b) { return b == 0; }));
    EXPECT_FALSE(
        std::all_of(keys.begin() + used - 8, keys.begin() + used, [](auto b) { return b == 0; }));
  }
}

// TCipher_SAFER keyed directly picks the strengthened variant by key length,
// and then encrypts exactly as the subclass of that variant.
TEST(Safer, BaseClassChoosesTheStrengthenedVariantByKeyLength) {
  const struct {
    std::size_t key_size;
    TSaferVariant variant;
    SaferFactory same_as;
  } kCases[] = {
      {0, TSaferVariant::kSK40, Keyed<TCipher_SAFER_SK40>},
      {3, TSaferVariant::kSK40, Keyed<TCipher_SAFER_SK40>},
      {5, TSaferVariant::kSK40, Keyed<TCipher_SAFER_SK40>},
      {6, TSaferVariant::kSK64, Keyed<TCipher_SAFER_SK64>},
      {8, TSaferVariant::kSK64, Keyed<TCipher_SAFER_SK64>},
      {9, TSaferVariant::kSK128, Keyed<TCipher_SAFER_SK128>},
      {16, TSaferVariant::kSK128, Keyed<TCipher_SAFER_SK128>},
      {40, TSaferVariant::kSK128, Keyed<TCipher_SAFER_SK128>},  // cut to 16
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key_size);
    const Bytes key = Pattern(c.key_size, 0x3C);
    Owned<TCipher_SAFER> base = Keyed<TCipher_SAFER>(key);
    Owned<TCipher_SAFER> sub = c.same_as(key, 0);
    EXPECT_EQ(base->Variant(), c.variant);
    EXPECT_EQ(base->Rounds(), sub->Rounds());
    EXPECT_EQ(ToBytes(base->Schedule()), ToBytes(sub->Schedule()));
    EXPECT_EQ(Encrypted(*base, Pattern(8)), Encrypted(*sub, Pattern(8)));
  }
}

// The first Init of an object fixes the round count; re-keying keeps it even
// when the variant changes with the key length.
TEST(Safer, FirstInitOfAnObjectFixesTheRounds) {
  const Bytes long_key = Pattern(16, 0x21);
  const Bytes short_key = Pattern(3, 0x42);

  Owned<TCipher_SAFER> cipher = Keyed<TCipher_SAFER>(long_key);
  EXPECT_EQ(cipher->Variant(), TSaferVariant::kSK128);
  EXPECT_EQ(cipher->Rounds(), 10);
  cipher->Init(short_key);
  EXPECT_EQ(cipher->Variant(), TSaferVariant::kSK40);
  EXPECT_EQ(cipher->Rounds(), 10);

  Owned<TCipher_SAFER> fresh = Keyed<TCipher_SAFER>(short_key);
  EXPECT_EQ(fresh->Rounds(), 5);
  Owned<TCipher_SAFER> ten_rounds = Keyed<TCipher_SAFER_SK40>(short_key, 10);
  const Bytes plain = Pattern(8, 0x99);
  EXPECT_EQ(Encrypted(*cipher, plain), Encrypted(*ten_rounds, plain));
  EXPECT_NE(Encrypted(*cipher, plain), Encrypted(*fresh, plain));

  // The other way round: a short first key keeps 5 rounds for a long key.
  Owned<TCipher_SAFER> started_short = Keyed<TCipher_SAFER>(short_key);
  started_short->Init(long_key);
  EXPECT_EQ(started_short->Variant(), TSaferVariant::kSK128);
  EXPECT_EQ(started_short->Rounds(), 5);
  Owned<TCipher_SAFER> five_rounds = Keyed<TCipher_SAFER_SK128>(long_key, 5);
  EXPECT_EQ(Encrypted(*started_short, plain), Encrypted(*five_rounds, plain));

  // Wiping clears the schedule but not the round count or the variant.
  started_short->WipeKey();
  EXPECT_EQ(started_short->Rounds(), 5);
  EXPECT_EQ(started_short->Variant(), TSaferVariant::kSK128);
}

// An 8-byte key serves as both halves: the 64-bit schedule is the start of
// the 128-bit one (6 rounds against 10), yet the ciphertexts differ.
TEST(Safer, SixtyFourBitRoundKeysStartTheOneHundredTwentyEightBitOnes) {
  const Bytes key = Hex("0123456789ABCDEF");
  const struct {
    const char* name;
    SaferFactory short_class;
    SaferFactory long_class;
  } kPairs[] = {
      {"K", Keyed<TCipher_SAFER_K64>, Keyed<TCipher_SAFER_K128>},
      {"SK", Keyed<TCipher_SAFER_SK64>, Keyed<TCipher_SAFER_SK128>},
  };
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    Owned<TCipher_SAFER> k64 = pair.short_class(key, 0);
    Owned<TCipher_SAFER> k128 = pair.long_class(key, 0);
    const Bytes short_keys = RoundKeys(*k64);
    const Bytes long_keys = RoundKeys(*k128);
    EXPECT_TRUE(std::equal(short_keys.begin(), short_keys.begin() + 104, long_keys.begin()));
    EXPECT_NE(long_keys[104], 0);
    EXPECT_TRUE(
        std::all_of(long_keys.begin() + 168, long_keys.end(), [](auto b) { return b == 0; }));
    EXPECT_NE(Encrypted(*k64, Pattern(8)), Encrypted(*k128, Pattern(8)));
  }
}

TEST(Safer, SecondKeyHalfIsPaddedWithZerosNotWithTheFirstHalf) {
  const Bytes key = Hex("0123456789ABCDEF");
  Bytes doubled = key;
  doubled.insert(doubled.end(), key.begin(), key.end());
  Bytes zero_padded = key;
  zero_padded.resize(16, 0);
  for (const SaferFactory& keyed :
       {SaferFactory(Keyed<TCipher_SAFER_K128>), SaferFactory(Keyed<TCipher_SAFER_SK128>)}) {
    Owned<TCipher_SAFER> eight = keyed(key, 0);
    EXPECT_EQ(ToBytes(eight->Schedule()), ToBytes(keyed(doubled, 0)->Schedule()));
    EXPECT_NE(ToBytes(eight->Schedule()), ToBytes(keyed(zero_padded, 0)->Schedule()));
    // A key of 9 to 15 bytes is its 16-byte form with zero bytes at the end.
    for (std::size_t size = 9; size < 16; ++size) {
      SCOPED_TRACE(size);
      Bytes shorter = Pattern(size, 0x55);
      Bytes padded = shorter;
      padded.resize(16, 0);
      EXPECT_EQ(ToBytes(keyed(shorter, 0)->Schedule()), ToBytes(keyed(padded, 0)->Schedule()));
    }
  }
}

// The 40-bit variants use only five key bytes; the three bytes that make an
// 8-byte key of them follow from those five. K-40 is therefore K-64 with 5
// rounds on the expanded key.
TEST(Safer, FortyBitKeysExpandFromTheirFiveBytes) {
  const Bytes key = Hex("F0E1D2C3B4");
  const Bytes expanded = {0xF0,
                          0xE1,
                          0xD2,
                          0xC3,
                          0xB4,
                          static_cast<std::uint8_t>(0xF0 ^ 0xD2 ^ 0x81),
                          static_cast<std::uint8_t>(0xF0 ^ 0xC3 ^ 0xB4 ^ 0x42),
                          static_cast<std::uint8_t>(0xE1 ^ 0xD2 ^ 0xB4 ^ 0x24)};
  for (const SaferFactory& keyed :
       {SaferFactory(Keyed<TCipher_SAFER_K40>), SaferFactory(Keyed<TCipher_SAFER_SK40>)}) {
    Owned<TCipher_SAFER> five = keyed(key, 0);
    Bytes longer = key;
    longer.insert(longer.end(), {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(ToBytes(five->Schedule()), ToBytes(keyed(longer, 0)->Schedule()));
    Bytes other = key;
    other[4] ^= 1;
    EXPECT_NE(ToBytes(five->Schedule()), ToBytes(keyed(other, 0)->Schedule()));
  }
  EXPECT_EQ(RoundKeys(*Keyed<TCipher_SAFER_K40>(key)),
            RoundKeys(*Keyed<TCipher_SAFER_K64>(expanded, 5)));
  // SK-40's ninth byte is not the parity byte of SK-64, so the two differ.
  EXPECT_NE(RoundKeys(*Keyed<TCipher_SAFER_SK40>(key)),
            RoundKeys(*Keyed<TCipher_SAFER_SK64>(expanded, 5)));
}

TEST(Safer, EveryInitRecomputesTheExponentTables) {
  Owned<TCipher_SAFER> cipher = Keyed<TCipher_SAFER_SK128>(Pattern(16), 13);
  const auto schedule = cipher->Schedule();
  const std::uint8_t* exp = schedule.data();
  const std::uint8_t* log = schedule.data() + 256;
  EXPECT_EQ(exp[0], 1);
  EXPECT_EQ(exp[1], 45);
  EXPECT_EQ(exp[2], 226);  // 45 * 45 = 2025 = 7 * 257 + 226
  EXPECT_EQ(exp[128], 0);  // 45^128 = 256 modulo 257
  EXPECT_EQ(log[0], 128);
  EXPECT_EQ(log[1], 0);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(log[exp[x]], x) << x;

  // 13 rounds fill 216 bytes of the 256 after the tables.
  const Bytes keys = RoundKeys(*cipher);
  EXPECT_TRUE(std::all_of(keys.begin() + 216, keys.end(), [](auto b) { return b == 0; }));

  cipher->WipeKey();
  EXPECT_TRUE(std::all_of(cipher->Schedule().begin(), cipher->Schedule().end(),
                          [](auto b) { return b == 0; }));
  cipher->Init(Pattern(16));
  EXPECT_EQ(cipher->Schedule()[1], 45);
  EXPECT_EQ(cipher->Schedule()[256], 128);
}

TEST(Safer, DecryptUndoesEncryptForEveryKeyLength) {
  for (const SaferClass& c : kClasses) {
    for (std::size_t size = 0; size <= static_cast<std::size_t>(c.max_key_size); ++size) {
      SCOPED_TRACE(std::string(c.name) + " key size " + std::to_string(size));
      Owned<TCipher_SAFER> cipher = c.keyed(Pattern(size, static_cast<std::uint8_t>(size)), 0);
      ASSERT_TRUE(cipher->HasState(kStateInitialized));
      for (const Bytes& plain : {Bytes(8, 0), Bytes(8, 0xFF), Pattern(8, 0x80)}) {
        Bytes block = plain;
        cipher->EncryptBlock(block.data());
        EXPECT_NE(block, plain);
        cipher->DecryptBlock(block.data());
        EXPECT_EQ(block, plain);
      }
    }
  }
  // The base class, over its three variants and a kept round count.
  Owned<TCipher_SAFER> base = Keyed<TCipher_SAFER>(Pattern(16));
  for (std::size_t size = 0; size <= 16; ++size) {
    SCOPED_TRACE(size);
    base->Init(Pattern(size, 0x0F));
    Bytes block = Pattern(8, 0x44);
    base->EncryptBlock(block.data());
    base->DecryptBlock(block.data());
    EXPECT_EQ(block, Pattern(8, 0x44));
  }
}

// Crypto++ as an independent oracle. Its SAFER-K and SAFER-SK take keys of 8
// or 16 bytes and a round count; a shorter 128-bit key is given in its
// zero-padded form, and a K-40 key in its expanded 8-byte form. SK-40 has no
// counterpart there (its ninth key byte is not a parity byte).
template <class OracleEncryption>
Bytes OracleEncrypt(const Bytes& key, unsigned rounds, const Bytes& plain) {
  OracleEncryption oracle(key.data(), key.size(), rounds);
  Bytes out(kBlock);
  oracle.ProcessBlock(plain.data(), out.data());
  return out;
}

TEST(Safer, AgreesWithCryptoppForEveryKeyLength) {
  struct Case {
    const char* name;
    SaferFactory keyed;
    std::size_t max_key_size;
    bool strengthened;
    unsigned rounds;
  };
  const Case kCases[] = {
      {"K64", Keyed<TCipher_SAFER_K64>, 8, false, 6},
      {"SK64", Keyed<TCipher_SAFER_SK64>, 8, true, 6},
      {"K128", Keyed<TCipher_SAFER_K128>, 16, false, 10},
      {"SK128", Keyed<TCipher_SAFER_SK128>, 16, true, 10},
  };
  for (const Case& c : kCases) {
    for (std::size_t size = 0; size <= c.max_key_size; ++size) {
      SCOPED_TRACE(std::string(c.name) + " key size " + std::to_string(size));
      const Bytes key = Pattern(size, static_cast<std::uint8_t>(0xA0 + size));
      Bytes oracle_key = key;
      oracle_key.resize(size <= 8 ? 8 : 16, 0);
      Owned<TCipher_SAFER> cipher = c.keyed(key, 0);
      for (std::uint8_t seed : {0x00, 0x5A, 0xE7}) {
        const Bytes plain = Pattern(kBlock, seed);
        const Bytes expected =
            c.strengthened
                ? OracleEncrypt<CryptoPP::SAFER_SK::Encryption>(oracle_key, c.rounds, plain)
                : OracleEncrypt<CryptoPP::SAFER_K::Encryption>(oracle_key, c.rounds, plain);
        EXPECT_EQ(Encrypted(*cipher, plain), expected);
      }
    }
  }
}

TEST(Safer, FortyBitExpansionAgreesWithCryptopp) {
  for (std::size_t size = 0; size <= 5; ++size) {
    SCOPED_TRACE(size);
    Bytes key = Pattern(size, 0x6B);
    Bytes expanded = key;
    expanded.resize(8, 0);
    expanded[5] = expanded[0] ^ expanded[2] ^ 0x81;
    expanded[6] = expanded[0] ^ expanded[3] ^ expanded[4] ^ 0x42;
    expanded[7] = expanded[1] ^ expanded[2] ^ expanded[4] ^ 0x24;
    Owned<TCipher_SAFER> cipher = Keyed<TCipher_SAFER_K40>(key);
    const Bytes plain = Pattern(kBlock, static_cast<std::uint8_t>(size));
    EXPECT_EQ(Encrypted(*cipher, plain),
              OracleEncrypt<CryptoPP::SAFER_K::Encryption>(expanded, 5, plain));
  }
}

// Runs of blocks on every processor path the machine has (the 512-bit path
// takes eight blocks at a time and leaves the rest to the portable code) give
// block for block what one block at a time gives, for every variant, the
// round counts 4 to 13, counts around multiples of eight, and in place.
TEST(Safer, RunsOfBlocksMatchSingleBlocksOnEveryProcessorPath) {
  struct Case {
    const char* name;
    SaferFactory keyed;
    std::size_t key_size;
  };
  const Case kCases[] = {
      {"K40", Keyed<TCipher_SAFER_K40>, 5},    {"SK40", Keyed<TCipher_SAFER_SK40>, 5},
      {"K64", Keyed<TCipher_SAFER_K64>, 8},    {"SK64", Keyed<TCipher_SAFER_SK64>, 8},
      {"K128", Keyed<TCipher_SAFER_K128>, 16}, {"SK128", Keyed<TCipher_SAFER_SK128>, 16},
  };
  const std::size_t kCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 64, 131};
  std::mt19937 random(1993);
  const Bytes plain = testing::RandomBytes(random, kBlock * 131);
  for (const Case& c : kCases) {
    for (const std::int32_t rounds : {0, 4, 7, 13}) {
      SCOPED_TRACE(std::string(c.name) + " rounds " + std::to_string(rounds));
      Owned<TCipher_SAFER> cipher = c.keyed(testing::RandomBytes(random, c.key_size), rounds);
      Bytes expected = plain;
      for (std::size_t i = 0; i < expected.size(); i += kBlock) {
        cipher->EncryptBlock(expected.data() + i);
      }
      for (const CpuFeatures path : SupportedCpuPaths()) {
        const ScopedCpuFeatures forced(path);
        SCOPED_TRACE(CpuFeatureNames(path));
        for (const std::size_t count : kCounts) {
          SCOPED_TRACE(count);
          const std::size_t size = kBlock * count;
          Bytes cipher_text(size);
          cipher->EncryptBlocks(plain.data(), cipher_text.data(), count);
          ASSERT_TRUE(std::equal(cipher_text.begin(), cipher_text.end(), expected.begin()));
          Bytes deciphered(size);
          cipher->DecryptBlocks(cipher_text.data(), deciphered.data(), count);
          ASSERT_TRUE(std::equal(deciphered.begin(), deciphered.end(), plain.begin()));
          // In place, as the chained modes call them.
          Bytes in_place(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(size));
          cipher->EncryptBlocks(in_place.data(), in_place.data(), count);
          ASSERT_EQ(in_place, cipher_text);
          cipher->DecryptBlocks(in_place.data(), in_place.data(), count);
          ASSERT_TRUE(std::equal(in_place.begin(), in_place.end(), plain.begin()));
        }
      }
    }
  }
}

TEST(Safer, ClassesAnswerTheirContextAndSelfTest) {
  const struct {
    const TCipherClass* cls;
    const char* name;
    std::int32_t max_key_size;
  } kCases[] = {
      {&CipherClassOf<TCipher_SAFER>(), "TCipher_SAFER", 16},
      {&CipherClassOf<TCipher_SAFER_K40>(), "TCipher_SAFER_K40", 5},
      {&CipherClassOf<TCipher_SAFER_SK40>(), "TCipher_SAFER_SK40", 5},
      {&CipherClassOf<TCipher_SAFER_K64>(), "TCipher_SAFER_K64", 8},
      {&CipherClassOf<TCipher_SAFER_SK64>(), "TCipher_SAFER_SK64", 8},
      {&CipherClassOf<TCipher_SAFER_K128>(), "TCipher_SAFER_K128", 16},
      {&CipherClassOf<TCipher_SAFER_SK128>(), "TCipher_SAFER_SK128", 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cls->ClassName(), c.name);
    EXPECT_EQ(c.cls->Context().BlockSize, 8);
    EXPECT_EQ(c.cls->Context().MaxKeySize, c.max_key_size);
    EXPECT_EQ(c.cls->Context().ScheduleSize, 768);
    EXPECT_TRUE(c.cls->SelfTest());
    EXPECT_EQ(&c.cls->Create()->ClassType(), c.cls);
  }
}

}  // namespace
}  // namespace vantrel
