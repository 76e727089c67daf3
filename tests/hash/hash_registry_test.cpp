/*
 * Checks the hash registry against a fixed table of class names and entry texts: every registered
 * class must appear in table order with its text, though the registry may hold only part of the
 * table. Also checks lookup by several spellings of a name, the reverse name lookup, and the
 * default class with its digest size.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel {
namespace {

// The registry's fixed order: class name and entry text of every hash and
// checksum class. Classes enrol at their own position, so the registry
// always holds an ordered part of this table.
struct TableEntry {
  std::string_view class_name;
  std::string_view text;
};
// Each text is a display name, then '=', then the kind (Hash or Checksum); the lookup tests below
// use the part before '='.
constexpr TableEntry kHashTable[] = {
    {"THash_MD4", "Message Digest 4=Hash"},
    {"THash_MD5", "Message Digest 5=Hash"},
    {"THash_SHA", "Secure Hash Algorithm=Hash"},
    {"THash_SHA1", "Secure Hash Algorithm 1=Hash"},
    {"THash_RipeMD128", "Ripe Message Digest 128=Hash"},
    {"THash_RipeMD160", "Ripe Message Digest 160=Hash"},
    {"THash_RipeMD256", "Ripe Message Digest 256=Hash"},
    {"THash_RipeMD320", "Ripe Message Digest 320=Hash"},
    {"THash_Haval128", "Haval-128=Hash"},
    {"THash_Haval160", "Haval-160=Hash"},
    {"THash_Haval192", "Haval-192=Hash"},
    {"THash_Haval224", "Haval-224=Hash"},
    {"THash_Haval256", "Haval-256=Hash"},
    {"THash_Sapphire128", "Sapphire II-128=Hash"},
    {"THash_Sapphire160", "Sapphire II-160=Hash"},
    {"THash_Sapphire192", "Sapphire II-192=Hash"},
    {"THash_Sapphire224", "Sapphire II-224=Hash"},
    {"THash_Sapphire256", "Sapphire II-256=Hash"},
    {"THash_Sapphire288", "Sapphire II-288=Hash"},
    {"THash_Sapphire320", "Sapphire II-320=Hash"},
    {"THash_Snefru", "Snefru-256=Hash"},
    {"THash_Square", "Square=Hash"},
    {"THash_Tiger", "Tiger=Hash"},
    {"THash_XOR16", "XOR-16=Checksum"},
    {"THash_XOR32", "XOR-32=Checksum"},
    {"THash_CRC16_CCITT", "CRC-16 CCITT=Checksum"},
    {"Thash_CRC16_Standard", "CRC-16 Standard=Checksum"},
    {"THash_CRC32", "CRC-32=Checksum"},
    {"THash_SHA224", "SHA-224=Hash"},
    {"THash_SHA256", "SHA-256=Hash"},
    {"THash_SHA384", "SHA-384=Hash"},
    {"THash_SHA512", "SHA-512=Hash"},
    {"THash_SHA512_224", "SHA-512/224=Hash"},
    {"THash_SHA512_256", "SHA-512/256=Hash"},
};

TEST(HashRegistry, EntriesFollowTheFixedTable) {
  const THashRegistry& registry = HashRegistry();
  std::size_t next = 0;  // position in kHashTable to search from
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const std::string_view name = registry.ClassAt(i)->ClassName();
    while (next < std::size(kHashTable) && kHashTable[next].class_name != name) ++next;
    ASSERT_LT(next, std::size(kHashTable)) << name << " is out of order or not in the table";
    EXPECT_EQ(registry.Text(i), kHashTable[next].text);
    // Stepping past the match makes a second registration of the same class fail too.
    ++next;
  }
  // An empty registry passes the loop vacuously; this requires at least Tiger to be enrolled.
  EXPECT_GE(registry.IndexOf(&HashClassOf<THash_Tiger>()), 0);
}

TEST(HashRegistry, FindsClassesByShortAndDisplayNames) {
  const THashClass* md5 = &HashClassOf<THash_MD5>();
  // Short name, lowercase, full class name, class name without its leading T, and display name all
  // reach one class.
  for (const char* name : {"MD5", "md5", "THash_MD5", "Hash_MD5", "Message Digest 5"}) {
    EXPECT_EQ(HashRegistry().FindAlgorithm(name), md5) << name;
  }
  EXPECT_EQ(HashRegistry().FindAlgorithm("RipeMD160"), &HashClassOf<THash_RipeMD160>());
  EXPECT_EQ(HashRegistry().FindAlgorithm("Secure Hash Algorithm"), &HashClassOf<THash_SHA>());
  EXPECT_EQ(HashRegistry().AlgorithmName(&HashClassOf<THash_SHA1>()), "Secure Hash Algorithm 1");
  // An empty name matches no entry and gives null.
  EXPECT_EQ(HashRegistry().FindAlgorithm(""), nullptr);
}

TEST(HashRegistry, DefaultHashClassIsRipeMD256) {
  EXPECT_EQ(&DefaultHashClass(), &HashClassOf<THash_RipeMD256>());
  // 32 bytes is RipeMD-256's 256 bits.
  EXPECT_EQ(DefaultHashClass().DigestSize(), 32);
}

}  // namespace
}  // namespace vantrel
