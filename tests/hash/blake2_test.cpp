// BLAKE2b and BLAKE2s beyond the plain digest that known_answers_test.cpp
// checks: every digest length, keys, salts and personalisations, against the
// published self-test and Python's hashlib, on every processor path; how the
// parameters live on an object; what the class objects of the BLAKE classes
// report; and the errors of a wrong parameter.
#include "vantrel/hash/blake2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "external_tools.h"
#include "hash_support.h"
#include "vantrel/hash/blake3.h"
#include "vantrel/hash/mac.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::ToHex;
using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// One digest and what it is made of.
struct Blake2Case {
  std::int32_t digest_size;
  Bytes key;
  Bytes salt;
  Bytes personalization;
  Bytes message;
};

// The digest of a case by a new object of Hash, the message given in the
// pieces (the rest in one last piece).
template <class Hash>
std::string DigestHex(const Blake2Case& c, const std::vector<std::size_t>& pieces = {}) {
  Hash hash;
  hash.SetDigestSize(c.digest_size);
  hash.SetKey(c.key);
  hash.SetSalt(c.salt);
  hash.SetPersonalization(c.personalization);
  hash.Reset();
  std::span<const std::uint8_t> rest(c.message);
  for (const std::size_t piece : pieces) {
    const std::size_t n = std::min(piece, rest.size());
    hash.Absorb(rest.first(n));
    rest = rest.subspan(n);
  }
  hash.Absorb(rest);
  hash.Finish();
  return ToHex(hash.Digest());
}

// The published self-test: for every digest length and message length of
// the table, the digest of a generated message and the keyed digest under a
// generated key, all absorbed by one 32-byte digest whose value is known.
struct SelfTest {
  std::function<std::string(const Blake2Case&)> digest;
  std::vector<std::int32_t> digest_sizes;
  std::vector<std::size_t> message_sizes;
  std::string grand_digest;
};

// The generator of the self-test's messages and keys.
Bytes SelfTestSequence(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t a = 0xDEAD4BAD * seed;
  std::uint32_t b = 1;
  for (std::uint8_t& byte : out) {
    const std::uint32_t t = a + b;
    a = b;
    b = t;
    byte = static_cast<std::uint8_t>(t >> 24);
  }
  return out;
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

TEST(Blake2, PublishedSelfTestOnEveryProcessorPath) {
  const SelfTest tests[] = {
      {[](const Blake2Case& c) { return DigestHex<THash_BLAKE2b>(c); },
       {20, 32, 48, 64},
       {0, 3, 128, 129, 255, 1024},
       "c23a7800d98123bd10f506c61e29da5603d763b8bbad2e737f5e765a7bccd475"},
      {[](const Blake2Case& c) { return DigestHex<THash_BLAKE2s>(c); },
       {16, 20, 28, 32},
       {0, 3, 64, 65, 255, 1024},
       "6a411f08ce25adcdfb02aba641451cec53c598b24f4fc787fbdc88797f4c1dfe"},
  };
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (const SelfTest& test : tests) {
      Bytes all;
      for (const std::int32_t size : test.digest_sizes) {
        for (const std::size_t length : test.message_sizes) {
          const Bytes message = SelfTestSequence(length, static_cast<std::uint32_t>(length));
          const Bytes key =
              SelfTestSequence(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size));
          for (const Bytes& k : {Bytes{}, key}) {
            const Bytes digest = FromHex(test.digest({size, k, {}, {}, message}));
            all.insert(all.end(), digest.begin(), digest.end());
          }
        }
      }
      EXPECT_EQ(test.digest({32, {}, {}, {}, all}), test.grand_digest);
    }
  }
}

// Random cases of every digest length, with keys, salts and
// personalisations of every length the class takes (none included), and
// messages at the block borders where the final block is found.
std::vector<Blake2Case> RandomCases(std::int32_t max_digest, std::size_t block, unsigned seed) {
  std::mt19937 random(seed);
  auto bytes = [&](std::size_t n) { return AsBytes(testing::RandomBytes(random, n)); };
  const std::size_t field = static_cast<std::size_t>(max_digest) / 4;
  std::vector<Blake2Case> cases;
  for (std::int32_t size = 1; size <= max_digest; ++size) {
    const std::size_t key_size = random() % 3 == 0 ? 0 : 1 + random() % max_digest;
    // Mostly one byte short of, at or one byte past a block border.
    const std::size_t border = (1 + random() % 4) * block;
    const std::size_t message_size =
        random() % 5 == 0 ? random() % 2000 : border - 1 + random() % 3;
    cases.push_back({size, bytes(key_size), bytes(random() % (field + 1)),
                     bytes(random() % (field + 1)), bytes(message_size)});
  }
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1,
                                   2 * block, 2 * block + 1, 5 * block}) {
    cases.push_back({max_digest, {}, {}, {}, bytes(length)});
    cases.push_back({max_digest, bytes(static_cast<std::size_t>(max_digest)), bytes(field),
                     bytes(field), bytes(length)});
  }
  return cases;
}

// Python's hashlib's digests of the cases, from one run of /usr/bin/python3
// that reads them from a file.
std::vector<std::string> HashlibDigests(std::string_view function,
                                        const std::vector<Blake2Case>& cases) {
  testing::TemporaryFolder folder;
  std::ostringstream lines;
  for (const Blake2Case& c : cases) {
    lines << c.digest_size << ' ' << ToHex(c.key) << "- " << ToHex(c.salt) << "- "
          << ToHex(c.personalization) << "- " << ToHex(c.message) << "-\n";
  }
  const auto file = folder.Write("cases.txt", lines.str());
  const std::string script =
      "import hashlib, sys\n"
      "for line in open(sys.argv[2]):\n"
      "    size, key, salt, person, message = line.split()\n"
      "    b = lambda h: bytes.fromhex(h[:-1])\n"
      "    h = getattr(hashlib, sys.argv[1])(b(message), digest_size=int(size), key=b(key),\n"
      "                                      salt=b(salt), person=b(person))\n"
      "    print(h.hexdigest())\n";
  const auto script_file = folder.Write("digests.py", script);
  std::istringstream output(testing::CommandOutput("/usr/bin/python3 " + script_file.string() +
                                                   " " + std::string(function) + " " +
                                                   file.string()));
  std::vector<std::string> digests;
  for (std::string line; std::getline(output, line);) digests.push_back(line);
  return digests;
}

template <class Hash>
void ExpectHashlibAgrees(std::string_view function, unsigned seed) {
  const std::vector<Blake2Case> cases =
      RandomCases(Hash::kMaxDigestSize, static_cast<std::size_t>(Hash::kBlockSize), seed);
  const std::vector<std::string> expected = HashlibDigests(function, cases);
  ASSERT_EQ(expected.size(), cases.size());
  std::mt19937 random(seed);
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Blake2Case& c = cases[i];
      SCOPED_TRACE(::testing::Message()
                   << "digest " << c.digest_size << ", key " << c.key.size() << ", salt "
                   << c.salt.size() << ", personalization " << c.personalization.size()
                   << ", message " << c.message.size());
      EXPECT_EQ(DigestHex<Hash>(c), expected[i]);
      std::vector<std::size_t> pieces;
      for (std::size_t sum = 0; sum < c.message.size(); sum += pieces.back()) {
        pieces.push_back(random() % (2 * Hash::kBlockSize + 2));
      }
      EXPECT_EQ(DigestHex<Hash>(c, pieces), expected[i]) << "in random pieces";
    }
  }
}

TEST(Blake2, AgreesWithHashlibOnEveryLengthKeySaltAndPersonalization) {
  if (!testing::ProgramExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  ExpectHashlibAgrees<THash_BLAKE2b>("blake2b", 1);
  ExpectHashlibAgrees<THash_BLAKE2s>("blake2s", 2);
}

// The parameters belong to the object: they wait for the next Reset, stay
// for every later one, and go with a clone.
// Digests as a node of a tree (every field of the parameter block set, and
// the last-node flag on the final block), on every processor path; the
// answers are hashlib's for the same parameters.
TEST(Blake2, TreeNodeDigestsOnEveryProcessorPath) {
  const TBlake2TreeNode node{.fanout = 2,
                             .depth = 3,
                             .leaf_size = 256,
                             .node_offset = 512,
                             .node_depth = 1,
                             .inner_size = 7,
                             .last_node = true};
  struct Case {
    std::size_t length;
    std::string blake2b;
    std::string blake2s;
  };
  const Case cases[] = {
      {0, "ba1f146c71ca808bebd2", "362eb5eb5699d2f15d2d"},
      {1, "bb27cd6a09d133468390", "5c4ce62f79fec8248173"},
      {64, "", "2b1a5da55b4b988559b7"},
      {65, "", "ab34b19bce19de41ead7"},
      {128, "bc8bccf22b059b9155da", ""},
      {129, "6f33d2d0c51d4fd874ec", ""},
      {1000, "58ff21e14e105671001f", "1d8034884d669ba292de"},
  };
  auto digest = [&node](TBlake2Hash& hash, const Bytes& message) {
    hash.SetDigestSize(10);
    hash.SetKey(AsBytes("key"));
    hash.SetSalt(AsBytes("salt"));
    hash.SetPersonalization(AsBytes("person"));
    hash.SetTreeNode(node);
    hash.Reset();
    hash.Absorb(message);
    hash.Finish();
    return ToHex(hash.Digest());
  };
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (const Case& c : cases) {
      Bytes message(c.length);
      for (std::size_t i = 0; i < c.length; ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
      THash_BLAKE2b b;
      THash_BLAKE2s s;
      if (!c.blake2b.empty()) {
        EXPECT_EQ(digest(b, message), c.blake2b) << c.length;
      }
      if (!c.blake2s.empty()) {
        EXPECT_EQ(digest(s, message), c.blake2s) << c.length;
      }
    }
  }
  // A node offset beyond BLAKE2s's 48 bits, and a depth of 0, are refused.
  THash_BLAKE2s s;
  EXPECT_THROW(s.SetTreeNode({.node_offset = std::uint64_t{1} << 48}), EProtection);
  EXPECT_THROW(s.SetTreeNode({.depth = 0}), EProtection);
  THash_BLAKE2b b;
  EXPECT_NO_THROW(b.SetTreeNode({.node_offset = ~std::uint64_t{0}}));
}

TEST(Blake2, ParametersTakeEffectAtResetAndSurviveResetAndClone) {
  const Blake2Case keyed = {20, AsBytes("key"), AsBytes("salt"), AsBytes("me"), AsBytes("abc")};
  const std::string expected = DigestHex<THash_BLAKE2b>(keyed);
  const std::string plain = DigestHex<THash_BLAKE2b>({64, {}, {}, {}, AsBytes("abc")});

  THash_BLAKE2b hash;
  hash.Reset();
  hash.SetDigestSize(20);
  hash.SetKey(keyed.key);
  hash.SetSalt(keyed.salt);
  hash.SetPersonalization(keyed.personalization);
  EXPECT_EQ(hash.DigestSize(), 64) << "the length waits for Reset";
  hash.Absorb("abc");
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), plain) << "the digest begun before them";

  for (int round = 0; round < 2; ++round) {
    hash.Reset();
    EXPECT_EQ(hash.DigestSize(), 20);
    hash.Absorb("ab");
    Owned<THash> clone = hash.Clone();
    clone->Absorb("c");
    clone->Finish();
    EXPECT_EQ(ToHex(clone->Digest()), expected) << "clone, round " << round;
    hash.Absorb("c");
    hash.Finish();
    EXPECT_EQ(ToHex(hash.Digest()), expected) << "round " << round;
  }

  hash.SetKey({});
  hash.SetSalt({});
  hash.SetPersonalization({});
  hash.SetDigestSize(64);
  hash.Reset();
  hash.Absorb("abc");
  hash.Finish();
  EXPECT_EQ(ToHex(hash.Digest()), plain) << "parameters cleared";
}

// A key, salt or personalisation that is too long, and a digest length out
// of range, raise EProtection naming the class and what is wrong, and leave
// the object as it was.
TEST(Blake2, WrongParametersRaiseAClearError) {
  struct Wrong {
    std::function<void(TBlake2Hash&)> set;
    std::string_view message;
  };
  const Bytes long_b(65, 1), long_s(33, 1), field_b(17, 1), field_s(9, 1);
  THash_BLAKE2b b;
  THash_BLAKE2s s;
  const std::pair<TBlake2Hash*, std::vector<Wrong>> table[] = {
      {&b,
       {{[&](TBlake2Hash& h) { h.SetKey(long_b); },
         "THash_BLAKE2b takes a key of at most 64 bytes, not 65"},
        {[&](TBlake2Hash& h) { h.SetSalt(field_b); },
         "THash_BLAKE2b takes a salt of at most 16 bytes, not 17"},
        {[&](TBlake2Hash& h) { h.SetPersonalization(field_b); },
         "THash_BLAKE2b takes a personalization of at most 16 bytes, not 17"},
        {[](TBlake2Hash& h) { h.SetDigestSize(0); }, "THash_BLAKE2b has no digest of 0 bytes"},
        {[](TBlake2Hash& h) { h.SetDigestSize(65); }, "THash_BLAKE2b has no digest of 65 bytes"}}},
      {&s,
       {{[&](TBlake2Hash& h) { h.SetKey(long_s); },
         "THash_BLAKE2s takes a key of at most 32 bytes, not 33"},
        {[&](TBlake2Hash& h) { h.SetSalt(field_s); },
         "THash_BLAKE2s takes a salt of at most 8 bytes, not 9"},
        {[&](TBlake2Hash& h) { h.SetPersonalization(field_s); },
         "THash_BLAKE2s takes a personalization of at most 8 bytes, not 9"},
        {[](TBlake2Hash& h) { h.SetDigestSize(33); }, "THash_BLAKE2s has no digest of 33 bytes"}}},
  };
  for (const auto& [hash, wrongs] : table) {
    const std::string before = hash->ClassType().DigestOfString("abc", nullptr, sfHexLower);
    for (const Wrong& wrong : wrongs) {
      try {
        wrong.set(*hash);
        ADD_FAILURE() << "no error: " << wrong.message;
      } catch (const EProtection& e) {
        EXPECT_EQ(std::string_view(e.what()), wrong.message);
      }
    }
    hash->Reset();
    hash->Absorb("abc");
    hash->Finish();
    EXPECT_EQ(ToHex(hash->Digest()), before);
  }
}

// What the class objects tell of the BLAKE classes, and the length of a new
// object's digest.
TEST(BlakeClasses, ReportTheirLengthRangesAndBlockSizes) {
  struct Expected {
    const THashClass& cls;
    std::int32_t digest, min, max, block;
    bool extendable;
  };
  const Expected table[] = {
      {HashClassOf<THash_BLAKE2b>(), 64, 1, 64, 128, false},
      {HashClassOf<THash_BLAKE2s>(), 32, 1, 32, 64, false},
      {HashClassOf<THash_BLAKE3>(), 32, 1, 0x7FFFFFFF, 64, true},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.cls.ClassName());
    EXPECT_EQ(e.cls.DigestSize(), e.digest);
    EXPECT_EQ(e.cls.MinDigestSize(), e.min);
    EXPECT_EQ(e.cls.MaxDigestSize(), e.max);
    EXPECT_EQ(e.cls.BlockSize(), e.block);
    EXPECT_EQ(e.cls.ExtendableOutput(), e.extendable);
    EXPECT_EQ(e.cls.Create()->DigestSize(), e.digest);
    EXPECT_EQ(HashRegistry().FindAlgorithm(ShortClassName(&e.cls)), &e.cls);
  }
}

TEST(Blake2, MacSuccessorKeysTheChainingValue) {
  testing::ExpectPasswordKeysTheChainingValue(HashClassOf<THash_BLAKE2b>());
  testing::ExpectPasswordKeysTheChainingValue(HashClassOf<THash_BLAKE2s>());
}

}  // namespace
}  // namespace vantrel
