/*
 * Tests how THashManager and TCipherManager are stored in and loaded from descriptions. The quoted
 * Hash and Cipher values are accepted only when they equal a class name exactly; any other text is
 * ignored, not refused. Mode is written for every cipher manager, while a class never set or read
 * is left out. Round trips check that reloaded managers carry the same class, mode, hash manager
 * link and handler, and that writing them again gives the same text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/window_description.h"
#include "vantrel/cipher/blowfish.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/managers/hcmngr.h"

namespace vantrel {
namespace {

using testing::kWindowDescription;

class ManagerDescriptionTest : public ::testing::Test {
 protected:
  // Makes both manager classes known to ReadDescription before any test reads a description.
  static void SetUpTestSuite() { RegisterManagerClasses(); }

  // gtest builds a new fixture for each test, so every test starts with an empty root_.
  TComponent root_;
};

TEST_F(ManagerDescriptionTest, WindowDescriptionLoadsTheWindowsManagers) {
  TComponent window;
  LoadManagers(window, kWindowDescription);
  ASSERT_EQ(window.ComponentCount(), 2u);
  auto* hash = FindComponentOf<THashManager>(window, "HashManager1");
  auto* cipher = FindComponentOf<TCipherManager>(window, "CipherManager1");
  ASSERT_NE(hash, nullptr);
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(&hash->HashClass(), &HashClassOf<THash_MD5>());
  EXPECT_EQ(cipher->Mode(), cmCTS);
  EXPECT_EQ(cipher->HashManager(), hash);
  EXPECT_EQ(&cipher->CipherClass(), &CipherClassOf<TCipher_Blowfish>());
  // Loading sets the cipher class without creating a cipher object.
  EXPECT_FALSE(cipher->HasCipherObject());
  // The window description writes back unchanged.
  EXPECT_EQ(WriteDescription(window), kWindowDescription);
}

TEST_F(ManagerDescriptionTest, StoredHashMustMatchAClassNameExactly) {
  struct Case {
    std::string_view stored;
    bool selects_md5;
  };
  // Only the exact class name selects MD5. Names SetAlgorithm accepts, such as "MD5", a different
  // letter case, and a trailing space are all ignored here.
  for (const Case& c : {Case{"THash_MD5", true}, Case{"thash_md5", false}, Case{"MD5", false},
                        Case{"Message Digest 5", false}, Case{"THash_MD5 ", false}}) {
    SCOPED_TRACE(c.stored);
    TComponent root;
    ReadDescription(root, "[H: THashManager]\nHash = \"" + std::string(c.stored) + "\"\n");
    auto* hash = FindComponentOf<THashManager>(root, "H");
    if (c.selects_md5) {
      EXPECT_EQ(&hash->HashClass(), &HashClassOf<THash_MD5>());
    } else {
      // Ignored: the class stays unset, so nothing is written back and the
      // default class answers.
      EXPECT_EQ(WriteDescription(root), "[H: THashManager]\n");
      EXPECT_EQ(&hash->HashClass(), &DefaultHashClass());
    }
  }
}

TEST_F(ManagerDescriptionTest, IgnoredStoredHashKeepsTheClassChosenBefore) {
  // The second Hash line is ignored, so the SHA1 class read just before it stays.
  ReadDescription(root_, "[H: THashManager]\nHash = \"THash_SHA1\"\nHash = \"MD5\"\n");
  EXPECT_EQ(&FindComponentOf<THashManager>(root_, "H")->HashClass(), &HashClassOf<THash_SHA1>());
}

TEST_F(ManagerDescriptionTest, StoredCipherMustMatchAClassNameExactly) {
  ReadDescription(root_,
                  "[Ignored: TCipherManager]\nCipher = \"tcipher_blowfish\"\n"
                  "[Chosen: TCipherManager]\nCipher = \"TCipher_Blowfish\"\n");
  // The ignored manager keeps its class unset and writes only Mode. The chosen one writes Cipher
  // after Mode.
  EXPECT_EQ(WriteDescription(root_),
            "[Ignored: TCipherManager]\n"
            "Mode = cmCTS\n"
            "\n"
            "[Chosen: TCipherManager]\n"
            "Mode = cmCTS\n"
            "Cipher = \"TCipher_Blowfish\"\n");
}

TEST_F(ManagerDescriptionTest, ClassNeverSetOrReadIsNotWritten) {
  auto* hash = MakeComponent<THashManager>(root_, "HashManager1");
  auto* cipher = MakeComponent<TCipherManager>(root_, "CipherManager1");
  // Mode is written although it was never set, while the hash manager's section stays empty.
  EXPECT_EQ(WriteDescription(root_),
            "[HashManager1: THashManager]\n\n[CipherManager1: TCipherManager]\nMode = cmCTS\n");

  // Reading a class sets it to the default, which is then written.
  hash->Algorithm();
  // Reading the cipher manager's description likewise sets its default class, Blowfish.
  cipher->Description();
  EXPECT_EQ(WriteDescription(root_),
            "[HashManager1: THashManager]\n"
            "Hash = \"THash_RipeMD256\"\n"
            "\n"
            "[CipherManager1: TCipherManager]\n"
            "Mode = cmCTS\n"
            "Cipher = \"TCipher_Blowfish\"\n");
}

// Every mode is written, so a manager saved and loaded again encrypts in the
// mode it was saved in: the reloaded window decrypts what the saved one
// encrypted, and encrypts to the same text.
class ModeRoundTripTest : public ManagerDescriptionTest,
                          public ::testing::WithParamInterface<TCipherMode> {};

TEST_P(ModeRoundTripTest, DescriptionReloadsToTheSavedMode) {
  const TCipherMode mode = GetParam();
  auto* hash = MakeComponent<THashManager>(root_, "HashManager1");
  hash->SetAlgorithm("MD5");
  auto* cipher = MakeComponent<TCipherManager>(root_, "CipherManager1");
  cipher->SetHashManager(hash);
  cipher->SetAlgorithm("Blowfish");
  cipher->SetMode(mode);
  cipher->InitKey("TopAsh");
  // Seventeen bytes is two full Blowfish blocks of 8 plus one byte, so each mode also meets a
  // partial last block.
  const std::string plain = "seventeen bytes!!";
  const std::string encrypted = cipher->EncryptText(plain);

  const std::string text = WriteDescription(root_);
  // Every mode, cmCTS included, has its own Mode line.
  EXPECT_NE(text.find("Mode = " + std::string(CipherModeName(mode)) + "\n"), std::string::npos)
      << text;

  TComponent loaded;
  LoadManagers(loaded, text);
  auto* reloaded = FindComponentOf<TCipherManager>(loaded, "CipherManager1");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->Mode(), mode);
  // The key is not part of the description, so it must be set again on the reloaded manager.
  reloaded->InitKey("TopAsh");
  EXPECT_EQ(reloaded->DecryptText(encrypted), plain);
  EXPECT_EQ(reloaded->EncryptText(plain), encrypted);
  EXPECT_EQ(WriteDescription(loaded), text);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ModeRoundTripTest,
                         ::testing::Values(cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC,
                                           cmCFBMAC),
                         [](const auto& info) {
                           // Test names drop the "cm" prefix, so cmCTS becomes CTS.
                           return std::string(CipherModeName(info.param)).substr(2);
                         });

// Descriptions written before Mode was always stored leave it out for
// cmCBC; they still load, as the mode of a new manager.
TEST_F(ManagerDescriptionTest, DescriptionWithoutModeLoadsAsCts) {
  ReadDescription(root_, "[C: TCipherManager]\nCipher = \"TCipher_Blowfish\"\n");
  auto* cipher = FindComponentOf<TCipherManager>(root_, "C");
  // A missing Mode leaves the mode a new manager has, cmCTS.
  EXPECT_EQ(cipher->Mode(), cmCTS);
  EXPECT_EQ(WriteDescription(root_),
            "[C: TCipherManager]\nMode = cmCTS\nCipher = \"TCipher_Blowfish\"\n");
}

TEST_F(ManagerDescriptionTest, SettingsSurviveWritingAndLoading) {
  int progress_calls = 0;
  const TEventHandlers handlers = {
      {"FormProgress",
       TProgressEvent([&](TObject*, std::int64_t, std::int64_t) { ++progress_calls; })}};

  auto* hash = MakeComponent<THashManager>(root_, "Hashes");
  hash->SetAlgorithm("SHA1");
  // The handler is given with its name, so the description can store it.
  hash->SetOnProgress(handlers.at("FormProgress"), "FormProgress");
  auto* cipher = MakeComponent<TCipherManager>(root_, "Ciphers");
  cipher->SetMode(cmOFB);
  cipher->SetHashManager(hash);
  cipher->SetAlgorithm("Blowfish");
  const std::string text = WriteDescription(root_);
  // Keys appear in a fixed order: OnProgress before Hash, and Mode, then HashManager, then Cipher.
  EXPECT_EQ(text,
            "[Hashes: THashManager]\n"
            "OnProgress = FormProgress\n"
            "Hash = \"THash_SHA1\"\n"
            "\n"
            "[Ciphers: TCipherManager]\n"
            "Mode = cmOFB\n"
            "HashManager = Hashes\n"
            "Cipher = \"TCipher_Blowfish\"\n");

  TComponent loaded;
  // Without these handlers the name FormProgress could not be resolved.
  LoadManagers(loaded, text, &handlers);
  auto* loaded_hash = FindComponentOf<THashManager>(loaded, "Hashes");
  auto* loaded_cipher = FindComponentOf<TCipherManager>(loaded, "Ciphers");
  EXPECT_EQ(&loaded_hash->HashClass(), &HashClassOf<THash_SHA1>());
  ASSERT_TRUE(loaded_hash->OnProgress());
  loaded_hash->OnProgress()(nullptr, 0, 0);
  EXPECT_EQ(progress_calls, 1);
  EXPECT_EQ(loaded_cipher->Mode(), cmOFB);
  EXPECT_EQ(loaded_cipher->HashManager(), loaded_hash);
  EXPECT_EQ(WriteDescription(loaded), text);
}

TEST_F(ManagerDescriptionTest, HashManagerMayBeDescribedAfterItsUser) {
  // The HashManager reference is resolved although its section comes later.
  ReadDescription(root_,
                  "[CipherManager1: TCipherManager]\nHashManager = HashManager1\n"
                  "[HashManager1: THashManager]\nHash = \"THash_MD5\"\n");
  auto* cipher = FindComponentOf<TCipherManager>(root_, "CipherManager1");
  EXPECT_EQ(cipher->HashManager(), FindComponentOf<THashManager>(root_, "HashManager1"));
  EXPECT_EQ(cipher->Mode(), cmCTS);
}

TEST_F(ManagerDescriptionTest, MalformedManagerValuesAreRefused) {
  // The cases are an unknown mode symbol, a mode given as text, a cipher or hash given as a
  // symbol, Algorithm and Description (keys a description does not store), and a HashManager
  // naming a cipher manager. Each is refused and leaves root_ empty.
  for (std::string_view text : {
           "[C: TCipherManager]\nMode = cmXYZ\n",
           "[C: TCipherManager]\nMode = \"cmCTS\"\n",
           "[C: TCipherManager]\nCipher = TCipher_Blowfish\n",
           "[H: THashManager]\nHash = THash_MD5\n",
           "[C: TCipherManager]\nAlgorithm = \"Blowfish\"\n",
           "[H: THashManager]\nDescription = \"Hash\"\n",
           "[C1: TCipherManager]\n[C2: TCipherManager]\nHashManager = C1\n",
       }) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ReadDescription(root_, text), EDescriptionError);
    EXPECT_EQ(root_.ComponentCount(), 0u);
  }
}

TEST_F(ManagerDescriptionTest, LoadedHashManagerAnswersItsStoredClass) {
  ReadDescription(root_, "[H: THashManager]\nHash = \"THash_RipeMD160\"\n");
  THashManager* hash = FindComponentOf<THashManager>(root_, "H");
  // Algorithm and Description are derived from the stored class RipeMD160.
  EXPECT_EQ(hash->Algorithm(), "Ripe Message Digest 160");
  EXPECT_EQ(hash->Description(), "Hash, 160bit Digestsize");
}

}  // namespace
}  // namespace vantrel
