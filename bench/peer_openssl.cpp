// The same work as bench/registry_bench.cpp done by OpenSSL's EVP interface,
// for the algorithms it has: MD4, MD5, SHA-1, RIPEMD-160, SHA-2, SHA-3,
// SHAKE and BLAKE2; Blowfish and IDEA in CBC and ECB (the legacy provider holds most of
// them). An algorithm the installed OpenSSL does not offer is left out. cmCTS
// has no counterpart there; bench/compare sets it against CBC, which does the
// same work per block.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/bench_names.h"

namespace vantrel::bench {
namespace {

constexpr std::string_view kPeer = "openssl";

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
template <class T>
using EvpPtr = std::unique_ptr<T, MdFree>;

void DigestThroughput(benchmark::State& state, const EVP_MD* md) {
  const std::vector<std::uint8_t> data(kBufferBytes, 0x5A);
  EvpPtr<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex2(ctx.get(), md, nullptr);
    EVP_DigestUpdate(ctx.get(), data.data(), data.size());
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &digest_size);
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

void CipherThroughput(benchmark::State& state, const EVP_CIPHER* cipher, bool encrypt) {
  std::vector<std::uint8_t> data(kBufferBytes, 0x5A);
  const std::array<unsigned char, 16> key{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                          0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
  const std::array<unsigned char, 16> iv{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  EvpPtr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1) {
    state.SkipWithError("cipher init failed");
    return;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  const int size = static_cast<int>(data.size());
  int written = 0;
  for (auto _ : state) {
    EVP_CipherUpdate(ctx.get(), data.data(), &written, data.data(), size);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

struct Algorithm {
  std::string_view ours;  // class name without prefix
  const char* theirs;     // EVP fetch name
};

[[maybe_unused]] const bool registered = [] {
  // Fetched algorithms stay alive for the whole run; so do the providers.
  OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER_load(nullptr, "default");

  constexpr Algorithm kDigests[] = {
      {"MD4", "MD4"},
      {"MD5", "MD5"},
      {"SHA1", "SHA1"},
      {"RipeMD160", "RIPEMD160"},
      {"SHA224", "SHA224"},
      {"SHA256", "SHA256"},
      {"SHA384", "SHA384"},
      {"SHA512", "SHA512"},
      {"SHA512_224", "SHA512-224"},
      {"SHA512_256", "SHA512-256"},
      {"SHA3_224", "SHA3-224"},
      {"SHA3_256", "SHA3-256"},
      {"SHA3_384", "SHA3-384"},
      {"SHA3_512", "SHA3-512"},
      {"SHAKE128", "SHAKE128"},
      {"SHAKE256", "SHAKE256"},
      {"BLAKE2b", "BLAKE2B-512"},
      {"BLAKE2s", "BLAKE2S-256"},
  };
  for (const Algorithm& a : kDigests) {
    if (EVP_MD* md = EVP_MD_fetch(nullptr, a.theirs, nullptr))
      benchmark::RegisterBenchmark(HashBenchName(a.ours, kPeer).c_str(), DigestThroughput, md);
  }

  struct CipherAlgorithm {
    std::string_view ours;
    std::string_view mode;
    const char* theirs;
  };
  constexpr CipherAlgorithm kCiphers[] = {{"Blowfish", "cbc", "BF-CBC"},
                                          {"Blowfish", "ecb", "BF-ECB"},
                                          {"IDEA", "cbc", "IDEA-CBC"},
                                          {"IDEA", "ecb", "IDEA-ECB"}};
  for (const CipherAlgorithm& a : kCiphers) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, a.theirs, nullptr);
    if (cipher == nullptr) continue;
    for (const bool encrypt : {true, false}) {
      benchmark::RegisterBenchmark(CipherBenchName(a.ours, a.mode, encrypt, kPeer).c_str(),
                                   CipherThroughput, cipher, encrypt);
    }
  }
  return true;
}();

}  // namespace
}  // namespace vantrel::bench
