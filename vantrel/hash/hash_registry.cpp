// The hash registry and its fixed table: every hash and checksum class in
// the order in which names are looked up and listed.
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/haval.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/sapphire.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/hash/snefru.h"
#include "vantrel/hash/square_hash.h"

namespace vantrel {

namespace {

// One row of the registry table; cls refers to the static class object from HashClassOf, so the
// reference stays valid after the table is gone.
struct HashEntry {
  const THashClass& cls;
  std::string_view name;
  std::string_view remark;
};

// Builds the registry by enrolling each table row in turn, so the position of a row in the table
// is its place in lookups and listings; new rows go at the end so the earlier rows keep their
// places.
THashRegistry MakeHashRegistry() {
  const HashEntry table[] = {
      {HashClassOf<THash_MD4>(), "Message Digest 4", "Hash"},
      {HashClassOf<THash_MD5>(), "Message Digest 5", "Hash"},
      {HashClassOf<THash_SHA>(), "Secure Hash Algorithm", "Hash"},
      {HashClassOf<THash_SHA1>(), "Secure Hash Algorithm 1", "Hash"},
      {HashClassOf<THash_RipeMD128>(), "Ripe Message Digest 128", "Hash"},
      {HashClassOf<THash_RipeMD160>(), "Ripe Message Digest 160", "Hash"},
      {HashClassOf<THash_RipeMD256>(), "Ripe Message Digest 256", "Hash"},
      {HashClassOf<THash_RipeMD320>(), "Ripe Message Digest 320", "Hash"},
      {HashClassOf<THash_Haval128>(), "Haval-128", "Hash"},
      {HashClassOf<THash_Haval160>(), "Haval-160", "Hash"},
      {HashClassOf<THash_Haval192>(), "Haval-192", "Hash"},
      {HashClassOf<THash_Haval224>(), "Haval-224", "Hash"},
      {HashClassOf<THash_Haval256>(), "Haval-256", "Hash"},
      {HashClassOf<THash_Sapphire128>(), "Sapphire II-128", "Hash"},
      {HashClassOf<THash_Sapphire160>(), "Sapphire II-160", "Hash"},
      {HashClassOf<THash_Sapphire192>(), "Sapphire II-192", "Hash"},
      {HashClassOf<THash_Sapphire224>(), "Sapphire II-224", "Hash"},
      {HashClassOf<THash_Sapphire256>(), "Sapphire II-256", "Hash"},
      {HashClassOf<THash_Sapphire288>(), "Sapphire II-288", "Hash"},
      {HashClassOf<THash_Sapphire320>(), "Sapphire II-320", "Hash"},
      {HashClassOf<THash_Snefru>(), "Snefru-256", "Hash"},
      {HashClassOf<THash_Square>(), "Square", "Hash"},
      {HashClassOf<THash_Tiger>(), "Tiger", "Hash"},
      {HashClassOf<THash_XOR16>(), "XOR-16", "Checksum"},
      {HashClassOf<THash_XOR32>(), "XOR-32", "Checksum"},
      {HashClassOf<THash_CRC16_CCITT>(), "CRC-16 CCITT", "Checksum"},
      {HashClassOf<Thash_CRC16_Standard>(), "CRC-16 Standard", "Checksum"},
      {HashClassOf<THash_CRC32>(), "CRC-32", "Checksum"},
      // The classes enrolled after the original ones, which keep their places.
      {HashClassOf<THash_SHA224>(), "SHA-224", "Hash"},
      {HashClassOf<THash_SHA256>(), "SHA-256", "Hash"},
      {HashClassOf<THash_SHA384>(), "SHA-384", "Hash"},
      {HashClassOf<THash_SHA512>(), "SHA-512", "Hash"},
      {HashClassOf<THash_SHA512_224>(), "SHA-512/224", "Hash"},
      {HashClassOf<THash_SHA512_256>(), "SHA-512/256", "Hash"},
  };
  THashRegistry registry;
  // The address passed is that of the class's static object from HashClassOf, which lives to the
  // end of the program, as the registry needs.
  for (const HashEntry& entry : table)
    registry.EnrollAlgorithm(&entry.cls, entry.name, entry.remark);
  return registry;
}

}  // namespace

THashRegistry& MutableHashRegistry() {
  // The function-local static is built from the table on the first call; its initialization runs
  // once even with concurrent first calls. Both accessors share this object, so classes enrolled
  // through it are listed by HashRegistry too.
  static THashRegistry registry = MakeHashRegistry();
  return registry;
}

// A read-only view of the same registry object, not a copy.
const THashRegistry& HashRegistry() { return MutableHashRegistry(); }

// Returns the class object directly, without a registry lookup, so it holds even if the registry
// has been changed through MutableHashRegistry.
const THashClass& DefaultHashClass() { return HashClassOf<THash_RipeMD256>(); }

}  // namespace vantrel
