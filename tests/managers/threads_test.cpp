// Many threads at once, each with its own hash, cipher and manager objects,
// sharing the class objects, the registries and the component class table.
// Built alone so that the ThreadSanitizer run can take just this suite; the
// registries are first used by the threads themselves, so their setup races
// too if it is not safe.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/string_format.h"
#include "support/window_description.h"

namespace vantrel {
namespace {

constexpr int kThreads = 6;
constexpr std::string_view kPlain = "Thread-safe? Each object in one thread at a time.";

// What one thread computed; compared with the same work done alone afterwards.
struct Results {
  std::vector<std::string> digests;      // one per hash class, registry order
  std::vector<std::string> ciphertexts;  // one per cipher class, registry order
  std::vector<std::string> decrypted;    // back from ciphertexts
  std::vector<std::string> manager_texts;
  std::string loaded_description;
};

std::string KeyOf(int seed) {
  return "key " + std::to_string(seed);
}

Results Work(int seed) {
  Results results;
  const std::string plain = std::string(kPlain) + std::to_string(seed);
  const THashRegistry& hashes = HashRegistry();
  for (std::size_t i = 0; i < hashes.Count(); ++i) {
    const THashClass* cls = hashes.FindAlgorithm(hashes.AlgorithmName(hashes.ClassAt(i)));
    Owned<THash> hash = cls->Create();
    hash->Absorb(plain);
    hash->Finish();
    results.digests.push_back(BinaryToText({reinterpret_cast<const char*>(hash->DigestBuffer()),
                                            static_cast<std::size_t>(hash->DigestSize())},
                                           sfHex));
  }
  const TCipherRegistry& ciphers = CipherRegistry();
  for (std::size_t i = 0; i < ciphers.Count(); ++i) {
    Owned<TCipher> cipher = ciphers.ClassAt(i)->Create(KeyOf(seed));
    results.ciphertexts.push_back(cipher->ProcessString(plain, actEncode, sfBase64));
    cipher->InitKey(KeyOf(seed), nullptr);
    results.decrypted.push_back(
        cipher->ProcessString(results.ciphertexts.back(), actDecode, sfBase64));
  }

  TComponent window;
  LoadManagers(window, testing::kWindowDescription);
  auto* hash_manager = FindComponentOf<THashManager>(window, "HashManager1");
  auto* cipher_manager = FindComponentOf<TCipherManager>(window, "CipherManager1");
  if (hash_manager == nullptr || cipher_manager == nullptr) return results;
  for (std::size_t i = 0; i < hashes.Count(); ++i) {
    hash_manager->SetAlgorithm(hashes.AlgorithmName(hashes.ClassAt(i)));
    for (std::size_t j = 0; j < ciphers.Count(); ++j) {
      cipher_manager->SetAlgorithm(ciphers.AlgorithmName(ciphers.ClassAt(j)));
      cipher_manager->InitKey(KeyOf(seed), nullptr);
      const std::string text = cipher_manager->EncryptText(plain);
      cipher_manager->InitKey(KeyOf(seed), nullptr);
      results.manager_texts.push_back(text + " " + cipher_manager->DecryptText(text));
    }
  }
  results.loaded_description = WriteDescription(window);
  return results;
}

TEST(ThreadsTest, ObjectsPerThreadSharedClassesAndRegistries) {
  std::vector<Results> parallel(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&parallel, t] { parallel[static_cast<std::size_t>(t)] = Work(t); });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const Results& got = parallel[static_cast<std::size_t>(t)];
    const Results alone = Work(t);
    ASSERT_FALSE(alone.manager_texts.empty());
    EXPECT_EQ(got.digests, alone.digests);
    EXPECT_EQ(got.ciphertexts, alone.ciphertexts);
    EXPECT_EQ(got.decrypted, alone.decrypted);
    EXPECT_EQ(got.manager_texts, alone.manager_texts);
    EXPECT_EQ(got.loaded_description, alone.loaded_description);
    const std::string plain = std::string(kPlain) + std::to_string(t);
    for (const std::string& decrypted : got.decrypted) EXPECT_EQ(decrypted, plain);
    for (const std::string& text : got.manager_texts) {
      EXPECT_EQ(text.substr(text.find(' ') + 1), plain);
    }
  }
  // Different keys and texts per thread: no thread saw another's state.
  EXPECT_NE(parallel[0].ciphertexts, parallel[1].ciphertexts);
}

}  // namespace
}  // namespace vantrel
