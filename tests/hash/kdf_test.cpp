/*
 * Tests HKDF and PBKDF2 against published vectors from the "kdf" folder. HKDF is checked step by
 * step (extract, then expand) and in one call. Both functions are compared with OpenSSL across
 * output lengths and hashes. Refusals are checked too: output beyond 255 digest lengths, a wrong
 * pseudorandom key length, hashes HMAC refuses, and zero iterations. The vector table is loaded
 * once and shared by every test.
 */
#include "vantrel/hash/kdf.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <random>
#include <string>
#include <vector>

#include "hash_oracles.h"
#include "support/known_answers.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/sha2.h"

namespace vantrel {
namespace {

using testing::KnownAnswer;
using testing::ToHex;
using Bytes = std::vector<std::uint8_t>;

const std::vector<KnownAnswer>& Records(std::string_view section) {
  // Loaded on the first call; a section name that is absent makes at throw std::out_of_range.
  static const testing::KnownAnswerTable table =
      testing::LoadKnownAnswers(testing::KnownAnswerFolder("kdf"));
  return table.at(std::string(section));
}

const THashClass& RecordHash(const KnownAnswer& record) {
  const THashClass* cls = HashRegistry().FindAlgorithm(record.fields.at("hash"));
  // Throwing with the record's origin makes a bad hash name point at the record that holds it.
  if (cls == nullptr) throw std::runtime_error(record.origin + ": unknown hash");
  return *cls;
}

TEST(Hkdf, PublishedKeysStepByStepAndInOneCall) {
  for (const KnownAnswer& record : Records("HKDF")) {
    SCOPED_TRACE(record.origin);
    const THashClass& cls = RecordHash(record);
    const Bytes ikm = record.Bytes("ikm");
    const Bytes salt = record.Bytes("salt");
    const Bytes info = record.Bytes("info");
    const Bytes okm = record.Bytes("okm");
    // The output buffer is exactly one digest long, as HkdfExtract requires; a 31-byte buffer for
    // SHA-256 is refused below.
    Bytes prk(static_cast<std::size_t>(cls.DigestSize()));
    HkdfExtract(cls, ikm, salt, prk);
    EXPECT_EQ(ToHex(prk), ToHex(record.Bytes("prk")));
    Bytes expanded(okm.size());
    HkdfExpand(cls, prk, info, expanded);
    EXPECT_EQ(ToHex(expanded), ToHex(okm));
    Bytes whole(okm.size());
    Hkdf(cls, ikm, salt, info, whole);
    EXPECT_EQ(ToHex(whole), ToHex(okm));
  }
}

TEST(Hkdf, RefusesMoreThan255DigestLengthsAndAPseudorandomKeyOfTheWrongLength) {
  const THashClass& cls = HashClassOf<THash_SHA256>();
  const Bytes prk(32, 7);
  // 255 × 32 = 8160 bytes is the longest SHA-256 output accepted; one byte more must throw.
  Bytes most(255 * 32);
  EXPECT_NO_THROW(HkdfExpand(cls, prk, {}, most));
  Bytes too_long(255 * 32 + 1, 0xEE);
  EXPECT_THROW(HkdfExpand(cls, prk, {}, too_long), EProtection);
  EXPECT_THROW(Hkdf(cls, prk, {}, {}, too_long), EProtection);
  // The 0xEE fill is still intact, so the refusal happens before any output byte is written.
  EXPECT_EQ(too_long, Bytes(too_long.size(), 0xEE));  // nothing written

  Bytes short_prk(31);
  // The output buffer is one byte short of SHA-256's 32-byte digest.
  EXPECT_THROW(HkdfExtract(cls, prk, {}, short_prk), EProtection);
  Bytes okm(16);
  // CRC32 has no block size for HMAC, so Hkdf refuses it.
  EXPECT_THROW(Hkdf(HashClassOf<THash_CRC32>(), prk, {}, {}, okm), EProtection);
}

// OpenSSL's HKDF, for lengths and hashes beyond the published cases.
Bytes OpenSslHkdf(const char* digest, const Bytes& ikm, const Bytes& salt, const Bytes& info,
                  std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
  const auto octets = [](const char* name, const Bytes& bytes) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(bytes.data()),
                                             bytes.size());
  };
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
      octets(OSSL_KDF_PARAM_KEY, ikm), octets(OSSL_KDF_PARAM_SALT, salt),
      octets(OSSL_KDF_PARAM_INFO, info), OSSL_PARAM_construct_end()};
  Bytes okm(length);
  // A failed derive returns an empty vector, which then shows up as a mismatch against the tested
  // output.
  if (EVP_KDF_derive(context, okm.data(), okm.size(), params) != 1) okm.clear();
  EVP_KDF_CTX_free(context);
  EVP_KDF_free(kdf);
  return okm;
}

TEST(Hkdf, AgreesWithOpenSslAcrossLengthsAndHashes) {
  std::mt19937 random(255);
  const auto bytes = [&](std::size_t size) {
    Bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    return b;
  };
  for (const char* name : {"THash_SHA256", "THash_SHA384", "THash_SHA512", "THash_SHA1"}) {
    const THashClass& cls = *HashRegistry().FindAlgorithm(name);
    const auto n = static_cast<std::size_t>(cls.DigestSize());
    // For SHA-256 (n = 32) the lengths are 1, 31, 32, 33, 101 and 8160, around one block of output
    // and at the maximum.
    for (const std::size_t length : {std::size_t{1}, n - 1, n, n + 1, 3 * n + 5, 255 * n}) {
      // ikm has 1 to 100 bytes, while salt and info may be empty (0 to 199 and 0 to 49 bytes).
      const Bytes ikm = bytes(random() % 100 + 1), salt = bytes(random() % 200),
                  info = bytes(random() % 50);
      Bytes okm(length);
      Hkdf(cls, ikm, salt, info, okm);
      EXPECT_EQ(ToHex(okm),
                ToHex(OpenSslHkdf(testing::OpenSslNames().at(name), ikm, salt, info, length)))
          << name << ", " << length << " bytes";
    }
  }
}

TEST(Pbkdf2, PublishedKeys) {
  for (const KnownAnswer& record : Records("PBKDF2")) {
    SCOPED_TRACE(record.origin);
    const Bytes expected = record.Bytes("key");
    Bytes key(expected.size());
    Pbkdf2(RecordHash(record), record.Bytes("password"), record.Bytes("salt"),
           std::stoull(record.fields.at("iterations")), key);
    EXPECT_EQ(ToHex(key), ToHex(expected));
  }
}

TEST(Pbkdf2, AgreesWithOpenSslAcrossLengthsAndHashes) {
  const Bytes password = {'p', 'a', 's', 's'}, salt = {'N', 'a', 'C', 'l', 0, 1};
  for (const char* name : {"THash_SHA256", "THash_SHA512", "THash_SHA224", "THash_MD5"}) {
    const THashClass& cls = *HashRegistry().FindAlgorithm(name);
    const EVP_MD* md = EVP_get_digestbyname(testing::OpenSslNames().at(name));
    ASSERT_NE(md, nullptr) << name;
    const auto n = static_cast<std::size_t>(cls.DigestSize());
    // For SHA-256 the lengths are 1, 32, 33 and 67, which need one, one, two and three output
    // blocks.
    for (const std::size_t length : {std::size_t{1}, n, n + 1, 2 * n + 3}) {
      Bytes key(length), expected(length);
      Pbkdf2(cls, password, salt, 3, key);
      // Both sides use 3 iterations and the same password, salt and hash, taken by the OpenSSL
      // name of the class.
      PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                        static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), 3, md, static_cast<int>(length),
                        expected.data());
      EXPECT_EQ(ToHex(key), ToHex(expected)) << name << ", " << length << " bytes";
    }
  }
}

TEST(Pbkdf2, RefusesZeroIterationsAndClassesHmacRefuses) {
  const Bytes password = {'p'};
  Bytes key(16);
  // Zero iterations must be refused even for an accepted hash.
  EXPECT_THROW(Pbkdf2(HashClassOf<THash_SHA256>(), password, {}, 0, key), EProtection);
  EXPECT_THROW(Pbkdf2(HashClassOf<THash_CRC32>(), password, {}, 1, key), EProtection);
  Bytes none;
  // An empty output with one iteration must not throw.
  EXPECT_NO_THROW(Pbkdf2(HashClassOf<THash_SHA256>(), password, {}, 1, none));
}

}  // namespace
}  // namespace vantrel
