// The window's two uses of the managers, run from C++ with the window's
// stored description and checked against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "vantrel/cipher/blowfish.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/string_format.h"
#include "support/window_description.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

using testing::kWindowDescription;

std::string OpenSslMd5(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string OpenSslBase64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(size));
  return text;
}

class WindowRoadsTest : public ::testing::Test {
 protected:
  WindowRoadsTest() {
    LoadManagers(window_, kWindowDescription);
    hash_manager_ = FindComponentOf<THashManager>(window_, "HashManager1");
    cipher_manager_ = FindComponentOf<TCipherManager>(window_, "CipherManager1");
  }

  TComponent window_;
  THashManager* hash_manager_ = nullptr;
  TCipherManager* cipher_manager_ = nullptr;
};

TEST_F(WindowRoadsTest, FileDigestIsTheBase64OfItsMd5) {
  ASSERT_NE(hash_manager_, nullptr);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("vantrel_managers_" + std::to_string(::getpid()) + ".bin");
  for (std::size_t size : {0, 1, 55, 4096, 4097, 10000}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + (i >> 8));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), size);

    const std::string digest =
        hash_manager_->HashClass().DigestOfFile(path.string(), nullptr, sfDefault);
    EXPECT_EQ(digest, OpenSslBase64(OpenSslMd5(content)));
    EXPECT_EQ(digest.size(), 24u);
    EXPECT_EQ(digest.substr(22), "==");
  }
  std::filesystem::remove(path);
}

TEST_F(WindowRoadsTest, TextIsEncryptedWithTheMd5OfTheKeyText) {
  ASSERT_NE(cipher_manager_, nullptr);
  const std::string plain = "Vantrel encrypts this text; \x00\xFF bytes too."s;

  // Blowfish keyed by hand with OpenSSL's MD5 of the key text: its first 16
  // bytes become the key.
  Owned<TCipher> reference = CipherClassOf<TCipher_Blowfish>().Create();
  const std::string key = OpenSslMd5("TopAsh");
  reference->Init({reinterpret_cast<const std::uint8_t*>(key.data()), 16});
  const std::string expected = reference->ProcessString(plain, actEncode, sfBase64);

  // The list entry is chosen first, then the key is set up again.
  for (std::string_view entry : {"BlowFish", "Rijndael"}) {
    SCOPED_TRACE(entry);
    cipher_manager_->SetAlgorithm(entry);
    cipher_manager_->InitKey("TopAsh");
    const std::string text = cipher_manager_->EncryptText(plain);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.size(), 4 * ((plain.size() + 2) / 3));
    EXPECT_EQ(cipher_manager_->DecryptText(text), plain);
  }
}

// Every registered cipher on the window's road: chosen by its list name, keyed
// with the MD5 of "TopAsh", cmCTS, Base64. The ciphertext is the one of the
// cipher keyed by hand with OpenSSL's MD5 of the key text, differs from every
// other cipher's, and decrypts back.
TEST_F(WindowRoadsTest, EveryRegisteredCipherEncryptsAndDecryptsUnderItsListName) {
  ASSERT_NE(cipher_manager_, nullptr);
  const std::string plain = "Hello, World";
  const std::string md5 = OpenSslMd5("TopAsh");
  std::set<std::string> texts;
  const TCipherRegistry& registry = CipherRegistry();
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const TCipherClass* cls = registry.ClassAt(i);
    const std::string name = registry.AlgorithmName(cls);
    SCOPED_TRACE(name);
    cipher_manager_->SetAlgorithm(name);
    ASSERT_EQ(&cipher_manager_->CipherClass(), cls);
    cipher_manager_->InitKey("TopAsh");
    const std::string text = cipher_manager_->EncryptText(plain);

    Owned<TCipher> reference = cls->Create();
    const auto key_size =
        std::min<std::size_t>(md5.size(), static_cast<std::size_t>(cls->MaxKeySize()));
    reference->Init({reinterpret_cast<const std::uint8_t*>(md5.data()), key_size});
    EXPECT_EQ(text, reference->ProcessString(plain, actEncode, sfBase64));
    EXPECT_TRUE(texts.insert(text).second) << "the same ciphertext as another cipher";
    EXPECT_EQ(cipher_manager_->DecryptText(text), plain);
  }
}

}  // namespace
}  // namespace vantrel
