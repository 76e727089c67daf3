// Cipher throughput per chaining mode over 64 KiB, in place.
#include <benchmark/benchmark.h>

#include <vector>

#include "cipher/blowfish.h"

namespace vantrel {
namespace {

void BM_BlowfishEncrypt(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create("bench key");
  cipher->SetMode(static_cast<TCipherMode>(state.range(0)));
  std::vector<std::uint8_t> data(64 << 10, 0x5A);
  for (auto _ : state) {
    cipher->EncryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BlowfishEncrypt)->DenseRange(cmCTS, cmECB)->ArgName("mode");

void BM_BlowfishKeySetup(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create();
  for (auto _ : state) cipher->InitKey("TopAsh");
}
BENCHMARK(BM_BlowfishKeySetup);

}  // namespace
}  // namespace vantrel
