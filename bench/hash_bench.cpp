// Hash throughput over 64 KiB messages, on each processor path where a class has several;
// digest of a stream through the 4096-byte driver buffer; and BLAKE3 over one large buffer on
// one thread and on every core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vantrel/hash/blake2.h"
#include "vantrel/hash/blake3.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/sapphire.h"
#include "vantrel/hash/sha2.h"
#include "vantrel/hash/sha3.h"
#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

template <class Hash>
void BM_Absorb(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  const std::string data(static_cast<std::size_t>(size), 'x');
  auto hash = MakeOwned<Hash>();
  for (auto _ : state) {
    hash->Reset();
    hash->Absorb(data);
    hash->Finish();
    benchmark::DoNotOptimize(hash->DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_Absorb<THash_MD5>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_SHA1>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_RipeMD160>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_Tiger>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_Sapphire320>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_CRC32>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_BLAKE2b>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_BLAKE2s>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_BLAKE3>)->Arg(64 << 10);

// BLAKE2 on the portable path (0) and with its vector rounds.
template <class Hash>
void BM_Blake2OnProcessorPath(benchmark::State& state) {
  const ScopedCpuFeatures path(static_cast<CpuFeatures>(state.range(1)));
  state.SetLabel(CpuFeatureNames(ActiveCpuFeatures()));
  BM_Absorb<Hash>(state);
}
BENCHMARK(BM_Blake2OnProcessorPath<THash_BLAKE2b>)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuAvx2})
    ->ArgNames({"bytes", "features"});
BENCHMARK(BM_Blake2OnProcessorPath<THash_BLAKE2s>)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuSsse3 | kCpuSse41})
    ->ArgNames({"bytes", "features"});

// BLAKE3 of one buffer of 1 GiB in memory (allocated and written once, out
// of the timing), on one thread and on as many as the hardware runs; bench/compare
// sets them against b3sum and memcpy. The second pair takes each processor
// path on one thread over 64 KiB.
const std::vector<std::uint8_t>& LargeBuffer() {
  static const std::vector<std::uint8_t> buffer(std::size_t{1} << 30, 0x5A);
  return buffer;
}

void BM_Blake3Large(benchmark::State& state) {
  const std::vector<std::uint8_t>& data = LargeBuffer();
  const auto threads = static_cast<unsigned>(state.range(0));
  THash_BLAKE3 hash;
  for (auto _ : state) {
    hash.Reset();
    hash.AbsorbInThreads(data, threads);
    hash.Finish();
    benchmark::DoNotOptimize(hash.DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Blake3Large)
    ->Name("blake3/1GiB")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(THash_BLAKE3::kAutomaticThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Blake3OnProcessorPath(benchmark::State& state) {
  const ScopedCpuFeatures path(static_cast<CpuFeatures>(state.range(1)));
  state.SetLabel(CpuFeatureNames(ActiveCpuFeatures()));
  BM_Absorb<THash_BLAKE3>(state);
}
BENCHMARK(BM_Blake3OnProcessorPath)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuSsse3 | kCpuSse41})
    ->Args({64 << 10, kCpuAvx2})
    ->Args({64 << 10, kCpuAvx2 | kCpuAvx512})
    ->ArgNames({"bytes", "features"});

// SHA-1 on the portable path (0) and on the processor's SHA instructions
// (where the machine has none, both runs take the portable path).
void BM_Sha1OnProcessorPath(benchmark::State& state) {
  const ScopedCpuFeatures path(static_cast<CpuFeatures>(state.range(1)));
  state.SetLabel(CpuFeatureNames(ActiveCpuFeatures()));
  BM_Absorb<THash_SHA1>(state);
}
BENCHMARK(BM_Sha1OnProcessorPath)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuSha | kCpuSsse3 | kCpuSse41})
    ->ArgNames({"bytes", "features"});

// SHA-256 and SHA-512 on the portable path (0) and on their processor paths
// (the SHA instructions, AVX2 for the message schedule of SHA-512); SHA3-256
// has one path. Paths the machine lacks fall back as the library would.
template <class Hash>
void BM_OnProcessorPath(benchmark::State& state) {
  const ScopedCpuFeatures path(static_cast<CpuFeatures>(state.range(1)));
  state.SetLabel(CpuFeatureNames(ActiveCpuFeatures()));
  BM_Absorb<Hash>(state);
}
BENCHMARK(BM_OnProcessorPath<THash_SHA256>)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuSha | kCpuSsse3 | kCpuSse41})
    ->ArgNames({"bytes", "features"});
BENCHMARK(BM_OnProcessorPath<THash_SHA512>)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuAvx2 | kCpuBmi2})
    ->ArgNames({"bytes", "features"});
BENCHMARK(BM_Absorb<THash_SHA3_256>)->Arg(64 << 10);
BENCHMARK(BM_Absorb<THash_SHAKE256>)->Arg(64 << 10);

// MD5 of 16 streams of 64 KiB side by side, on the portable path, with AVX2
// (8 lanes) and with AVX-512 (16 lanes); the bytes counted are those of all
// streams. Paths the machine lacks fall back as the library would.
void BM_Md5SideBySide(benchmark::State& state) {
  const ScopedCpuFeatures path(static_cast<CpuFeatures>(state.range(1)));
  state.SetLabel(CpuFeatureNames(ActiveCpuFeatures()));
  const std::size_t streams = 16;
  const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  std::vector<THash_MD5> hashes(streams);
  std::vector<THash_MD5*> pointers;
  for (THash_MD5& hash : hashes) pointers.push_back(&hash);
  const std::vector<std::span<const std::uint8_t>> pieces(
      streams, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  for (auto _ : state) {
    for (THash_MD5& hash : hashes) hash.Reset();
    THash_MD5::AbsorbEach(pointers, pieces);
    for (THash_MD5& hash : hashes) hash.Finish();
    benchmark::DoNotOptimize(hashes[0].DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(streams));
}
BENCHMARK(BM_Md5SideBySide)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, kCpuAvx2})
    ->Args({64 << 10, kCpuAvx2 | kCpuAvx512})
    ->ArgNames({"bytes", "features"});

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
