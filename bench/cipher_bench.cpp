// Cipher throughput per chaining mode over 64 KiB, in place, both directions,
// and the one-block-at-a-time loop that the multi-block entry points replace.
#include <benchmark/benchmark.h>

#include <vector>

#include "vantrel/cipher/blowfish.h"

namespace vantrel {
namespace {

constexpr std::size_t kBufferSize = 64 << 10;

void BM_BlowfishEncrypt(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create("bench key");
  cipher->SetMode(static_cast<TCipherMode>(state.range(0)));
  std::vector<std::uint8_t> data(kBufferSize, 0x5A);
  for (auto _ : state) {
    cipher->EncryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BlowfishEncrypt)->DenseRange(cmCTS, cmECB)->ArgName("mode");

void BM_BlowfishDecrypt(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create("bench key");
  cipher->SetMode(static_cast<TCipherMode>(state.range(0)));
  std::vector<std::uint8_t> data(kBufferSize, 0x5A);
  for (auto _ : state) {
    cipher->DecryptBuffer(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BlowfishDecrypt)->Arg(cmCTS)->Arg(cmCBC)->Arg(cmECB)->ArgName("mode");

// The loop the modes ran before the multi-block entry points: one virtual
// block call at a time (cmECB decryption), for comparison.
void BM_BlowfishDecryptOneBlockAtATime(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create("bench key");
  std::vector<std::uint8_t> data(kBufferSize, 0x5A);
  for (auto _ : state) {
    for (std::size_t i = 0; i < data.size(); i += 8) cipher->DecryptBlock(&data[i]);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BlowfishDecryptOneBlockAtATime);

void BM_BlowfishKeySetup(benchmark::State& state) {
  auto cipher = CipherClassOf<TCipher_Blowfish>().Create();
  for (auto _ : state) cipher->InitKey("TopAsh");
}
BENCHMARK(BM_BlowfishKeySetup);

}  // namespace
}  // namespace vantrel
