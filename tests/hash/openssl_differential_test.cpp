// The classes that OpenSSL computes alike, against OpenSSL on every processor
// path: every message length from 0 to 1,100 bytes (across the block borders
// of 64-, 72- to 168- and 128-byte blocks), a message of a few MiB in one call
// and in random pieces, and clones taken midway through a message.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_oracles.h"
#include "support/known_answers.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::OpenSslNames;
using testing::RandomBytes;
using testing::ToHex;

// OpenSSL's digest of message, as long as the object's digest (an
// extendable-output class may have been given any length).
std::string OpenSslDigestHex(const char* name, std::string_view message, std::size_t length) {
  // If OpenSSL lacks the algorithm, the returned text can never match a hex digest, so the test
  // fails with a readable reason and does not crash.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) return "no " + std::string(name) + " in OpenSSL";
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // An extendable-output class may ask for more than EVP_MAX_MD_SIZE bytes, so the buffer takes
  // whichever is larger.
  std::vector<std::uint8_t> digest(std::max<std::size_t>(length, EVP_MAX_MD_SIZE));
  unsigned int size = 0;
  EVP_DigestInit_ex(context, md, nullptr);
  EVP_DigestUpdate(context, message.data(), message.size());
  // Extendable-output digests are squeezed to exactly the object's length; fixed digests report
  // their own size through size.
  if ((EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0) {
    EVP_DigestFinalXOF(context, digest.data(), length);
    size = static_cast<unsigned int>(length);
  } else {
    EVP_DigestFinal_ex(context, digest.data(), &size);
  }
  EVP_MD_CTX_free(context);
  EVP_MD_free(md);
  return ToHex(std::span<const std::uint8_t>(digest.data(), size));
}

// Finish does not reset, so a caller must not Absorb more into the same object and expect a fresh
// digest.
std::string FinishedHex(THash& hash) {
  hash.Finish();
  return ToHex(hash.Digest());
}

class OpenSslDifferential : public ::testing::TestWithParam<const THashClass*> {
 protected:
  const THashClass& Class() const { return *GetParam(); }
  // at() throws for a class without an OpenSSL name; only classes found in that table are
  // instantiated.
  const char* OpenSslName() const { return OpenSslNames().at(Class().ClassName()); }
  std::string Expected(std::string_view message) const {
    return OpenSslDigestHex(OpenSslName(), message, static_cast<std::size_t>(Class().DigestSize()));
  }
  std::string OneCall(std::string_view message) const {
    Owned<THash> hash = Class().Create();
    hash->Reset();
    hash->Absorb(message);
    return FinishedHex(*hash);
  }
  // A fixed seed makes failures reproducible, and each test gets a new fixture, so each one starts
  // from that seed.
  std::mt19937 random_{1100};
};

TEST_P(OpenSslDifferential, EveryLengthUpTo1100BytesOnEveryProcessorPath) {
  const std::string message = RandomBytes(random_, 1100);
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (std::size_t length = 0; length <= message.size(); ++length) {
      const std::string_view prefix = std::string_view(message).substr(0, length);
      // ASSERT stops at the first failing length, so one fault cannot produce a thousand failure
      // lines.
      ASSERT_EQ(OneCall(prefix), Expected(prefix)) << length << " bytes";
    }
  }
}

TEST_P(OpenSslDifferential, SeveralMiBInOneCallAndInRandomPiecesOnEveryProcessorPath) {
  // 3 MiB + 1001 = 3,146,729 bytes. This is not a whole number of 64-, 128- or 136-byte blocks, so
  // the final call leaves a partial block pending.
  const std::string message = RandomBytes(random_, (3 << 20) + 1001);
  // OpenSSL's result does not depend on the forced path, so it is computed once, outside the loop.
  const std::string expected = Expected(message);
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    EXPECT_EQ(OneCall(message), expected);

    Owned<THash> hash = Class().Create();
    hash->Reset();
    std::uniform_int_distribution<std::size_t> small(0, 300);
    std::uniform_int_distribution<std::size_t> large(0, 100000);
    for (std::size_t pos = 0; pos < message.size();) {
      // About one piece in three is drawn from 0 to 100,000 bytes and the rest from 0 to 300.
      // Zero-length pieces happen, and min clips the last piece to what remains.
      const std::size_t piece =
          std::min(random_() % 3 == 0 ? large(random_) : small(random_), message.size() - pos);
      hash->Absorb(std::string_view(message).substr(pos, piece));
      pos += piece;
    }
    EXPECT_EQ(FinishedHex(*hash), expected);
  }
}

TEST_P(OpenSslDifferential, ClonesTakenMidwayGoOnAsTheirOriginal) {
  const std::string message = RandomBytes(random_, 5000);
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (int round = 0; round < 20; ++round) {
      // cut is in [0, 4999] and end is in [cut, 4999]. For example, cut 4000 gives end from 4000
      // to 4999, so the clone may absorb nothing more.
      const std::size_t cut = random_() % message.size();
      const std::size_t end = cut + random_() % (message.size() - cut);
      Owned<THash> original = Class().Create();
      original->Reset();
      original->Absorb(std::string_view(message).substr(0, cut));
      Owned<THash> clone = original->Clone();
      original->Absorb(std::string_view(message).substr(cut));
      clone->Absorb(std::string_view(message).substr(cut, end - cut));
      // The clone must carry the original's state but not share it: each finishes a different
      // length and must match OpenSSL's digest for that length.
      EXPECT_EQ(FinishedHex(*clone), Expected(std::string_view(message).substr(0, end)))
          << "cut at " << cut << ", end " << end;
      EXPECT_EQ(FinishedHex(*original), Expected(message)) << "cut at " << cut;
    }
  }
}

// Keeps only registered classes that have an entry in the OpenSSL name table.
std::vector<const THashClass*> ClassesOpenSslComputes() {
  std::vector<const THashClass*> classes;
  for (const THashClass* cls : testing::ClassesOf(HashRegistry())) {
    if (OpenSslNames().contains(cls->ClassName())) classes.push_back(cls);
  }
  return classes;
}

INSTANTIATE_TEST_SUITE_P(Registered, OpenSslDifferential,
                         ::testing::ValuesIn(ClassesOpenSslComputes()),
                         [](const auto& info) { return ShortClassName(info.param); });

}  // namespace
}  // namespace vantrel
