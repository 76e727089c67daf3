// Hash throughput over 64 KiB messages and digest of a stream through the
// 4096-byte driver buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "hash/checksum.h"
#include "hash/md4_family.h"
#include "hash/sapphire.h"

namespace vantrel {
namespace {

template <class Hash>
void BM_Absorb(benchmark::State& state) {
  const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  auto hash = MakeOwned<Hash>();
  for (auto _ : state) {
    hash->Reset();
    hash->Absorb(data);
    hash->Finish();
    benchmark::DoNotOptimize(hash->DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Absorb<THash_MD5>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_SHA1>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_RipeMD160>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_Tiger>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_Sapphire320>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_CRC32>)->Arg(64 << 10);

void BM_DigestOfStream(benchmark::State& state) {
  TMemoryStream stream;
  stream.WriteString(std::string(1 << 20, 'x'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(HashClassOf<THash_MD5>().DigestOfStream(stream, -1, nullptr, sfCopy));
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_DigestOfStream);

}  // namespace
}  // namespace vantrel
