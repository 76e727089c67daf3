/*
 * Checks THmac in four ways. Published tags from the "hmac" folder are checked on every supported
 * processor path, both through Compute in one call and through an object fed in random pieces.
 * Tags are compared with OpenSSL's HMAC for keys and messages around each class's block size.
 * Classes without a block size must be refused. Clone, Reset and Absorb after Finish must keep the
 * key for the next tag. Each record names its class, which is looked up in the hash registry.
 */
#include "vantrel/hash/hmac.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "hash_oracles.h"
#include "support/known_answers.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/sapphire.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

using testing::KnownAnswer;
using testing::RandomBytes;
using testing::ToHex;
using Bytes = std::vector<std::uint8_t>;

// Reinterprets the text's bytes as unsigned bytes without copying them, so the span is only valid
// while the text's storage lives.
std::span<const std::uint8_t> AsSpan(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The key of a record: "key" hex, repeated "key_repeat" times.
Bytes RecordKey(const KnownAnswer& record) {
  const Bytes once = record.Bytes("key");
  // Without "key_repeat" the key is one copy; for example, key "aa" with key_repeat 3 gives aa aa
  // aa.
  const std::size_t repeat =
      record.Has("key_repeat") ? std::stoul(record.fields.at("key_repeat")) : 1;
  Bytes key;
  for (std::size_t i = 0; i < repeat; ++i) key.insert(key.end(), once.begin(), once.end());
  return key;
}

// Reset comes first so the tag starts fresh under the object's key. Pieces are 0 to 149 bytes; a
// zero piece absorbs nothing and the loop simply draws again.
std::string TagInPieces(THmac& hmac, std::string_view message, std::mt19937& random) {
  hmac.Reset();
  while (!message.empty()) {
    const std::size_t piece = std::min<std::size_t>(random() % 150, message.size());
    hmac.Absorb(message.substr(0, piece));
    message.remove_prefix(piece);
  }
  hmac.Finish();
  return ToHex(hmac.Digest());
}

TEST(Hmac, PublishedTagsInOnePieceAndInRandomPiecesOnEveryProcessorPath) {
  const auto table = testing::LoadKnownAnswers(testing::KnownAnswerFolder("hmac"));
  ASSERT_FALSE(table.empty());
  std::mt19937 random(2104);
  // ScopedCpuFeatures forces the path until the end of this iteration, so every record is checked
  // on each path in turn.
  for (const CpuFeatures path : SupportedCpuPaths()) {
    ScopedCpuFeatures forced(path);
    SCOPED_TRACE(CpuFeatureNames(path));
    for (const auto& [class_name, records] : table) {
      const THashClass* cls = HashRegistry().FindAlgorithm(class_name);
      ASSERT_NE(cls, nullptr) << class_name;
      for (const KnownAnswer& record : records) {
        SCOPED_TRACE(record.origin);
        const std::string tag = ToHex(record.Bytes("tag"));
        const std::string message = record.Input();
        const Bytes key = RecordKey(record);
        // Tags are compared by prefix, so a record whose tag is shorter than the digest matches
        // the leading bytes of the full tag.
        EXPECT_EQ(ToHex(THmac::Compute(*cls, key, AsSpan(message))).substr(0, tag.size()), tag);
        THmac hmac(*cls, key);
        // One generator seeded with 2104 is shared across all records and paths, so each check
        // cuts the message differently but every run repeats the same cuts.
        EXPECT_EQ(TagInPieces(hmac, message, random).substr(0, tag.size()), tag);
      }
    }
  }
}

// OpenSSL's HMAC of message under key with the named digest.
std::string OpenSslHmacHex(const char* digest, std::string_view key, std::string_view message) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
      OSSL_PARAM_construct_end()};
  // For an empty key, kNoKey supplies a non-null pointer with length zero rather than passing the
  // empty view's data.
  static const unsigned char kNoKey = 0;
  unsigned char tag[EVP_MAX_MD_SIZE];
  // EVP_MAC_final writes the tag's length into size; the tag buffer holds EVP_MAX_MD_SIZE bytes,
  // the largest digest OpenSSL defines.
  std::size_t size = 0;
  EVP_MAC_init(context, key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data()),
               key.size(), params);
  EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  EVP_MAC_final(context, tag, &size, sizeof tag);
  EVP_MAC_CTX_free(context);
  EVP_MAC_free(mac);
  return ToHex(std::span<const std::uint8_t>(tag, size));
}

// Keys around the block size (padded, exactly a block, hashed first) and
// messages around it, for every class that OpenSSL computes alike.
TEST(Hmac, AgreesWithOpenSslForKeysAndMessagesAroundTheBlockSize) {
  std::mt19937 random(5869);
  for (const auto& [class_name, openssl_name] : testing::OpenSslNames()) {
    const THashClass* cls = HashRegistry().FindAlgorithm(class_name);
    ASSERT_NE(cls, nullptr) << class_name;
    // Classes that THmac does not accept are skipped, so only hashes with a block size are
    // compared.
    if (!THmac::Accepts(*cls)) continue;
    SCOPED_TRACE(class_name);
    const auto block = static_cast<std::size_t>(cls->BlockSize());
    // Short keys are padded to a block, a key of exactly a block is used as is, and longer ones
    // are hashed first. For a 64-byte block the sizes are 0, 1, 20, 63, 64, 65 and 131.
    for (const std::size_t key_size : {std::size_t{0}, std::size_t{1}, std::size_t{20}, block - 1,
                                       block, block + 1, 2 * block + 3}) {
      const std::string key = RandomBytes(random, key_size);
      for (const std::size_t message_size :
           {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, std::size_t{1000}}) {
        const std::string message = RandomBytes(random, message_size);
        EXPECT_EQ(ToHex(THmac::Compute(*cls, AsSpan(key), AsSpan(message))),
                  OpenSslHmacHex(openssl_name, key, message))
            << "key " << key_size << ", message " << message_size;
      }
    }
  }
}

TEST(Hmac, RefusesClassesWithoutABlockSizeNamingThem) {
  const THashClass* const no_block_size[] = {
      &HashClassOf<THash_CRC32>(), &HashClassOf<THash_XOR16>(), &HashClassOf<THash_Sapphire128>()};
  for (const THashClass* cls : no_block_size) {
    EXPECT_FALSE(THmac::Accepts(*cls));
    // The constructor must throw EProtection whose message names the class; if construction
    // succeeds, the test records a failure naming that class.
    try {
      THmac hmac(*cls, "key");
      ADD_FAILURE() << cls->ClassName() << " accepted";
    } catch (const EProtection& e) {
      EXPECT_NE(std::string(e.what()).find(cls->ClassName()), std::string::npos) << e.what();
    }
  }
}

TEST(Hmac, CloneGoesOnIndependentlyUnderTheSameKey) {
  const THashClass& cls = HashClassOf<THash_SHA256>();
  THmac original(cls, "key");
  original.Absorb("first part, ");
  // The clone carries the key and the absorbed "first part, ", and from here the two objects take
  // separate input.
  THmac clone = original.Clone();
  original.Absorb("then the original's end");
  clone.Absorb("then the clone's end");
  original.Finish();
  clone.Finish();
  EXPECT_EQ(ToHex(clone.Digest()),
            ToHex(THmac::Compute(cls, AsSpan("key"), AsSpan("first part, then the clone's end"))));
  EXPECT_EQ(
      ToHex(original.Digest()),
      ToHex(THmac::Compute(cls, AsSpan("key"), AsSpan("first part, then the original's end"))));

  // A clone of a finished object keeps the tag.
  const THmac finished = original.Clone();
  // Resetting the original after cloning must leave the finished copy's tag untouched.
  original.Reset();
  EXPECT_EQ(
      ToHex(finished.Digest()),
      ToHex(THmac::Compute(cls, AsSpan("key"), AsSpan("first part, then the original's end"))));
}

TEST(Hmac, ResetAndAbsorbAfterFinishStartANewTagUnderTheSameKey) {
  const THashClass& cls = HashClassOf<THash_SHA512>();
  const std::string expected = ToHex(THmac::Compute(cls, AsSpan("k"), AsSpan("message")));
  THmac hmac(cls, "k");
  // Before any Finish there is no tag yet.
  EXPECT_TRUE(hmac.Digest().empty());
  hmac.Absorb("other");
  // Reset discards "other" and keeps the key.
  hmac.Reset();
  hmac.Absorb("message");
  hmac.Finish();
  EXPECT_EQ(ToHex(hmac.Digest()), expected);
  // Absorbing after Finish, without Reset, starts a new tag under the same key, so the same
  // message gives the same tag.
  hmac.Absorb("message");
  hmac.Finish();
  EXPECT_EQ(ToHex(hmac.Digest()), expected);
}

}  // namespace
}  // namespace vantrel
