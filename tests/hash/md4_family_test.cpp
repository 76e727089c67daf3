// The MD4 family: published test vectors of all nine classes, agreement with
// independent implementations (OpenSSL, Crypto++) at block boundaries and for
// input absorbed in pieces, the behaviour of Finish without Reset, the two
// SHA expansions, Tiger's pass count and a stream longer than 4 GiB.
#include "hash/md4_family.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/tiger.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protection/utils.h"

namespace vantrel {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string ToHex(std::string_view bytes) {
  return ToHex(Bytes(bytes));
}

// Digest of message by a fresh object of the class: Reset, one Absorb, Finish.
std::string DigestHex(const THashClass& cls, std::string_view message) {
  Owned<THash> hash = cls.Create();
  hash->Reset();
  hash->Absorb(message);
  hash->Finish();
  return ToHex(hash->Digest());
}

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// ---------------------------------------------------------------------------
// Oracles: the same algorithms from independent libraries, answering hex.

std::string OpenSslHex(const char* name, std::string_view message) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) return "no " + std::string(name) + " in OpenSSL";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(message.data(), message.size(), digest, &size, md, nullptr);
  EVP_MD_free(md);
  return ToHex(std::span<const std::uint8_t>(digest, size));
}

template <class H>
std::string CryptoppHex(std::string_view message) {
  H hash;
  std::vector<std::uint8_t> digest(hash.DigestSize());
  hash.CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>(message.data()),
                       message.size());
  return ToHex(digest);
}

using Oracle = std::string (*)(std::string_view message);

struct FamilyMember {
  const THashClass* cls;
  // nullptr where no independent implementation is at hand (SHA of 1993).
  Oracle oracle;
};

const FamilyMember kFamily[] = {
    {&HashClassOf<THash_MD4>(), &CryptoppHex<CryptoPP::Weak::MD4>},
    {&HashClassOf<THash_MD5>(), [](std::string_view m) { return OpenSslHex("MD5", m); }},
    {&HashClassOf<THash_RipeMD128>(), &CryptoppHex<CryptoPP::RIPEMD128>},
    {&HashClassOf<THash_RipeMD160>(),
     [](std::string_view m) { return OpenSslHex("RIPEMD160", m); }},
    {&HashClassOf<THash_RipeMD256>(), &CryptoppHex<CryptoPP::RIPEMD256>},
    {&HashClassOf<THash_RipeMD320>(), &CryptoppHex<CryptoPP::RIPEMD320>},
    {&HashClassOf<THash_SHA>(), nullptr},
    {&HashClassOf<THash_SHA1>(), [](std::string_view m) { return OpenSslHex("SHA1", m); }},
    {&HashClassOf<THash_Tiger>(), &CryptoppHex<CryptoPP::Tiger>},
};

void PrintTo(const FamilyMember& member, std::ostream* os) {
  *os << member.cls->ClassName();
}

std::vector<FamilyMember> MembersWithOracle() {
  std::vector<FamilyMember> members;
  for (const FamilyMember& member : kFamily) {
    if (member.oracle != nullptr) members.push_back(member);
  }
  return members;
}

std::string MemberName(const ::testing::TestParamInfo<FamilyMember>& info) {
  return ShortClassName(info.param.cls);
}

// ---------------------------------------------------------------------------
// Published test vectors.

struct PublishedVector {
  const THashClass* cls;
  std::string_view text;
  std::size_t repeat;  // the message is text repeated this often
  std::string_view digest;
};

std::ostream& operator<<(std::ostream& os, const PublishedVector& v) {
  return os << v.cls->ClassName() << "(\"" << v.text.substr(0, 20) << "\" x" << v.repeat << ")";
}

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kAlphaNumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kDigits = "1234567890";
constexpr std::string_view kShaMessage = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

const THashClass* const kMD4 = &HashClassOf<THash_MD4>();
const THashClass* const kMD5 = &HashClassOf<THash_MD5>();
const THashClass* const kRmd128 = &HashClassOf<THash_RipeMD128>();
const THashClass* const kRmd160 = &HashClassOf<THash_RipeMD160>();
const THashClass* const kRmd256 = &HashClassOf<THash_RipeMD256>();
const THashClass* const kRmd320 = &HashClassOf<THash_RipeMD320>();
const THashClass* const kSHA = &HashClassOf<THash_SHA>();
const THashClass* const kSHA1 = &HashClassOf<THash_SHA1>();
const THashClass* const kTiger = &HashClassOf<THash_Tiger>();

const PublishedVector kPublishedVectors[] = {
    // RFC 1320, appendix A.5.
    {kMD4, "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {kMD4, "a", 1, "bde52cb31de33e46245e05fbdbd6fb24"},
    {kMD4, "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {kMD4, "message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {kMD4, kAlphabet, 1, "d79e1c308aa5bbcdeea8ed63df412da9"},
    {kMD4, kAlphaNumeric, 1, "043f8582f241db351ce627e153e7f0e4"},
    {kMD4, kDigits, 8, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    // RFC 1321, appendix A.5.
    {kMD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {kMD5, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {kMD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {kMD5, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {kMD5, kAlphabet, 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {kMD5, kAlphaNumeric, 1, "d174ab98d277d9f5a5611c2c9f419d9f"},
    {kMD5, kDigits, 8, "57edf4a22be3c955ac49da2e2107b67a"},
    // The RIPEMD publications' test vectors.
    {kRmd128, "", 1, "cdf26213a150dc3ecb610f18f6b38b46"},
    {kRmd128, "a", 1, "86be7afa339d0fc7cfc785e72f578d33"},
    {kRmd128, "abc", 1, "c14a12199c66e4ba84636b0f69144c77"},
    {kRmd128, "message digest", 1, "9e327b3d6e523062afc1132d7df9d1b8"},
    {kRmd128, kAlphabet, 1, "fd2aa607f71dc8f510714922b371834e"},
    {kRmd128, kShaMessage, 1, "a1aa0689d0fafa2ddc22e88b49133a06"},
    {kRmd128, kAlphaNumeric, 1, "d1e959eb179c911faea4624c60c5c702"},
    {kRmd128, kDigits, 8, "3f45ef194732c2dbb2c4a2c769795fa3"},
    {kRmd128, "a", 1000000, "4a7f5723f954eba1216c9d8f6320431f"},
    {kRmd160, "", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {kRmd160, "a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {kRmd160, "abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {kRmd160, "message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {kRmd160, kAlphabet, 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {kRmd160, kShaMessage, 1, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {kRmd160, kAlphaNumeric, 1, "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {kRmd160, kDigits, 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {kRmd160, "a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    {kRmd256, "", 1, "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {kRmd256, "a", 1, "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {kRmd256, "abc", 1, "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {kRmd256, "message digest", 1,
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {kRmd256, kAlphabet, 1, "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {kRmd256, kShaMessage, 1, "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {kRmd256, kAlphaNumeric, 1, "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    {kRmd256, kDigits, 8, "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {kRmd256, "a", 1000000, "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
    {kRmd320, "", 1,
     "22d65d5661536cdc75c1fdf5c6de7b41b9f27325ebc61e8557177d705a0ec880151c3a32a00899b8"},
    {kRmd320, "a", 1,
     "ce78850638f92658a5a585097579926dda667a5716562cfcf6fbe77f63542f99b04705d6970dff5d"},
    {kRmd320, "abc", 1,
     "de4c01b3054f8930a79d09ae738e92301e5a17085beffdc1b8d116713e74f82fa942d64cdbc4682d"},
    {kRmd320, "message digest", 1,
     "3a8e28502ed45d422f68844f9dd316e7b98533fa3f2a91d29f84d425c88d6b4eff727df66a7c0197"},
    {kRmd320, kAlphabet, 1,
     "cabdb1810b92470a2093aa6bce05952c28348cf43ff60841975166bb40ed234004b8824463e6b009"},
    {kRmd320, kShaMessage, 1,
     "d034a7950cf722021ba4b84df769a5de2060e259df4c9bb4a4268c0e935bbc7470a969c9d072a1ac"},
    {kRmd320, kAlphaNumeric, 1,
     "ed544940c86d67f250d232c30b7b3e5770e0c60c8cb9a4cafe3b11388af9920e1b99230b843c86a4"},
    {kRmd320, kDigits, 8,
     "557888af5f6d8ed62ab66945c6d2a0a47ecd5341e915eb8fea1d0524955f825dc717e4a008ab2d42"},
    {kRmd320, "a", 1000000,
     "bdee37f4371e20646b8b0d862dda16292ae36f40965e8c8509e63d1dbddecc503e2b63eb9245bb66"},
    // FIPS 180 (1993), appendices A to C.
    {kSHA, "abc", 1, "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
    {kSHA, kShaMessage, 1, "d2516ee1acfa5baf33dfc1c471e438449ef134c8"},
    {kSHA, "a", 1000000, "3232affa48628a26653b5aaa44541fd90d690603"},
    // FIPS 180-1, appendices A to C.
    {kSHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {kSHA1, kShaMessage, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {kSHA1, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    // The Tiger publication's test vectors.
    {kTiger, "", 1, "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
    {kTiger, "abc", 1, "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
    {kTiger, "Tiger", 1, "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
    {kTiger, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-", 1,
     "f71c8583902afb879edfe610f82c0d4786a3a534504486b5"},
    {kTiger, "ABCDEFGHIJKLMNOPQRSTUVWXYZ=abcdefghijklmnopqrstuvwxyz+0123456789", 1,
     "48ceeb6308b87d46e95d656112cdf18d97915f9765658957"},
    {kTiger, "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham", 1,
     "8a866829040a410c729ad23f5ada711603b3cdd357e4c15e"},
    {kTiger,
     "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast "
     "Software Encryption 3, Cambridge.",
     1, "ce55a6afd591f5ebac547ff84f89227f9331dab0b611c889"},
    {kTiger,
     "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast "
     "Software Encryption 3, Cambridge, 1996.",
     1, "631abdd103eb9a3d245b6dfd4d77b257fc7439501d1568dd"},
};

class PublishedVectors : public ::testing::TestWithParam<PublishedVector> {};

TEST_P(PublishedVectors, DigestMatches) {
  const PublishedVector& v = GetParam();
  std::string message;
  for (std::size_t i = 0; i < v.repeat; ++i) message += v.text;
  EXPECT_EQ(DigestHex(*v.cls, message), v.digest);
}

INSTANTIATE_TEST_SUITE_P(Md4Family, PublishedVectors, ::testing::ValuesIn(kPublishedVectors),
                         [](const ::testing::TestParamInfo<PublishedVector>& info) {
                           return ShortClassName(info.param.cls) + "_" + std::to_string(info.index);
                         });

// ---------------------------------------------------------------------------
// Properties every class of the family has.

class Md4Family : public ::testing::TestWithParam<FamilyMember> {
 protected:
  const THashClass& Class() const { return *GetParam().cls; }
};

TEST_P(Md4Family, SelfTestDigestIsTheDigestOfTheSelfTestMessage) {
  EXPECT_EQ(DigestHex(Class(), kHashSelfTestMessage), ToHex(Class().SelfTestDigest()));
  EXPECT_EQ(Class().SelfTestDigest().size(), static_cast<std::size_t>(Class().DigestSize()));
}

// Pieces of 1, 63, 64 and 65 bytes and random sizes cross the pending block
// in every way: filling it exactly, leaving it partly filled, passing whole
// blocks straight through.
TEST_P(Md4Family, PiecesGiveTheWholeDigest) {
  std::mt19937 random(20240601);
  const std::string message = RandomBytes(random, 1500);
  const std::string whole = DigestHex(Class(), message);

  std::vector<std::vector<std::size_t>> cuts = {
      {1, 63, 64, 65, 1, 1}, {63, 1, 64}, {65, 63, 128, 0, 3}, {64, 64, 64}, {0, 200, 7}};
  std::uniform_int_distribution<std::size_t> piece(0, 150);
  for (int run = 0; run < 20; ++run) {
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0; total < message.size(); total += sizes.back()) {
      sizes.push_back(piece(random));
    }
    cuts.push_back(sizes);
  }

  Owned<THash> hash = Class().Create();
  for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
    hash->Reset();
    std::string_view rest = message;
    for (const std::size_t size : cuts[cut]) {
      const std::size_t n = std::min(size, rest.size());
      hash->Absorb(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    hash->Absorb(rest);  // whatever the cut left over
    hash->Finish();
    EXPECT_EQ(ToHex(hash->Digest()), whole) << "cut " << cut;
  }
}

TEST_P(Md4Family, ResetAbsorbFinishTwiceGivesTheSameDigest) {
  Owned<THash> hash = Class().Create();
  hash->Reset();
  hash->Absorb(kHashSelfTestMessage);
  hash->Finish();
  const std::string first = ToHex(hash->Digest());
  hash->Reset();
  hash->Absorb(kHashSelfTestMessage);
  hash->Finish();
  EXPECT_EQ(ToHex(hash->Digest()), first);
  EXPECT_EQ(first, ToHex(Class().SelfTestDigest()));
}

// Finish does not reset: more input continues from the finished state and
// gives neither the first digest nor the fresh digest of all the bytes.
TEST_P(Md4Family, AbsorbAfterFinishWithoutResetContinues) {
  Owned<THash> hash = Class().Create();
  hash->Reset();
  hash->Absorb("abc");
  hash->Finish();
  const std::string first = ToHex(hash->Digest());
  hash->Absorb("def");
  hash->Finish();
  const std::string continued = ToHex(hash->Digest());
  EXPECT_NE(continued, first);
  EXPECT_NE(continued, DigestHex(Class(), "abcdef"));

  // The continuation is deterministic.
  hash->Reset();
  hash->Absorb("abc");
  hash->Finish();
  hash->Absorb("def");
  hash->Finish();
  EXPECT_EQ(ToHex(hash->Digest()), continued);
}

INSTANTIATE_TEST_SUITE_P(AllNine, Md4Family, ::testing::ValuesIn(kFamily), MemberName);

// ---------------------------------------------------------------------------
// Agreement with the independent implementations.

class Md4FamilyOracle : public ::testing::TestWithParam<FamilyMember> {};

// 55 bytes leave room for the padding byte and the length in the last block;
// 56 to 63 need one more block; 64 fill a block and the padding takes one of
// its own. The same around the second block, plus a few random lengths.
TEST_P(Md4FamilyOracle, AgreesAtBlockBoundaries) {
  const FamilyMember& member = GetParam();
  std::mt19937 random(7);
  std::vector<std::size_t> lengths = {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};
  std::uniform_int_distribution<std::size_t> any_length(130, 5000);
  for (int i = 0; i < 10; ++i) lengths.push_back(any_length(random));
  for (const std::size_t length : lengths) {
    const std::string message = RandomBytes(random, length);
    EXPECT_EQ(DigestHex(*member.cls, message), member.oracle(message)) << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(WithOracle, Md4FamilyOracle, ::testing::ValuesIn(MembersWithOracle()),
                         MemberName);

// ---------------------------------------------------------------------------
// The chaining words are the digest buffer: after Reset they hold the
// starting values (which a MAC successor keys), each word little-endian.

struct StartingValues {
  const THashClass* cls;
  std::string_view hex;
};

TEST(Md4FamilyReset, DigestBufferHoldsTheStartingValues) {
  const StartingValues cases[] = {
      {kMD5, "0123456789abcdeffedcba9876543210"},
      {kSHA1, "0123456789abcdeffedcba9876543210f0e1d2c3"},
      {kRmd256, "0123456789abcdeffedcba98765432101032547698badcfeefcdab8967452301"},
      {kRmd320,
       "0123456789abcdeffedcba9876543210f0e1d2c3"
       "1032547698badcfeefcdab89674523010f1e2d3c"},
      {kTiger, "efcdab89674523011032547698badcfe87e1b2c3b4a596f0"},
  };
  for (const StartingValues& c : cases) {
    Owned<THash> hash = c.cls->Create();
    hash->Reset();
    EXPECT_EQ(ToHex(hash->Digest()), c.hex) << c.cls->ClassName();
  }
}

// ---------------------------------------------------------------------------
// SHA and SHA-1.

TEST(Sha, RotationInTheExpansionSeparatesShaFromSha1) {
  THash_SHA sha;
  THash_SHA1 sha1;
  EXPECT_FALSE(sha.ExpandRotate());
  sha.Reset();
  sha1.Reset();
  EXPECT_FALSE(sha.ExpandRotate());
  EXPECT_TRUE(sha1.ExpandRotate());
  for (const std::string_view text : {"", "abc"}) {
    EXPECT_NE(DigestHex(*kSHA, text), DigestHex(*kSHA1, text)) << text;
  }
}

TEST(Sha, BothExpansionsGiveTheSameWords) {
  const detail::ShaExpansion byte_loads = detail::ShaExpansionFor(3);
  const detail::ShaExpansion byte_swap = detail::ShaExpansionFor(4);
  ASSERT_NE(byte_loads, byte_swap);
  EXPECT_EQ(detail::ShaExpansionFor(6), byte_swap);

  // The padded block of "abc": the first word is 61626380, the last the bit
  // length 18 (hex); word 16 is words 13, 8, 2 and 0 combined, rotated or not.
  std::array<std::uint8_t, 64> block{};
  std::memcpy(block.data(), "abc\x80", 4);
  block[63] = 0x18;
  for (const detail::ShaExpansion expansion : {byte_loads, byte_swap}) {
    std::array<std::uint32_t, 80> plain, rotated;
    expansion(block, plain, false);
    expansion(block, rotated, true);
    EXPECT_EQ(plain[0], 0x61626380u);
    EXPECT_EQ(plain[15], 0x18u);
    EXPECT_EQ(plain[16], 0x61626380u);
    EXPECT_EQ(rotated[16], 0xC2C4C700u);
  }

  std::mt19937 random(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int run = 0; run < 50; ++run) {
    for (auto& b : block) b = static_cast<std::uint8_t>(byte(random));
    for (const bool rotate : {false, true}) {
      std::array<std::uint32_t, 80> by_loads, by_swap;
      byte_loads(block, by_loads, rotate);
      byte_swap(block, by_swap, rotate);
      EXPECT_EQ(by_loads, by_swap);
    }
  }
}

// ---------------------------------------------------------------------------
// Tiger's pass count.

TEST(Tiger, RunsThreePasses) {
  THash_Tiger tiger;
  EXPECT_EQ(tiger.Passes(), 0);
  tiger.Reset();
  EXPECT_EQ(tiger.Passes(), 3);
  tiger.Absorb("abc");
  tiger.Finish();
  EXPECT_EQ(ToHex(tiger.Digest()), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");
}

TEST(Tiger, PassesOutsideThreeToThirtyTwoBecomeThree) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {-1, 3}, {0, 3}, {2, 3}, {3, 3}, {4, 4}, {32, 32}, {33, 3},
  };
  for (const auto& [given, kept] : cases) {
    THash_Tiger tiger;
    tiger.SetPasses(given);
    EXPECT_EQ(tiger.Passes(), kept) << given;
    tiger.Reset();
    EXPECT_EQ(tiger.Passes(), kept) << given;
  }
}

TEST(Tiger, MorePassesChangeTheDigest) {
  THash_Tiger tiger;
  tiger.SetPasses(4);
  tiger.Reset();
  tiger.Absorb("abc");
  tiger.Finish();
  EXPECT_NE(ToHex(tiger.Digest()), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");
}

// ---------------------------------------------------------------------------
// Input beyond 4 GiB: the length field is the full 64-bit bit count.

// A read-only stream of a given size whose bytes follow from their position;
// nothing is stored. The bytes repeat with a prime period, so they do not
// line up with the 64-byte blocks or the 4096-byte reads.
class GeneratedStream final : public TStream {
 public:
  explicit GeneratedStream(std::int64_t size) : size_(size) {
    std::mt19937 random(4093);
    pattern_ = RandomBytes(random, kPeriod + kChunkSize);
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    std::int64_t done = 0;
    const auto wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size_ - position_);
    while (done < wanted) {
      const auto offset = static_cast<std::size_t>(position_ % kPeriod);
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(wanted - done, kChunkSize));
      std::memcpy(buffer.data() + done, pattern_.data() + offset, n);
      done += static_cast<std::int64_t>(n);
      position_ += static_cast<std::int64_t>(n);
    }
    return done;
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return 0; }
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override { position_ = position; }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  static constexpr std::int64_t kPeriod = 4093;
  std::string pattern_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// The stream passes 2^31 bytes (a signed 32-bit count overflows) and 2^32
// bytes (an unsigned 32-bit count wraps); MD5 must still agree with OpenSSL.
TEST(Md5LongInput, MoreThanFourGiBAgreesWithOpenSsl) {
  constexpr std::int64_t kSize = (std::int64_t{1} << 32) + 1000;

  GeneratedStream oracle_stream(kSize);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestInit_ex(context, EVP_md5(), nullptr), 1);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::int64_t got; (got = oracle_stream.Read(buffer)) > 0;) {
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_DigestFinal_ex(context, digest, &digest_size);
  EVP_MD_CTX_free(context);

  GeneratedStream stream(kSize);
  EXPECT_EQ(HashClassOf<THash_MD5>().DigestOfStream(stream, -1, nullptr, sfHexLower),
            ToHex(std::span<const std::uint8_t>(digest, digest_size)));
}

}  // namespace
}  // namespace vantrel
