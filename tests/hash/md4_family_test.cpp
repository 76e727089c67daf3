// The MD4 family (its published vectors are in tests/data/hash, its
// independent implementations in hash_oracles.h): input absorbed in pieces, the behaviour of Finish
// without Reset, the two SHA expansions, Tiger's pass count and a stream longer than 4 GiB.
#include "vantrel/hash/md4_family.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_oracles.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::DigestHex;
using testing::GeneratedStream;
using testing::OpenSslHex;
using testing::RandomBytes;
using testing::ToHex;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string ToHex(std::string_view bytes) {
  return ToHex(Bytes(bytes));
}

struct FamilyMember {
  const THashClass* cls;
};

const FamilyMember kFamily[] = {
    {&HashClassOf<THash_MD4>()},       {&HashClassOf<THash_MD5>()},
    {&HashClassOf<THash_RipeMD128>()}, {&HashClassOf<THash_RipeMD160>()},
    {&HashClassOf<THash_RipeMD256>()}, {&HashClassOf<THash_RipeMD320>()},
    {&HashClassOf<THash_SHA>()},       {&HashClassOf<THash_SHA1>()},
    {&HashClassOf<THash_Tiger>()},
};

void PrintTo(const FamilyMember& member, std::ostream* os) {
  *os << member.cls->ClassName();
}

std::string MemberName(const ::testing::TestParamInfo<FamilyMember>& info) {
  return ShortClassName(info.param.cls);
}

const THashClass* const kMD4 = &HashClassOf<THash_MD4>();
const THashClass* const kMD5 = &HashClassOf<THash_MD5>();
const THashClass* const kRmd128 = &HashClassOf<THash_RipeMD128>();
const THashClass* const kRmd160 = &HashClassOf<THash_RipeMD160>();
const THashClass* const kRmd256 = &HashClassOf<THash_RipeMD256>();
const THashClass* const kRmd320 = &HashClassOf<THash_RipeMD320>();
const THashClass* const kSHA = &HashClassOf<THash_SHA>();
const THashClass* const kSHA1 = &HashClassOf<THash_SHA1>();
const THashClass* const kTiger = &HashClassOf<THash_Tiger>();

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
// SHA-1 on every processor path agrees with OpenSSL on random messages of
// every length up to a few blocks and on runs of many blocks in one Absorb.
TEST(Sha1, EveryProcessorPathAgreesWithOpenSsl) {
  std::mt19937 random(1801);
  std::vector<std::string> messages;
  for (std::size_t size = 0; size <= 200; ++size) messages.push_back(RandomBytes(random, size));
  messages.push_back(RandomBytes(random, 64 * 97 + 13));
  for (const CpuFeatures path : SupportedCpuPaths()) {
    const ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (const std::string& message : messages) {
      ASSERT_EQ(DigestHex(*kSHA1, message), OpenSslHex("SHA1", message))
          << message.size() << " bytes";
    }
  }
}

// ---------------------------------------------------------------------------
// MD5 over several streams side by side gives each stream the digest of its
// own Absorb calls, on every processor path: more streams than lanes (so
// lanes are refilled as streams end), streams of different lengths ending at
// different times, empty streams, and pending partial blocks carried into and
// out of each call.
TEST(Md5, AbsorbEachGivesEveryStreamItsOwnDigestOnEveryProcessorPath) {
  std::mt19937 random(5150);
  constexpr std::size_t kStreams = 21;
  std::vector<std::string> first(kStreams), second(kStreams);
  for (std::size_t i = 0; i < kStreams; ++i) {
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 127, 640, 1000, 4096 + 17, 64 * 40};
    first[i] = RandomBytes(random, sizes[i % std::size(sizes)] + (i / 10) * 7);
    second[i] = RandomBytes(random, sizes[(i * 3) % std::size(sizes)]);
  }
  for (const CpuFeatures path : SupportedCpuPaths()) {
    const ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    std::vector<THash_MD5> hashes(kStreams);
    std::vector<THash_MD5*> pointers;
    for (THash_MD5& hash : hashes) {
      hash.Reset();
      pointers.push_back(&hash);
    }
    for (const auto* part : {&first, &second}) {
      std::vector<std::span<const std::uint8_t>> data;
      for (const std::string& piece : *part) data.push_back(Bytes(piece));
      THash_MD5::AbsorbEach(pointers, data);
    }
    for (std::size_t i = 0; i < kStreams; ++i) {
      hashes[i].Finish();
      EXPECT_EQ(ToHex(hashes[i].Digest()), OpenSslHex("MD5", first[i] + second[i]))
          << "stream " << i;
      EXPECT_EQ(hashes[i].ByteCount(), first[i].size() + second[i].size());
    }
  }
}

TEST(Md5, AbsorbEachRefusesMismatchedSpansAndAHashNamedTwice) {
  THash_MD5 a, b;
  a.Reset();
  b.Reset();
  const std::span<const std::uint8_t> abc = Bytes("abc");
  std::vector<THash_MD5*> two = {&a, &b};
  std::vector<std::span<const std::uint8_t>> one = {abc};
  EXPECT_THROW(THash_MD5::AbsorbEach(two, one), std::invalid_argument);
  std::vector<THash_MD5*> twice = {&a, &a};
  std::vector<std::span<const std::uint8_t>> both = {abc, abc};
  EXPECT_THROW(THash_MD5::AbsorbEach(twice, both), std::invalid_argument);
  EXPECT_EQ(a.ByteCount(), 0u);
}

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

// An object never Reset runs the passes it holds, none: a block then leaves
// the all-zero chaining words as they were (a ^ a, b - b, c + c).
TEST(Tiger, InputBeforeTheFirstResetRunsNoPass) {
  THash_Tiger tiger;
  tiger.Absorb(std::string(64 * 3, 'x'));
  EXPECT_EQ(ToHex({tiger.DigestBuffer(), 24}), std::string(48, '0'));
}

TEST(Tiger, MorePassesChangeTheDigest) {
  THash_Tiger tiger;
  tiger.SetPasses(4);
  tiger.Reset();
  tiger.Absorb("abc");
  tiger.Finish();
  EXPECT_NE(ToHex(tiger.Digest()), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");
}

// Passes beyond the third repeat the key schedule and use multiplier 9. The
// digests come from a separate implementation of the published algorithm;
// the 200-byte message puts three whole blocks into one Absorb.
TEST(Tiger, ExtraPassesGiveTheirKnownDigests) {
  std::string message(200, '\0');
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 + 3);
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {3, "d833a49feaf741945419f2bc5b55f19d60511f7bd6d10871"},
      {4, "15c960bc0f032cb941794e64b40f6dbb6622d678dbf1e45a"},
      {5, "1aa9591245f6da86cfdf3aac172071d62c2314cd74a21a44"},
      {32, "7ad6f6521dda331876260521443b14083bd8bbb04a40cfcd"},
  };
  for (const auto& [passes, digest] : cases) {
    THash_Tiger tiger;
    tiger.SetPasses(passes);
    tiger.Reset();
    tiger.Absorb(message);
    tiger.Finish();
    EXPECT_EQ(ToHex(tiger.Digest()), digest) << passes << " passes";
  }
}

// ---------------------------------------------------------------------------
// Input beyond 4 GiB: the length field is the full 64-bit bit count.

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
