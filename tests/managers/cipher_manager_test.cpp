/*
 * These tests check TCipherManager, which names a cipher class by name or by class object, creates
 * the cipher object only when CipherObject or InitKey asks for it, and turns text into Base64
 * ciphertext and back. A linked THashManager supplies the hash class only at each InitKey;
 * switching to another class, or to an unknown name, discards the keyed object, while SetMode
 * changes the existing object in place. When a linked hash manager is destroyed, the manager's
 * link is cleared, and the cipher object keeps the hash class it already has. A final
 * parameterized suite runs the encryption round trip in every cipher mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/string_format.h"

namespace vantrel {
namespace {

// A cipher class that no registry holds.
class TCipher_Unlisted final : public TCipher {
 public:
  static constexpr std::string_view kClassName = "TCipher_Unlisted";
  // MaxKeySize 5 bytes is what makes the manager describe this class as a 40bit key (5 * 8).
  static constexpr TCipherContext kContext{.BlockSize = 8, .MaxKeySize = 5, .ScheduleSize = 8};
  static constexpr std::array<std::uint8_t, 0> kSelfTestVector{};

  explicit TCipher_Unlisted(TProtection* successor = nullptr) : TCipher(kContext, successor) {}
  const TCipherClass& ClassType() const override { return CipherClassOf<TCipher_Unlisted>(); }
};

// Byte i is i * 7 + 3, cut to eight bits, so byte 0 is 3, byte 1 is 10 and byte 40 wraps to 283 -
// 256 = 27; every call of a given size gives the same bytes.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// Fails the test if EncryptText returns normally; an exception of another type escapes and fails
// the test as well.
void ExpectNotInitialized(TCipherManager& manager, std::string_view text) {
  try {
    manager.EncryptText(text);
    ADD_FAILURE() << "EncryptText did not raise";
  } catch (const ECipherException& error) {
    EXPECT_EQ(error.ErrorCode(), 3);
  }
}

// The window's pair of managers: MD5 keys a Blowfish cipher in cmCTS.
class CipherManagerTest : public ::testing::Test {
 protected:
  CipherManagerTest() {
    hash_manager_->SetHashClass(&HashClassOf<THash_MD5>());
    cipher_manager_->SetHashManager(hash_manager_);
  }

  // window_ is declared before the two managers, so it exists when their initializers hand it to
  // MakeComponent as owner.
  TComponent window_;
  THashManager* hash_manager_ = MakeComponent<THashManager>(window_, "HashManager1");
  TCipherManager* cipher_manager_ = MakeComponent<TCipherManager>(window_, "CipherManager1");
};

TEST(CipherManagerNewTest, AnswersBlowfishInCtsWithoutObject) {
  TCipherManager manager;
  EXPECT_EQ(manager.Algorithm(), "Blowfish");
  EXPECT_EQ(manager.Description(), "448bit Key");
  EXPECT_EQ(manager.Mode(), cmCTS);
  EXPECT_EQ(manager.HashManager(), nullptr);
  EXPECT_EQ(&manager.CipherClass(), &CipherClassOf<TCipher_Blowfish>());
  EXPECT_FALSE(manager.HasCipherObject());
  // The description follows the class, so the setter leaves it unchanged.
  manager.SetDescription("ignored");
  EXPECT_EQ(manager.Description(), "448bit Key");
}

TEST(CipherManagerNewTest, ObjectIsCreatedUnkeyedInTheManagersMode) {
  TCipherManager manager;
  manager.SetMode(cmOFB);
  EXPECT_FALSE(manager.HasCipherObject());  // writing Mode creates nothing
  TCipher& cipher = manager.CipherObject();
  EXPECT_EQ(&cipher.ClassType(), &CipherClassOf<TCipher_Blowfish>());
  EXPECT_EQ(cipher.Mode(), cmOFB);
  // The object is created on first use without a key; the second call returns the same object.
  EXPECT_FALSE(cipher.HasState(kStateInitialized));
  EXPECT_EQ(&manager.CipherObject(), &cipher);
}

TEST(CipherManagerNewTest, DescriptionOfOtherClasses) {
  TCipherManager manager;
  manager.SetCipherClass(&CipherClassOf<TCipher_Unlisted>());
  EXPECT_EQ(manager.Algorithm(), "Unlisted");
  EXPECT_EQ(manager.Description(), "40bit Key");

  // Short names reach the TCipher_ classes, with "SAFER-SK40" mapped to TCipher_SAFER_SK40.
  manager.SetAlgorithm("IDEA");
  EXPECT_EQ(manager.CipherClass().ClassName(), "TCipher_IDEA");
  EXPECT_EQ(manager.Description(), "free for non-commercial, 128bit Key");
  manager.SetAlgorithm("SAFER-SK40");
  EXPECT_EQ(manager.CipherClass().ClassName(), "TCipher_SAFER_SK40");
  EXPECT_EQ(manager.Description(), "Keyscheduling, 40bit Key");
}

TEST(CipherManagerNewTest, EmptyTextNeedsNoKey) {
  TCipherManager manager;
  // Empty text returns at once, before the missing key is checked.
  EXPECT_EQ(manager.EncryptText(""), "");
  EXPECT_EQ(manager.DecryptText(""), "");
}

TEST(CipherManagerNewTest, TextBeforeInitKeyRaisesErrorThree) {
  TCipherManager manager;
  ExpectNotInitialized(manager, "a");
  // Even valid Base64 of one byte throws when no key has been set.
  EXPECT_THROW(manager.DecryptText("YQ=="), ECipherException);
}

TEST_F(CipherManagerTest, SameClassAgainKeepsObjectAndKey) {
  cipher_manager_->InitKey("TopAsh");
  const std::string expected = cipher_manager_->EncryptText("plain text");
  TCipher* object = &cipher_manager_->CipherObject();
  // A name that differs only in case, or that carries the TCipher_ prefix, resolves to the class
  // already in use, so the keyed object stays.
  for (std::string_view name : {"Blowfish", "BlowFish", "TCipher_Blowfish"}) {
    SCOPED_TRACE(name);
    cipher_manager_->SetAlgorithm(name);
    EXPECT_EQ(&cipher_manager_->CipherObject(), object);
    EXPECT_EQ(cipher_manager_->EncryptText("plain text"), expected);
  }
}

TEST_F(CipherManagerTest, UnknownNameDiscardsKeyedObjectAndFallsBackToBlowfish) {
  for (std::string_view name : {"Rijndael", ""}) {
    SCOPED_TRACE(name);
    cipher_manager_->InitKey("TopAsh");
    const std::string expected = cipher_manager_->EncryptText("plain text");
    cipher_manager_->SetAlgorithm(name);
    // The empty name is treated like an unknown one: the keyed object is gone, and the fallback
    // class needs InitKey again before it can encrypt.
    EXPECT_FALSE(cipher_manager_->HasCipherObject());
    EXPECT_EQ(cipher_manager_->Algorithm(), "Blowfish");
    ExpectNotInitialized(*cipher_manager_, "plain text");

    cipher_manager_->InitKey("TopAsh");
    EXPECT_EQ(&cipher_manager_->CipherObject().ClassType(), &CipherClassOf<TCipher_Blowfish>());
    // Keying the fallback Blowfish with the same key reproduces the ciphertext from before the
    // switch.
    EXPECT_EQ(cipher_manager_->EncryptText("plain text"), expected);
  }
}

TEST_F(CipherManagerTest, OtherClassDiscardsTheObject) {
  cipher_manager_->InitKey("TopAsh");
  cipher_manager_->SetCipherClass(&CipherClassOf<TCipher_Unlisted>());
  EXPECT_FALSE(cipher_manager_->HasCipherObject());
  // The next CipherObject call creates an object of the new class.
  EXPECT_EQ(&cipher_manager_->CipherObject().ClassType(), &CipherClassOf<TCipher_Unlisted>());
}

TEST_F(CipherManagerTest, ModeChangesTheNextResultWithoutRekeying) {
  const std::string plain = Bytes(32);
  cipher_manager_->InitKey("TopAsh");
  const std::string cts = cipher_manager_->EncryptText(plain);
  TCipher* object = &cipher_manager_->CipherObject();

  // SetMode reaches the existing object without a new InitKey.
  cipher_manager_->SetMode(cmCBC);
  EXPECT_EQ(&cipher_manager_->CipherObject(), object);
  EXPECT_EQ(object->Mode(), cmCBC);
  const std::string cbc = cipher_manager_->EncryptText(plain);
  EXPECT_NE(cbc, cts);

  // The same key set up in cmCBC from the start gives the same result.
  TCipherManager fresh;
  fresh.SetHashManager(hash_manager_);
  fresh.SetMode(cmCBC);
  fresh.InitKey("TopAsh");
  EXPECT_EQ(fresh.EncryptText(plain), cbc);

  // Switching back gives the original cmCTS result, so each result depends only on key, mode and
  // text.
  cipher_manager_->SetMode(cmCTS);
  EXPECT_EQ(cipher_manager_->EncryptText(plain), cts);
}

TEST_F(CipherManagerTest, CiphertextHasFourCharactersPerStartedGroupOfThree) {
  cipher_manager_->InitKey("TopAsh");
  constexpr std::array<std::pair<std::size_t, std::size_t>, 7> kSizes = {
      {{1, 4}, {2, 4}, {3, 4}, {4, 8}, {8, 12}, {9, 12}, {10, 16}}};
  for (const auto& [bytes, characters] : kSizes) {
    SCOPED_TRACE(bytes);
    const std::string text = cipher_manager_->EncryptText(Bytes(bytes));
    EXPECT_EQ(text.size(), characters);
    EXPECT_EQ(cipher_manager_->DecryptText(text), Bytes(bytes));
  }
}

TEST_F(CipherManagerTest, SameKeyAndTextGiveTheSameResult) {
  cipher_manager_->InitKey("TopAsh");
  const std::string first = cipher_manager_->EncryptText("Hello, world");
  EXPECT_EQ(cipher_manager_->EncryptText("Hello, world"), first);

  TComponent other_window;
  auto* hash = MakeComponent<THashManager>(other_window);
  // A hash manager set to MD5 by name keys the cipher exactly as one set by class object.
  hash->SetAlgorithm("MD5");
  auto* cipher = MakeComponent<TCipherManager>(other_window);
  cipher->SetHashManager(hash);
  cipher->InitKey("TopAsh");
  EXPECT_EQ(cipher->EncryptText("Hello, world"), first);
  cipher->InitKey("TopAsh!");
  EXPECT_NE(cipher->EncryptText("Hello, world"), first);
}

TEST_F(CipherManagerTest, InitKeyHandsTheHashManagersClassToTheCipher) {
  cipher_manager_->InitKey("TopAsh");
  EXPECT_EQ(&cipher_manager_->CipherObject().HashClass(), &HashClassOf<THash_MD5>());

  // A cipher keyed by hand the same way gives the same ciphertext.
  Owned<TCipher> reference = CipherClassOf<TCipher_Blowfish>().Create();
  reference->SetHashClass(&HashClassOf<THash_MD5>());
  reference->InitKey("TopAsh");
  // The manager's ciphertext equals a cipher keyed by hand with the same hash class, run through
  // ProcessString with sfDefault.
  EXPECT_EQ(cipher_manager_->EncryptText("plain text"),
            reference->ProcessString("plain text", actEncode, sfDefault));
}

TEST_F(CipherManagerTest, NewHashManagerTakesEffectAtTheNextInitKey) {
  cipher_manager_->InitKey("TopAsh");
  const std::string md5_result = cipher_manager_->EncryptText("plain text");
  auto* sha1 = MakeComponent<THashManager>(window_, "HashManager2");
  sha1->SetAlgorithm("SHA1");
  cipher_manager_->SetHashManager(sha1);
  // Linking a new hash manager does not rekey; the MD5 key stays in effect until the next InitKey.
  EXPECT_EQ(cipher_manager_->EncryptText("plain text"), md5_result);
  cipher_manager_->InitKey("TopAsh");
  EXPECT_EQ(&cipher_manager_->CipherObject().HashClass(), &HashClassOf<THash_SHA1>());
  EXPECT_NE(cipher_manager_->EncryptText("plain text"), md5_result);
}

TEST(CipherManagerLinkTest, WithoutHashManagerTheCipherKeepsItsHashClass) {
  TCipherManager manager;
  manager.InitKey("TopAsh");
  EXPECT_EQ(&manager.CipherObject().HashClass(), &DefaultHashClass());

  auto hash = std::make_unique<THashManager>(nullptr, "Hash");
  hash->SetAlgorithm("MD5");
  manager.SetHashManager(hash.get());
  manager.InitKey("TopAsh");
  const std::string md5_result = manager.EncryptText("plain text");

  hash.reset();  // another owner's component goes: free notification
  EXPECT_EQ(manager.HashManager(), nullptr);
  manager.InitKey("TopAsh");
  // The second InitKey, made without a hash manager, keeps the MD5 class that the object already
  // has instead of going back to the default.
  EXPECT_EQ(&manager.CipherObject().HashClass(), &HashClassOf<THash_MD5>());
  EXPECT_EQ(manager.EncryptText("plain text"), md5_result);
}

TEST_F(CipherManagerTest, DestroyedSiblingHashManagerIsDropped) {
  cipher_manager_->InitKey("TopAsh");
  // Deleting the window-owned hash manager directly also clears the link, and later keying still
  // round-trips.
  delete hash_manager_;
  EXPECT_EQ(cipher_manager_->HashManager(), nullptr);
  cipher_manager_->InitKey("TopAsh");
  const std::string text = cipher_manager_->EncryptText("plain text");
  EXPECT_EQ(cipher_manager_->DecryptText(text), "plain text");
}

TEST(CipherManagerLinkTest, DestroyedCipherManagerLeavesHashManagerUnharmed) {
  auto hash = std::make_unique<THashManager>();
  {
    // The cipher manager is destroyed while it still points at the hash manager.
    TCipherManager cipher;
    cipher.SetHashManager(hash.get());
  }
  hash.reset();  // must not tell the cipher manager that is gone
  SUCCEED();
}

TEST_F(CipherManagerTest, DecryptTextRefusesTextThatIsNotBase64) {
  cipher_manager_->InitKey("TopAsh");
  // Malformed Base64 raises the string format error, not a cipher error.
  EXPECT_THROW(cipher_manager_->DecryptText("not*base64!"), EStringFormat);
}

}  // namespace

// Defined in vantrel beside TCipherMode, so googletest finds it through argument-dependent lookup
// and prints parameter values by name.
void PrintTo(TCipherMode mode, std::ostream* out) {
  *out << CipherModeName(mode);
}

namespace {

class CipherModeRoundTripTest : public CipherManagerTest,
                                public ::testing::WithParamInterface<TCipherMode> {};

TEST_P(CipherModeRoundTripTest, DecryptTextGivesBackTheText) {
  const TCipherMode mode = GetParam();
  // MAC modes must leave the data unchanged, so their text is just the Base64 of the plain bytes.
  const bool mac_mode = mode == cmCTSMAC || mode == cmCBCMAC || mode == cmCFBMAC;
  cipher_manager_->SetMode(mode);
  cipher_manager_->InitKey("TopAsh");
  // The sizes lie around the 8-byte block boundaries and around 4096 bytes.
  for (std::size_t size : {1, 7, 8, 9, 15, 16, 17, 4096, 4100}) {
    SCOPED_TRACE(size);
    const std::string plain = Bytes(size);
    const std::string text = cipher_manager_->EncryptText(plain);
    if (mac_mode) {
      EXPECT_EQ(text, BinaryToText(plain, sfBase64));
    } else {
      EXPECT_NE(text, BinaryToText(plain, sfBase64));
    }
    EXPECT_EQ(cipher_manager_->DecryptText(text), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CipherModeRoundTripTest,
                         ::testing::Values(cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC,
                                           cmCFBMAC),
                         [](const auto& info) {
                           // Drops the first two characters of CipherModeName's text to name each
                           // instance.
                           return std::string(CipherModeName(info.param)).substr(2);
                         });

}  // namespace
}  // namespace vantrel
