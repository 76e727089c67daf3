// The same work as bench/registry_bench.cpp done by Crypto++, for the
// algorithms it has. Where its variant of an algorithm differs from ours
// (SAFER's key length, TEA's round structure) it runs with the same number of
// rounds, so that both do the same work per block. cmCTS has no counterpart
// there; bench/compare sets it against CBC, which does the same work per block.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <benchmark/benchmark.h>
#include <crypto++/3way.h>
#include <crypto++/blowfish.h>
#include <crypto++/crc.h>
#include <crypto++/gost.h>
#include <crypto++/idea.h>
#include <crypto++/md4.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>
#include <crypto++/safer.h>
#include <crypto++/sha.h>
#include <crypto++/shark.h>
#include <crypto++/square.h>
#include <crypto++/tea.h>
#include <crypto++/tiger.h>
#include <crypto++/twofish.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/bench_names.h"

namespace vantrel::bench {
namespace {

constexpr std::string_view kPeer = "cryptopp";

template <class Hash>
void HashThroughput(benchmark::State& state) {
  const std::vector<CryptoPP::byte> data(kBufferBytes, 0x5A);
  Hash hash;
  std::array<CryptoPP::byte, Hash::DIGESTSIZE> digest{};
  for (auto _ : state) {
    hash.Update(data.data(), data.size());
    hash.Final(digest.data());
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

template <class Hash>
void RegisterHash(std::string_view ours) {
  benchmark::RegisterBenchmark(HashBenchName(ours, kPeer).c_str(), HashThroughput<Hash>);
}

// How the peer cipher is keyed: key length in bytes and, where the algorithm
// has a choice, the number of rounds (0: its default).
struct Keying {
  std::size_t key_bytes;
  int rounds;
};

template <class Block>
void Key(Block& block, Keying keying) {
  const std::array<CryptoPP::byte, 32> key{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                           0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                           0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                           0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  if (keying.rounds > 0)
    block.SetKeyWithRounds(key.data(), keying.key_bytes, keying.rounds);
  else
    block.SetKey(key.data(), keying.key_bytes);
}

void RunMode(benchmark::State& state, CryptoPP::StreamTransformation& mode) {
  std::vector<CryptoPP::byte> data(kBufferBytes, 0x5A);
  for (auto _ : state) {
    mode.ProcessData(data.data(), data.data(), data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

template <class Cipher>
void CipherThroughput(benchmark::State& state, Keying keying, bool cbc, bool encrypt) {
  const std::array<CryptoPP::byte, 16> iv{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
                                          0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};
  if (encrypt) {
    typename Cipher::Encryption block;
    Key(block, keying);
    if (cbc) {
      CryptoPP::CBC_Mode_ExternalCipher::Encryption mode(block, iv.data());
      RunMode(state, mode);
    } else {
      CryptoPP::ECB_Mode_ExternalCipher::Encryption mode(block);
      RunMode(state, mode);
    }
  } else {
    typename Cipher::Decryption block;
    Key(block, keying);
    if (cbc) {
      CryptoPP::CBC_Mode_ExternalCipher::Decryption mode(block, iv.data());
      RunMode(state, mode);
    } else {
      CryptoPP::ECB_Mode_ExternalCipher::Decryption mode(block);
      RunMode(state, mode);
    }
  }
}

template <class Cipher>
void RegisterCipher(std::string_view ours, Keying keying) {
  for (const bool cbc : {true, false}) {
    for (const bool encrypt : {true, false}) {
      benchmark::RegisterBenchmark(
          CipherBenchName(ours, cbc ? "cbc" : "ecb", encrypt, kPeer).c_str(),
          CipherThroughput<Cipher>, keying, cbc, encrypt);
    }
  }
}

[[maybe_unused]] const bool registered = [] {
  using namespace CryptoPP;
  RegisterHash<Weak::MD4>("MD4");
  RegisterHash<Weak::MD5>("MD5");
  RegisterHash<SHA1>("SHA1");
  RegisterHash<RIPEMD128>("RipeMD128");
  RegisterHash<RIPEMD160>("RipeMD160");
  RegisterHash<RIPEMD256>("RipeMD256");
  RegisterHash<RIPEMD320>("RipeMD320");
  RegisterHash<Tiger>("Tiger");
  RegisterHash<CRC32>("CRC32");

  RegisterCipher<ThreeWay>("3Way", {12, 0});
  RegisterCipher<Blowfish>("Blowfish", {16, 0});
  RegisterCipher<GOST>("Gost", {32, 0});
  RegisterCipher<IDEA>("IDEA", {16, 0});
  // The 40-bit variants run 5 rounds and the 64-bit ones 6, on a key length
  // Crypto++ accepts.
  RegisterCipher<SAFER_K>("SAFER_K40", {8, 5});
  RegisterCipher<SAFER_SK>("SAFER_SK40", {8, 5});
  RegisterCipher<SAFER_K>("SAFER_K64", {8, 6});
  RegisterCipher<SAFER_SK>("SAFER_SK64", {8, 6});
  RegisterCipher<SAFER_K>("SAFER_K128", {16, 10});
  RegisterCipher<SAFER_SK>("SAFER_SK128", {16, 10});
  RegisterCipher<SHARK>("Shark", {16, 0});
  RegisterCipher<Square>("Square", {16, 0});
  // Our TEA and its extension run 16 cycles.
  RegisterCipher<TEA>("TEA", {16, 16});
  RegisterCipher<XTEA>("TEAN", {16, 16});
  RegisterCipher<Twofish>("Twofish", {32, 0});
  return true;
}();

}  // namespace
}  // namespace vantrel::bench
