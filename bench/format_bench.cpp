// Text coding throughput, both directions, over 64 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "vantrel/protection/string_format.h"

namespace vantrel {
namespace {

// Because 131 is odd, i * 131 modulo 256 runs through all 256 byte values once in every 256 bytes,
// so the data holds every byte value evenly.
std::string Bytes(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 131);
  return s;
}

void BM_ToText(benchmark::State& state) {
  const std::string data = Bytes(64 << 10);
  const auto format = static_cast<TStringFormatCode>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BinaryToText(data, format));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

// The text is encoded once, outside the timing, and throughput counts text bytes rather than
// binary bytes, so its figures do not line up byte for byte with BM_ToText.
void BM_FromText(benchmark::State& state) {
  const auto format = static_cast<TStringFormatCode>(state.range(0));
  const std::string text = BinaryToText(Bytes(64 << 10), format);
  for (auto _ : state) benchmark::DoNotOptimize(TextToBinary(text, format));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Each argument is a format code, read back through state.range(0).
BENCHMARK(BM_ToText)->Arg(sfHex)->Arg(sfBase64)->Arg(sfUU);
BENCHMARK(BM_FromText)->Arg(sfHex)->Arg(sfBase64)->Arg(sfUU);

}  // namespace
}  // namespace vantrel
