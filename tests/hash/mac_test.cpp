/*
 * Tests TMAC, a protection object that is handed to a hash as its successor and keys it with a
 * password. For the MD4 family, Reset leaves in the digest buffer the class's starting values
 * XORed with that same class's digest of the password. For the checksums the start value is keyed
 * the same way, and for Sapphire it is the output mask. An empty password leaves every digest
 * plain. A successor of the MAC scrambles the final digest. One MAC can key any number of live
 * hashes of different classes, and it wipes its stored password before the password's memory is
 * released.
 */
#include "vantrel/hash/mac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "support/recorder.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/sapphire.h"

namespace vantrel {
namespace {

using testing::AsBytes;

const THashClass& MD5 = HashClassOf<THash_MD5>();
const THashClass& SHA1 = HashClassOf<THash_SHA1>();

// XORs a byte by byte with b and keeps a's length, so b must be at least as long as a; here both
// are one digest long.
std::string Xor(std::string a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

TEST(MAC, EmptyPasswordWithoutSuccessorGivesThePlainDigest) {
  auto mac = MakeRef<TMAC>("");
  EXPECT_EQ(MD5.DigestOfString("abc", mac.get(), sfHexLower), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MAC, PasswordKeysTheStartingValues) {
  auto mac = MakeRef<TMAC>("secret");
  auto hash = MakeOwned<THash_MD5>(mac.get());
  hash->Reset();
  // The MD5 starting words, each stored little-endian, as the digest buffer holds them after a
  // plain Reset.
  const std::string md5_start("\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10",
                              16);
  const std::string keyed(reinterpret_cast<const char*>(hash->DigestBuffer()), 16);
  // sfCopy returns the raw digest bytes, so this is the starting buffer XORed with MD5 of
  // "secret".
  EXPECT_EQ(keyed, Xor(md5_start, MD5.DigestOfString("secret", nullptr, sfCopy)));
}

// The same MAC object gives the same digest on a second use, so keying consumes no state; another
// password gives another digest.
TEST(MAC, KeyedDigestDiffersAndIsReproducible) {
  auto mac = MakeRef<TMAC>("secret");
  const std::string first = MD5.DigestOfString("abc", mac.get(), sfHexLower);
  EXPECT_NE(first, MD5.DigestOfString("abc", nullptr, sfHexLower));
  EXPECT_EQ(first, MD5.DigestOfString("abc", mac.get(), sfHexLower));
  auto other = MakeRef<TMAC>("other");
  EXPECT_NE(first, MD5.DigestOfString("abc", other.get(), sfHexLower));
}

// The MAC keys a SHA-1 hash with the SHA-1 digest of the password, 20 bytes, so the key follows
// the class of the hash it serves.
TEST(MAC, OneMacServesHashesOfDifferentClasses) {
  auto mac = MakeRef<TMAC>("secret");
  auto sha = MakeOwned<THash_SHA1>(mac.get());
  sha->Reset();
  auto plain = MakeOwned<THash_SHA1>();
  plain->Reset();
  const std::string start(reinterpret_cast<const char*>(plain->DigestBuffer()), 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sha->DigestBuffer()), 20),
            Xor(start, SHA1.DigestOfString("secret", nullptr, sfCopy)));
  EXPECT_NE(SHA1.DigestOfString("abc", mac.get(), sfHexLower),
            SHA1.DigestOfString("abc", nullptr, sfHexLower));
}

TEST(MAC, SuccessorScramblesPasswordDigestAndFinalDigest) {
  auto scrambler = MakeRef<THash_SHA1>();
  auto mac = MakeRef<TMAC>("", scrambler.get());
  // Empty password: only the final digest passes through the successor.
  std::string expected = MD5.DigestOfString("abc", nullptr, sfCopy);
  // A fresh SHA-1 object scrambles the plain MD5 bytes in place; the keyed digest must equal this
  // result.
  MakeOwned<THash_SHA1>()->ProcessMemory(AsBytes(expected), actScramble);
  EXPECT_EQ(MD5.DigestOfString("abc", mac.get(), sfCopy), expected);
}

// The recorder raises each byte by one, so "bcd" shows that the bytes reached the successor and
// the MAC did not change them.
TEST(MAC, DrivenDirectlyItPassesEverythingToItsSuccessor) {
  auto recorder = MakeRef<testing::Recorder>();
  auto mac = MakeOwned<TMAC>("pw", recorder.get());
  std::string data = "abc";
  mac->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(data, "bcd");
  EXPECT_EQ(mac->Password(), "pw");
}

// Classes outside the MD4 family whose keying goes through a start value or an output mask.
const THashClass* const kKeyedClasses[] = {
    &HashClassOf<THash_XOR16>(),       &HashClassOf<THash_XOR32>(),
    &HashClassOf<THash_CRC16_CCITT>(), &HashClassOf<Thash_CRC16_Standard>(),
    &HashClassOf<THash_CRC32>(),       &HashClassOf<THash_Sapphire128>(),
    &HashClassOf<THash_Sapphire224>(), &HashClassOf<THash_Sapphire320>(),
};

// Reads the digest buffer right after Reset, DigestSize bytes, with the successor in place; the
// hash object is destroyed on return.
std::string ResetBuffer(const THashClass& cls, TProtection* successor) {
  Owned<THash> hash = cls.Create(successor);
  hash->Reset();
  return {reinterpret_cast<const char*>(hash->DigestBuffer()),
          static_cast<std::size_t>(cls.DigestSize())};
}

TEST(MAC, KeysTheChecksumStartValueAndTheSapphireOutputMask) {
  auto mac = MakeRef<TMAC>("secret");
  for (const THashClass* cls : kKeyedClasses) {
    SCOPED_TRACE(cls->ClassName());
    const std::string password_digest = cls->DigestOfString("secret", nullptr, sfCopy);
    // Keyed reset buffer = plain reset buffer XOR this class's own digest of the password.
    EXPECT_EQ(ResetBuffer(*cls, mac.get()), Xor(ResetBuffer(*cls, nullptr), password_digest));
    const std::string keyed = cls->DigestOfString("abc", mac.get(), sfCopy);
    EXPECT_NE(keyed, cls->DigestOfString("abc", nullptr, sfCopy));
    EXPECT_EQ(keyed, cls->DigestOfString("abc", mac.get(), sfCopy));
  }
}

TEST(MAC, EmptyPasswordLeavesEveryFamilyPlain) {
  auto mac = MakeRef<TMAC>("");
  for (const THashClass* cls : kKeyedClasses) {
    EXPECT_EQ(cls->DigestOfString("abc", mac.get(), sfCopy),
              cls->DigestOfString("abc", nullptr, sfCopy))
        << cls->ClassName();
  }
}

TEST(MAC, KeyedSequentialChecksumIsTheChecksumOfPasswordAndMessage) {
  // CRC-32, CRC-16/ARC and XOR-16 run byte by byte from their start value, and
  // the password digest keyed into that value is exactly the state after the
  // password, so the keyed sum of a message is the sum of password + message.
  auto mac = MakeRef<TMAC>("pass phrase");
  for (const THashClass* cls : {&HashClassOf<THash_CRC32>(), &HashClassOf<Thash_CRC16_Standard>(),
                                &HashClassOf<THash_XOR16>()}) {
    // sfHex only formats the output and is the same on both sides.
    EXPECT_EQ(cls->DigestOfString("The message", mac.get(), sfHex),
              cls->DigestOfString("pass phraseThe message", nullptr, sfHex))
        << cls->ClassName();
  }
}

TEST(MAC, SapphireMaskStaysOverEveryFinish) {
  auto mac = MakeRef<TMAC>("secret");
  // The mask is Sapphire-256's own digest of the password.
  const std::string mask =
      HashClassOf<THash_Sapphire256>().DigestOfString("secret", nullptr, sfCopy);
  auto keyed = MakeOwned<THash_Sapphire256>(mac.get());
  auto plain = MakeOwned<THash_Sapphire256>();
  for (THash* hash : {static_cast<THash*>(keyed.get()), static_cast<THash*>(plain.get())}) {
    hash->Reset();
    hash->Absorb(std::string_view("abc"));
  }
  // Finish runs twice without a Reset. If the mask were folded into the state, or applied only on
  // the first Finish, the second round would stop matching plain XOR mask.
  for (int finish = 0; finish < 2; ++finish) {
    keyed->Finish();
    plain->Finish();
    const std::string plain_digest(reinterpret_cast<const char*>(plain->DigestBuffer()), 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(keyed->DigestBuffer()), 32),
              Xor(plain_digest, mask))
        << "finish " << finish;
  }
}

TEST(MAC, OneMacServesLiveObjectsOfSeveralClasses) {
  auto mac = MakeRef<TMAC>("shared");
  // MD5, a checksum and two others share one MAC. Each step runs across all the objects before the
  // next step begins, so keying one object must not disturb the others between their Reset and
  // Finish.
  const THashClass* classes[] = {&MD5, &HashClassOf<THash_CRC32>(),
                                 &HashClassOf<THash_Sapphire160>(), &HashClassOf<THash_XOR32>()};
  std::vector<Owned<THash>> hashes;
  for (const THashClass* cls : classes) hashes.push_back(cls->Create(mac.get()));
  for (auto& hash : hashes) hash->Reset();
  for (auto& hash : hashes) hash->Absorb(std::string_view("message"));
  for (auto& hash : hashes) hash->Finish();
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    SCOPED_TRACE(classes[i]->ClassName());
    const std::string digest(reinterpret_cast<const char*>(hashes[i]->DigestBuffer()),
                             static_cast<std::size_t>(classes[i]->DigestSize()));
    EXPECT_EQ(digest, classes[i]->DigestOfString("message", mac.get(), sfCopy));
    EXPECT_NE(digest, classes[i]->DigestOfString("message", nullptr, sfCopy));
  }
}

// Hands out memory of the new/delete resource and keeps a copy of every
// block as it is handed back, just before it is released.
class ReleaseRecorder : public std::pmr::memory_resource {
 public:
  // Copies of every block's contents, in the order the blocks come back.
  std::vector<std::string> released;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    return upstream_->allocate(bytes, alignment);
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    // The copy is taken before the block goes upstream, so it holds what its owner left in it.
    released.emplace_back(static_cast<const char*>(block), bytes);
    upstream_->deallocate(block, bytes, alignment);
  }
  // Only this resource equals itself, so memory is never handed between two recorders.
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::pmr::memory_resource* upstream_ = std::pmr::new_delete_resource();
};

TEST(MAC, PasswordBytesAreOverwrittenBeforeRelease) {
  // Long enough to live outside the string object, in a block of the resource.
  const std::string_view password = "a password far too long to fit in place";
  {
    // The recorder sees what a plain string leaves behind.
    ReleaseRecorder memory;
    { std::pmr::string copy(password, &memory); }
    // Control: the plain string releases its one block with the password still readable, which
    // shows the recorder can see leftovers.
    ASSERT_EQ(memory.released.size(), 1u);
    EXPECT_NE(memory.released[0].find(password), std::string::npos);
  }
  ReleaseRecorder memory;
  {
    // The third argument is the resource that holds the MAC's copy of the password.
    auto mac = MakeRef<TMAC>(password, nullptr, &memory);
    EXPECT_EQ(mac->Password(), password);
    MD5.DigestOfString("abc", mac.get(), sfCopy);
    // Nothing is released while the MAC lives, even after it has keyed a digest.
    EXPECT_TRUE(memory.released.empty());
  }
  ASSERT_EQ(memory.released.size(), 1u);
  const std::string& block = memory.released[0];
  // The block may be larger than the password; only the password's own bytes are checked for
  // zeros.
  EXPECT_GE(block.size(), password.size());
  EXPECT_TRUE(std::ranges::all_of(block.substr(0, password.size()), [](char c) { return c == 0; }));
}

}  // namespace
}  // namespace vantrel
