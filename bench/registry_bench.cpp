// Throughput of every registered hash (Reset, Absorb of one buffer, Finish)
// and every registered cipher (EncryptBuffer and DecryptBuffer of one buffer,
// in place, in cmCTS, cmCBC and cmECB), found by walking the registries, so
// that a class added to a registry is measured without touching this file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_names.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"

namespace vantrel {
namespace {

// "THash_MD5" -> "MD5", "TCipher_SAFER_K40" -> "SAFER_K40".
std::string_view AlgorithmOf(const TClass& cls) {
  std::string_view name = cls.ClassName();
  const std::size_t underscore = name.find('_');
  return underscore == std::string_view::npos ? name : name.substr(underscore + 1);
}

void HashThroughput(benchmark::State& state, const THashClass* cls) {
  const std::vector<std::uint8_t> data(bench::kBufferBytes, 0x5A);
  auto hash = cls->Create();
  for (auto _ : state) {
    hash->Reset();
    hash->Absorb(data);
    hash->Finish();
    benchmark::DoNotOptimize(hash->DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

void CipherThroughput(benchmark::State& state, const TCipherClass* cls, TCipherMode mode,
                      bool encrypt) {
  std::vector<std::uint8_t> data(bench::kBufferBytes, 0x5A);
  auto cipher = cls->Create("bench key");
  cipher->SetMode(mode);
  const auto size = static_cast<std::int64_t>(data.size());
  for (auto _ : state) {
    if (encrypt)
      cipher->EncryptBuffer(data.data(), data.data(), size);
    else
      cipher->DecryptBuffer(data.data(), data.data(), size);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

struct ModeName {
  TCipherMode mode;
  std::string_view name;
};
constexpr ModeName kMeasuredModes[] = {{cmCTS, "cts"}, {cmCBC, "cbc"}, {cmECB, "ecb"}};

[[maybe_unused]] const bool registered = [] {
  const THashRegistry& hashes = HashRegistry();
  for (std::size_t i = 0; i < hashes.Count(); ++i) {
    const THashClass* cls = hashes.ClassAt(i);
    benchmark::RegisterBenchmark(bench::HashBenchName(AlgorithmOf(*cls), "vantrel").c_str(),
                                 HashThroughput, cls);
  }
  const TCipherRegistry& ciphers = CipherRegistry();
  for (std::size_t i = 0; i < ciphers.Count(); ++i) {
    const TCipherClass* cls = ciphers.ClassAt(i);
    for (const ModeName& mode : kMeasuredModes) {
      for (const bool encrypt : {true, false}) {
        benchmark::RegisterBenchmark(
            bench::CipherBenchName(AlgorithmOf(*cls), mode.name, encrypt, "vantrel").c_str(),
            CipherThroughput, cls, mode.mode, encrypt);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace vantrel
