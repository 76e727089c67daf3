// The checksums: the stated check values, CRC-32 against zlib on random data
// of many lengths and cuts, the XOR-32 pairing that restarts at every Absorb,
// the continuation after Finish, and the short keystream of a checksum.
#include "vantrel/hash/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_support.h"
#include "support/recorder.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::RandomBytes;

using testing::AsBytes;

// The check value as a number, read from the digest bytes (least significant first).
std::uint32_t ValueOf(THash& hash) {
  std::uint32_t value = 0;
  const auto digest = hash.Digest();
  for (std::size_t i = digest.size(); i-- > 0;) value = value << 8 | digest[i];
  return value;
}

std::uint32_t Checksum(const THashClass& cls, std::string_view message) {
  Owned<THash> hash = cls.Create();
  hash->Reset();
  hash->Absorb(message);
  hash->Finish();
  return ValueOf(*hash);
}

std::uint32_t Zlib(std::string_view message, std::uint32_t start = 0) {
  return static_cast<std::uint32_t>(crc32(start, reinterpret_cast<const Bytef*>(message.data()),
                                          static_cast<uInt>(message.size())));
}

const THashClass& XOR16 = HashClassOf<THash_XOR16>();
const THashClass& XOR32 = HashClassOf<THash_XOR32>();
const THashClass& CRC32 = HashClassOf<THash_CRC32>();
const THashClass& CCITT = HashClassOf<THash_CRC16_CCITT>();
const THashClass& ARC = HashClassOf<Thash_CRC16_Standard>();

struct CheckValue {
  const THashClass* cls;
  std::string_view message;
  std::uint32_t value;
};

void PrintTo(const CheckValue& check, std::ostream* os) {
  *os << check.cls->ClassName() << "(\"" << check.message << "\")";
}

class CheckValues : public ::testing::TestWithParam<CheckValue> {};

TEST_P(CheckValues, DigestIsTheValueLeastSignificantByteFirst) {
  const CheckValue& check = GetParam();
  EXPECT_EQ(Checksum(*check.cls, check.message), check.value);
}

// "123456789": the catalogued check values of CRC-32 and CRC-16/ARC, and the
// values this system states for its CCITT form and XOR-16. Empty input: the
// start value, complemented for CRC-32.
INSTANTIATE_TEST_SUITE_P(Checksums, CheckValues,
                         ::testing::Values(CheckValue{&CRC32, "123456789", 0xCBF43926},
                                           CheckValue{&ARC, "123456789", 0xBB3D},
                                           CheckValue{&CCITT, "123456789", 0xA69D},
                                           CheckValue{&XOR16, "123456789", 0x40EE},
                                           CheckValue{&XOR16, "", 0}, CheckValue{&XOR32, "", 0},
                                           CheckValue{&ARC, "", 0}, CheckValue{&CCITT, "", 0xFFFF},
                                           CheckValue{&CRC32, "", 0},
                                           CheckValue{&XOR32, "abc", 0x6F42}));

TEST(Checksum, DigestBytesAreLittleEndianAndSizedByClass) {
  Owned<THash> hash = CRC32.Create();
  hash->Reset();
  hash->Absorb(std::string_view("123456789"));
  hash->Finish();
  const std::vector<std::uint8_t> digest(hash->Digest().begin(), hash->Digest().end());
  EXPECT_EQ(digest, (std::vector<std::uint8_t>{0x26, 0x39, 0xF4, 0xCB}));
  EXPECT_EQ(CRC32.DigestOfString("123456789", nullptr, sfHex), "2639F4CB");
  EXPECT_EQ(ARC.DigestOfString("123456789", nullptr, sfHex), "3DBB");
  for (const THashClass* cls : {&XOR16, &CCITT, &ARC}) EXPECT_EQ(cls->DigestSize(), 2);
  for (const THashClass* cls : {&XOR32, &CRC32}) EXPECT_EQ(cls->DigestSize(), 4);
}

TEST(Checksum, SelfTestDigestIsTheDigestOfTheSelfTestMessage) {
  for (const THashClass* cls : {&XOR16, &XOR32, &CRC32, &CCITT, &ARC}) {
    EXPECT_TRUE(cls->SelfTest()) << cls->ClassName();
  }
  EXPECT_EQ(Checksum(CRC32, kHashSelfTestMessage), Zlib(kHashSelfTestMessage));
}

// On every processor path: whole, and in random pieces long enough that the
// foldings by carry-less multiplication run inside them.
TEST(Crc32, AgreesWithZlibOnRandomDataOfManyLengths) {
  std::mt19937 random(20260311);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 70; ++size) sizes.push_back(size);
  for (std::size_t size : {127, 128, 129, 255, 256, 257, 511, 512, 1000, 4095, 4096, 4097, 65537}) {
    sizes.push_back(size);
  }
  for (const CpuFeatures path : SupportedCpuPaths()) {
    const ScopedCpuFeatures forced(path);
    for (const std::size_t size : sizes) {
      const std::string message = RandomBytes(random, size);
      SCOPED_TRACE(CpuFeatureNames(path) + ", size " + std::to_string(size));
      EXPECT_EQ(Checksum(CRC32, message), Zlib(message));
      Owned<THash> hash = CRC32.Create();
      hash->Reset();
      for (std::size_t pos = 0; pos < message.size();) {
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, 600)(random);
        hash->Absorb(std::string_view(message).substr(pos, piece));
        pos += piece;
      }
      hash->Finish();
      EXPECT_EQ(ValueOf(*hash), Zlib(message));
    }
  }
}

TEST(Crc32, AbsorbAfterFinishContinuesFromTheComplementedValue) {
  // After Finish the value is the CRC of the first part; absorbing on from it
  // as start register (without the inversion that a fresh start applies) is
  // what zlib computes when handed the complement as its previous CRC.
  Owned<THash> hash = CRC32.Create();
  hash->Reset();
  hash->Absorb(std::string_view("first"));
  hash->Finish();
  const std::uint32_t first = ValueOf(*hash);
  ASSERT_EQ(first, Zlib("first"));
  hash->Absorb(std::string_view("second"));
  hash->Finish();
  EXPECT_EQ(ValueOf(*hash), Zlib("second", ~first));
  EXPECT_NE(ValueOf(*hash), Zlib("firstsecond"));
}

TEST(Xor32, PairingRestartsAtEveryAbsorb) {
  // Even pieces give the value of the whole; an odd piece is paired on its own.
  const std::string_view message = "abcdefghijklmnop";
  Owned<THash> hash = XOR32.Create();
  hash->Reset();
  for (std::size_t pos = 0; pos < message.size(); pos += 4) hash->Absorb(message.substr(pos, 4));
  hash->Finish();
  EXPECT_EQ(ValueOf(*hash), Checksum(XOR32, message));

  hash->Reset();
  hash->Absorb(message.substr(0, 3));
  hash->Absorb(message.substr(3));
  hash->Finish();
  EXPECT_NE(ValueOf(*hash), Checksum(XOR32, message));

  // "abc": a alone, then the pair b, c as the number 6362.
  EXPECT_EQ(Checksum(XOR32, "abc"), std::rotl(std::uint32_t{'a'}, 5) ^ 0x6362);
  // Two bytes: one rotate of the start value 0, then the pair, first byte low.
  EXPECT_EQ(Checksum(XOR32, "\x01\x80"), 0x8001u);
}

TEST(Checksum, BytewiseChecksumsDoNotDependOnTheCut) {
  std::mt19937 random(7);
  const std::string message = RandomBytes(random, 301);
  for (const THashClass* cls : {&XOR16, &CCITT, &ARC, &CRC32}) {
    Owned<THash> hash = cls->Create();
    hash->Reset();
    for (std::size_t pos = 0; pos < message.size(); pos += 3) {
      hash->Absorb(std::string_view(message).substr(pos, 3));
    }
    hash->Finish();
    EXPECT_EQ(ValueOf(*hash), Checksum(*cls, message)) << cls->ClassName();
  }
}

TEST(Checksum, Xor16RotatesSixteenBitsByFive) {
  // A single set bit moves up five places per following byte and wraps
  // within 16 bits: 0001, 0020, 0400, 8000, then 0010.
  EXPECT_EQ(Checksum(XOR16, std::string_view("\x01\x00\x00\x00", 4)), 0x8000u);
  EXPECT_EQ(Checksum(XOR16, std::string_view("\x01\x00\x00\x00\x00", 5)), 0x0010u);
}

TEST(Checksum, EncodingYieldsAShortKeystreamThatDecodingRemoves) {
  // The keystream of CRC-32: each 4-byte piece is XORed with the CRC of the
  // four bytes in the digest buffer, continued from the previous Finish.
  // After BeginAction the buffer holds the start value FFFFFFFF.
  const std::uint32_t k1 = Zlib(std::string_view("\xFF\xFF\xFF\xFF", 4));
  std::string k1_bytes(4, '\0');
  StoreLE32(reinterpret_cast<std::uint8_t*>(k1_bytes.data()), k1);
  const std::uint32_t k2 = Zlib(k1_bytes, ~k1);

  auto crc = MakeOwned<THash_CRC32>();
  std::string data(8, '\0');
  crc->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(LoadLE32(reinterpret_cast<const std::uint8_t*>(data.data())), k1);
  EXPECT_EQ(LoadLE32(reinterpret_cast<const std::uint8_t*>(data.data()) + 4), k2);

  // Every class decodes what it encoded. A sum that starts from 0 and maps
  // zero bytes to 0 (XOR-16, XOR-32, CRC-16/ARC) hashes its zero start value
  // to 0 again and again: its keystream is all zero and leaves the data as it is.
  struct Keystream {
    const THashClass* cls;
    bool changes_data;
  };
  std::mt19937 random(3);
  for (const Keystream& keystream :
       {Keystream{&XOR16, false}, Keystream{&XOR32, false}, Keystream{&ARC, false},
        Keystream{&CCITT, true}, Keystream{&CRC32, true}}) {
    SCOPED_TRACE(keystream.cls->ClassName());
    const std::string plain = RandomBytes(random, 23);
    std::string text = plain;
    Owned<THash> hash = keystream.cls->Create();
    hash->ProcessMemory(AsBytes(text), actEncode);
    EXPECT_EQ(text != plain, keystream.changes_data);
    hash->ProcessMemory(AsBytes(text), actDecode);
    EXPECT_EQ(text, plain);
  }
}

TEST(Checksum, CalcThroughProcessMemoryLeavesTheChecksum) {
  for (const THashClass* cls : {&XOR16, &XOR32, &CRC32, &CCITT, &ARC}) {
    std::string data = "123456789";
    Owned<THash> hash = cls->Create();
    hash->ProcessMemory(AsBytes(data), actCalc);
    EXPECT_EQ(ValueOf(*hash), Checksum(*cls, "123456789")) << cls->ClassName();
  }
}

}  // namespace
}  // namespace vantrel
