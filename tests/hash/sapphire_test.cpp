// The Sapphire II hashes: digests of different lengths are unrelated, a second
// Finish XORs fresh output over the first, the cut of the input does not
// matter, the state stays a permutation, and Finish counts its own bytes.
#include "vantrel/hash/sapphire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash_support.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using testing::RandomBytes;

// Writes two uppercase hex digits per byte, high nibble first, so the byte 0x3C becomes "3C" and
// an empty span gives an empty string; the expected digests below are written in this form.
std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Makes a new object from the class and hashes the whole message in one Absorb, giving the
// reference digest that the tests in pieces are compared against.
std::string DigestHex(const THashClass& cls, std::string_view message) {
  Owned<THash> hash = cls.Create();
  hash->Reset();
  hash->Absorb(message);
  hash->Finish();
  return ToHex(hash->Digest());
}

// The list is ordered by digest size, and the first test relies on that order when it steps the
// expected size by 4.
const THashClass* const kSapphires[] = {
    &HashClassOf<THash_Sapphire128>(), &HashClassOf<THash_Sapphire160>(),
    &HashClassOf<THash_Sapphire192>(), &HashClassOf<THash_Sapphire224>(),
    &HashClassOf<THash_Sapphire256>(), &HashClassOf<THash_Sapphire288>(),
    &HashClassOf<THash_Sapphire320>(),
};

// Seven classes starting at 16 bytes and stepping by 4 end at 16 + 6 * 4 = 40 bytes; each
// self-test digest must also have its class's size.
TEST(Sapphire, DigestSizesRunFromSixteenToFortyBytes) {
  std::int32_t expected = 16;
  for (const THashClass* cls : kSapphires) {
    EXPECT_EQ(cls->DigestSize(), expected) << cls->ClassName();
    EXPECT_EQ(cls->SelfTestDigest().size(), static_cast<std::size_t>(expected));
    EXPECT_TRUE(cls->SelfTest()) << cls->ClassName();
    expected += 4;
  }
}

TEST(Sapphire, DigestsOfDifferentLengthsAreUnrelated) {
  // The digest size enters the final stirring, so a shorter digest is no
  // prefix of a longer one; bytes at the same position agree only by chance.
  for (const std::string_view message : {"", "abc", "message digest"}) {
    std::vector<std::string> digests;
    for (const THashClass* cls : kSapphires) digests.push_back(DigestHex(*cls, message));
    // Since kSapphires rises in size, digests[i] is always the shorter of the pair, so the byte
    // comparison below stays inside both strings.
    for (std::size_t i = 0; i < digests.size(); ++i) {
      for (std::size_t j = i + 1; j < digests.size(); ++j) {
        SCOPED_TRACE(std::string(message) + ": " + kSapphires[i]->ClassName().data() + " vs " +
                     kSapphires[j]->ClassName().data());
        // 32 hex digits are the 16 bytes of the shortest digest, so no digest may open with
        // another one.
        EXPECT_NE(digests[j].substr(0, 32), digests[i].substr(0, 32));
        std::size_t same = 0;
        for (std::size_t k = 0; k < digests[i].size(); k += 2) {
          same += digests[i].compare(k, 2, digests[j], k, 2) == 0;
        }
        // Up to three equal bytes at the same position are let through as chance agreement.
        EXPECT_LE(same, 3u);
      }
    }
  }
}

TEST(Sapphire, SecondFinishXorsFreshOutputOverTheFirst) {
  // Values from the second computation in scripts/sapphire_vectors.py.
  auto hash = MakeOwned<THash_Sapphire128>();
  hash->Reset();
  hash->Absorb(std::string_view("abc"));
  hash->Finish();
  const std::string first = ToHex(hash->Digest());
  EXPECT_EQ(first, "95F1EFE49F223B5BC9DB58DBB3FBC0CE");
  // The second Finish runs on the state left by the first, with no Reset and no new input in
  // between, and must still give a different value.
  hash->Finish();
  EXPECT_EQ(ToHex(hash->Digest()), "5366AC483D7F6647CE8C22C25B574AE4");
  // A Reset starts over.
  hash->Reset();
  hash->Absorb(std::string_view("abc"));
  hash->Finish();
  EXPECT_EQ(ToHex(hash->Digest()), first);
}

TEST(Sapphire, PiecesOfAnySizeGiveTheWholeDigest) {
  std::mt19937 random(1995);
  const std::string message = RandomBytes(random, 200);
  for (const THashClass* cls : kSapphires) {
    const std::string whole = DigestHex(*cls, message);
    // Cut 64 feeds pieces of 64, 64, 64 and 8 bytes; cut 199 feeds 199 and then 1, because substr
    // shortens the last piece at the end of the message.
    for (const std::size_t cut : {1, 2, 7, 64, 199}) {
      Owned<THash> hash = cls->Create();
      hash->Reset();
      // An empty Absorb before any data must leave the digest unchanged.
      hash->Absorb(std::string_view());
      for (std::size_t pos = 0; pos < message.size(); pos += cut) {
        hash->Absorb(std::string_view(message).substr(pos, cut));
      }
      hash->Finish();
      EXPECT_EQ(ToHex(hash->Digest()), whole) << cls->ClassName() << " in pieces of " << cut;
    }
  }
}

TEST(Sapphire, StateStaysAPermutation) {
  // Runs of equal bytes make the rotated indices coincide often.
  std::mt19937 random(11);
  const std::string inputs[] = {std::string(5000, '\0'), std::string(5000, '\xFF'),
                                RandomBytes(random, 5000)};
  for (const std::string& input : inputs) {
    auto hash = MakeOwned<THash_Sapphire320>();
    hash->Reset();
    hash->Absorb(input);
    hash->Finish();
    // Sorting the 256 state bytes and finding sorted[i] == i at every place shows that each value
    // from 0 to 255 appears exactly once.
    std::array<std::uint8_t, 256> sorted;
    std::ranges::copy(hash->Permutation(), sorted.begin());
    std::ranges::sort(sorted);
    for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  }
}

// The Absorb before Reset checks that Reset discards earlier input as well as setting the start.
TEST(Sapphire, ResetSetsTheStartingStateAndFinishCountsItsOwnBytes) {
  auto hash = MakeOwned<THash_Sapphire192>();
  hash->Absorb(std::string_view("left over"));
  hash->Reset();
  EXPECT_EQ(hash->ByteCount(), 0u);
  // Only the two ends of the starting permutation are pinned here.
  EXPECT_EQ(hash->Permutation()[0], 255);
  EXPECT_EQ(hash->Permutation()[255], 0);
  // 40 bytes is the largest Sapphire digest, so the whole output buffer starts at zero.
  EXPECT_TRUE(std::ranges::all_of(std::span(hash->DigestBuffer(), 40),
                                  [](std::uint8_t b) { return b == 0; }));
  hash->Absorb(std::string_view("abcde"));
  EXPECT_EQ(hash->ByteCount(), 5u);
  hash->Finish();
  // Finish adds 256 bytes plus the 24-byte digest size of this class to the count: 5 + 256 + 24 =
  // 285.
  EXPECT_EQ(hash->ByteCount(), 5u + 256 + 24);
  // Output bytes beyond the digest stay zero.
  EXPECT_TRUE(std::ranges::all_of(std::span(hash->DigestBuffer() + 24, 16),
                                  [](std::uint8_t b) { return b == 0; }));
}

// Both calls run on the same object with no Reset between them; the decode must still turn the
// changed text back into the plain text in place.
TEST(Sapphire, KeystreamRoundTrips) {
  std::mt19937 random(5);
  const std::string plain = RandomBytes(random, 100);
  std::string text = plain;
  auto hash = MakeOwned<THash_Sapphire160>();
  hash->ProcessMemory({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, actEncode);
  EXPECT_NE(text, plain);
  hash->ProcessMemory({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, actDecode);
  EXPECT_EQ(text, plain);
}

}  // namespace
}  // namespace vantrel
