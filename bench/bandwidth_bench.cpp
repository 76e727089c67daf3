// What the machine can move: memcpy of a buffer the size of the hash and
// cipher figures (bench::kBufferBytes, held in the caches) and of a buffer
// well beyond the caches (main memory), beside CRC-32 over the same bytes.
// bench/compare reads every throughput as a fraction of these lines, and
// CRC-32's figure against them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_names.h"
#include "vantrel/hash/checksum.h"

namespace vantrel {
namespace {

// Larger than the last-level cache of any machine this runs on, source and
// destination together, so the copy runs at the speed of main memory.
constexpr std::int64_t kMemoryBytes = std::int64_t{64} << 20;

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // Both buffers are written once here, so that page faults stay out of
  // the timed copies.
  const std::vector<std::uint8_t> source(size, 0x5A);
  std::vector<std::uint8_t> target(size, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Memcpy)
    ->Name("bandwidth/memcpy")
    ->Arg(static_cast<std::int64_t>(bench::kBufferBytes))
    ->Arg(kMemoryBytes);

void BM_Crc32(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  auto hash = MakeOwned<THash_CRC32>();
  for (auto _ : state) {
    hash->Reset();
    hash->Absorb(data);
    hash->Finish();
    benchmark::DoNotOptimize(hash->DigestBuffer());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)
    ->Name("bandwidth/CRC32")
    ->Arg(static_cast<std::int64_t>(bench::kBufferBytes))
    ->Arg(kMemoryBytes);

}  // namespace
}  // namespace vantrel
