#include "hash/mac.h"

#include <gtest/gtest.h>

#include "hash/md4_family.h"
#include "support/recorder.h"

namespace vantrel {
namespace {

using testing::AsBytes;

const THashClass& MD5 = HashClassOf<THash_MD5>();
const THashClass& SHA1 = HashClassOf<THash_SHA1>();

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
  const std::string md5_start("\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10", 16);
  const std::string keyed(reinterpret_cast<const char*>(hash->DigestBuffer()), 16);
  EXPECT_EQ(keyed, Xor(md5_start, MD5.DigestOfString("secret", nullptr, sfCopy)));
}

TEST(MAC, KeyedDigestDiffersAndIsReproducible) {
  auto mac = MakeRef<TMAC>("secret");
  const std::string first = MD5.DigestOfString("abc", mac.get(), sfHexLower);
  EXPECT_NE(first, MD5.DigestOfString("abc", nullptr, sfHexLower));
  EXPECT_EQ(first, MD5.DigestOfString("abc", mac.get(), sfHexLower));
  auto other = MakeRef<TMAC>("other");
  EXPECT_NE(first, MD5.DigestOfString("abc", other.get(), sfHexLower));
}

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
  MakeOwned<THash_SHA1>()->ProcessMemory(AsBytes(expected), actScramble);
  EXPECT_EQ(MD5.DigestOfString("abc", mac.get(), sfCopy), expected);
}

TEST(MAC, DrivenDirectlyItPassesEverythingToItsSuccessor) {
  auto recorder = MakeRef<testing::Recorder>();
  auto mac = MakeOwned<TMAC>("pw", recorder.get());
  std::string data = "abc";
  mac->ProcessMemory(AsBytes(data), actEncode);
  EXPECT_EQ(data, "bcd");
  EXPECT_EQ(mac->Password(), "pw");
}

}  // namespace
}  // namespace vantrel
