// Key material is overwritten before its memory is released, on every path:
// cipher destruction, re-keying, WipeKey, the failed key check, InitKey's
// digest, the MAC's password and the cipher manager's class changes. Every
// block this program releases through operator delete is searched for the
// secrets (pass phrases, their digests, raw keys), and the cipher's own
// blocks come from a memory resource that checks them for the wipe values.
// The registries are iterated, so every class is covered.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/hmac.h"
#include "vantrel/hash/kdf.h"
#include "vantrel/hash/mac.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/utils.h"
#include "wipe/released_memory.h"

namespace vantrel {
namespace {

using testing::ReleasedMemoryWatch;
using testing::WipeCheckingResource;

// Long enough to live outside the string object, distinctive enough that a
// match is no accident.
const std::string kPhrase = "wipe-probe pass phrase 7f3c91d2";
const std::string kOtherPhrase = "wipe-probe second phrase 0b44e6a8";

std::string Digest(const THashClass& cls, const std::string& text) {
  return cls.DigestOfString(text, nullptr, sfCopy);
}

// A raw key of the class's key size (at most 32 bytes) that matches nothing
// else in memory.
std::string RawKey(const TCipherClass& cls, std::uint8_t seed) {
  std::string key(static_cast<std::size_t>(std::min(cls.MaxKeySize(), 32)), '\0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<char>(0x80 | ((seed + 37 * i) & 0x7F));
  }
  return key;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Secrets shorter than 8 bytes could match by chance; longer ones are cut
// to their first 16 bytes, which is enough to recognise them.
std::string Recognisable(const std::string& secret) {
  return secret.size() < 8 ? std::string() : secret.substr(0, 16);
}

std::string Describe(const std::vector<std::string>& names, const ReleasedMemoryWatch& watch) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (watch.Hits()[i] > 0)
      text += names[i] + " in " + std::to_string(watch.Hits()[i]) + " block(s); ";
  }
  return text;
}

// The secrets of one test, each with a name for the report. Built before the
// watch starts and released after it ends.
struct Secrets {
  std::vector<std::string> names;
  std::vector<std::string> values;

  void Add(std::string name, const std::string& value) {
    names.push_back(std::move(name));
    values.push_back(Recognisable(value));
  }
};

// The checks below pass trivially if released blocks are not inspected.
TEST(ReleasedMemoryWatchTest, FindsASecretLeftInAReleasedBlockAndNotAWipedOne) {
  Secrets secrets;
  secrets.Add("pass phrase", kPhrase);
  ReleasedMemoryWatch watch(secrets.values);
  auto left = std::make_unique<std::string>(kPhrase);
  left.reset();
  EXPECT_EQ(watch.Hits()[0], 1u);
  auto wiped = std::make_unique<std::string>(kPhrase);
  SecureWipe(*wiped);
  wiped.reset();
  EXPECT_EQ(watch.Hits()[0], 1u);
}

class WipeTest : public ::testing::Test {
 protected:
  WipeTest() : scope_(&resource_) {}

  // Every cipher block released so far held only the wipe values.
  void ExpectReleasedBlocksWiped() {
    for (const std::size_t unwiped : resource_.UnwipedBytesAtRelease()) EXPECT_EQ(unwiped, 0u);
  }

  WipeCheckingResource resource_;
  testing::DefaultResourceScope scope_;
};

TEST_F(WipeTest, CipherKeyedFromPassPhraseOrBytesLeavesNothingWhenDestroyed) {
  const TCipherRegistry& ciphers = CipherRegistry();
  const THashRegistry& hashes = HashRegistry();
  for (std::size_t c = 0; c < ciphers.Count(); ++c) {
    const TCipherClass& cls = *ciphers.ClassAt(c);
    SCOPED_TRACE(cls.ClassName());
    Secrets secrets;
    secrets.Add("pass phrase", kPhrase);
    secrets.Add("raw key", RawKey(cls, 1));
    for (std::size_t h = 0; h < hashes.Count(); ++h) {
      const THashClass& hash = *hashes.ClassAt(h);
      secrets.Add(std::string(hash.ClassName()) + " digest of the pass phrase",
                  Digest(hash, kPhrase));
    }
    const std::string raw_key = RawKey(cls, 1);
    const std::string plain(100, 'p');
    const std::size_t released_before = resource_.UnwipedBytesAtRelease().size();
    {
      ReleasedMemoryWatch watch(secrets.values);
      for (std::size_t h = 0; h < hashes.Count(); ++h) {
        Owned<TCipher> cipher = cls.Create();
        cipher->SetHashClass(hashes.ClassAt(h));
        cipher->InitKey(kPhrase);
        (void)cipher->ProcessString(plain, actEncode, sfCopy);
      }
      {
        Owned<TCipher> cipher = cls.Create();
        cipher->Init(Bytes(raw_key));
        (void)cipher->ProcessString(plain, actEncode, sfCopy);
      }
      EXPECT_TRUE(watch.Clean()) << Describe(secrets.names, watch);
    }
    EXPECT_GT(resource_.UnwipedBytesAtRelease().size(), released_before);
    ExpectReleasedBlocksWiped();
  }
}

TEST_F(WipeTest, WipeKeyLeavesOnlyTheWipeValuesInTheCipherBlocks) {
  const TCipherRegistry& ciphers = CipherRegistry();
  for (std::size_t c = 0; c < ciphers.Count(); ++c) {
    const TCipherClass& cls = *ciphers.ClassAt(c);
    SCOPED_TRACE(cls.ClassName());
    const std::size_t live_before = resource_.Live().size();
    Owned<TCipher> cipher = cls.Create(kPhrase);
    (void)cipher->ProcessString("some text to move the feedback", actEncode, sfCopy);
    ASSERT_GT(resource_.Live().size(), live_before);
    std::size_t unwiped = 0;
    for (std::size_t i = live_before; i < resource_.Live().size(); ++i) {
      unwiped += WipeCheckingResource::UnwipedBytes(resource_.Live()[i]);
    }
    EXPECT_GT(unwiped, 0u);  // keyed: the schedule holds more than 0 and 255
    cipher->WipeKey();
    for (std::size_t i = live_before; i < resource_.Live().size(); ++i) {
      EXPECT_EQ(WipeCheckingResource::UnwipedBytes(resource_.Live()[i]), 0u);
    }
  }
}

TEST_F(WipeTest, ReKeyingAndFailedKeyChecksLeaveNothingOfEarlierKeys) {
  const TCipherRegistry& ciphers = CipherRegistry();
  const THashRegistry& hashes = HashRegistry();
  const THashClass& first_hash = *hashes.ClassAt(0);
  const THashClass& second_hash = DefaultHashClass();
  for (std::size_t c = 0; c < ciphers.Count(); ++c) {
    const TCipherClass& cls = *ciphers.ClassAt(c);
    SCOPED_TRACE(cls.ClassName());
    Secrets secrets;
    secrets.Add("first phrase", kPhrase);
    secrets.Add("second phrase", kOtherPhrase);
    secrets.Add("first digest", Digest(first_hash, kPhrase));
    secrets.Add("second digest", Digest(second_hash, kOtherPhrase));
    secrets.Add("raw key", RawKey(cls, 2));
    const std::string raw_key = RawKey(cls, 2);
    std::string too_long = RawKey(cls, 3);
    too_long.resize(static_cast<std::size_t>(cls.MaxKeySize()) + 1, '\x9e');
    secrets.Add("refused key", too_long);
    {
      ReleasedMemoryWatch watch(secrets.values);
      Owned<TCipher> cipher = cls.Create();
      cipher->SetHashClass(&first_hash);
      cipher->InitKey(kPhrase);
      cipher->SetHashClass(&second_hash);  // releases the first key hash
      cipher->InitKey(kOtherPhrase);
      cipher->Init(Bytes(raw_key));
      KeyCheckEnabled = true;
      EXPECT_THROW(cipher->Init(Bytes(too_long)), ECipherException);
      KeyCheckEnabled = false;
      cipher.reset();
      EXPECT_TRUE(watch.Clean()) << Describe(secrets.names, watch);
    }
    ExpectReleasedBlocksWiped();
  }
}

TEST_F(WipeTest, MacPasswordAndItsDigestAreWipedWithTheMac) {
  const THashRegistry& hashes = HashRegistry();
  // A password held inside the string object and one held in a block of its own.
  for (const std::string& password : {std::string("shortpw9"), kPhrase}) {
    for (std::size_t h = 0; h < hashes.Count(); ++h) {
      const THashClass& cls = *hashes.ClassAt(h);
      SCOPED_TRACE(std::string(cls.ClassName()) + " with " + password);
      Secrets secrets;
      secrets.Add("password", password);
      secrets.Add("password digest", Digest(cls, password));
      {
        ReleasedMemoryWatch watch(secrets.values);
        {
          Ref<TMAC> mac = MakeRef<TMAC>(password);
          (void)cls.DigestOfString("message", mac.get(), sfCopy);
          Owned<THash> hash = cls.Create(mac.get());
          hash->Reset();
          hash->Absorb(std::string_view("message"));
          hash->Finish();
        }
        EXPECT_TRUE(watch.Clean()) << Describe(secrets.names, watch);
      }
    }
  }
}

TEST_F(WipeTest, CipherManagerClassChangesLeaveNothingOfTheKey) {
  const TCipherRegistry& ciphers = CipherRegistry();
  const THashRegistry& hashes = HashRegistry();
  Secrets secrets;
  secrets.Add("pass phrase", kPhrase);
  for (std::size_t h = 0; h < hashes.Count(); ++h) {
    secrets.Add(std::string(hashes.ClassAt(h)->ClassName()) + " digest",
                Digest(*hashes.ClassAt(h), kPhrase));
  }
  {
    ReleasedMemoryWatch watch(secrets.values);
    {
      THashManager hash_manager;
      TCipherManager cipher_manager;
      cipher_manager.SetHashManager(&hash_manager);
      for (std::size_t c = 0; c < ciphers.Count(); ++c) {
        cipher_manager.SetCipherClass(ciphers.ClassAt(c));  // releases the keyed object
        for (std::size_t h = 0; h < hashes.Count(); ++h) {
          hash_manager.SetHashClass(hashes.ClassAt(h));
          cipher_manager.InitKey(kPhrase, nullptr);  // a new key hash each time
          (void)cipher_manager.EncryptText("manager text");
        }
      }
      cipher_manager.SetHashManager(nullptr);
    }
    EXPECT_TRUE(watch.Clean()) << Describe(secrets.names, watch);
  }
  ExpectReleasedBlocksWiped();
}

// HMAC and the key derivations over it: the key, its padded blocks, the
// digest of a key longer than a block, HKDF's pseudorandom key and PBKDF2's
// first intermediate block are all gone from released memory.
TEST_F(WipeTest, HmacAndKeyDerivationLeaveNoKeyPadOrIntermediateBlock) {
  const THashClass& cls = HashClassOf<THash_SHA512>();
  const std::string key = kPhrase;  // shorter than the block
  const std::string long_key = kPhrase + kOtherPhrase + kPhrase + kOtherPhrase + kPhrase;  // longer
  const std::string salt = "wipe-probe salt";
  const auto padded = [](const std::string& k, char pad) {
    std::string block = k;
    for (char& c : block) c = static_cast<char>(c ^ pad);
    return block;
  };
  const auto text = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string first_index = salt + std::string("\0\0\0\1", 4);
  Secrets secrets;
  secrets.Add("key", key);
  secrets.Add("long key", long_key);
  secrets.Add("key ^ inner pad", padded(key, 0x36));
  secrets.Add("key ^ outer pad", padded(key, 0x5C));
  secrets.Add("long key's digest", Digest(cls, long_key));
  secrets.Add("HKDF pseudorandom key", text(THmac::Compute(cls, Bytes(salt), Bytes(key))));
  secrets.Add("PBKDF2 first block", text(THmac::Compute(cls, Bytes(key), Bytes(first_index))));
  std::vector<std::uint8_t> okm(100), derived(100);
  {
    ReleasedMemoryWatch watch(secrets.values);
    {
      THmac hmac(cls, key);
      hmac.Absorb("message");
      THmac clone = hmac.Clone();
      clone.Finish();
      hmac.Finish();
      THmac long_keyed(cls, long_key);
      long_keyed.Finish();
      Hkdf(cls, Bytes(key), Bytes(salt), Bytes("info"), okm);
      Pbkdf2(cls, Bytes(key), Bytes(salt), 3, derived);
    }
    EXPECT_TRUE(watch.Clean()) << Describe(secrets.names, watch);
  }
}

}  // namespace
}  // namespace vantrel
