#include "vantrel/cipher/twofish.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vantrel/cipher/twofish_tables.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr int kRounds = 16;
constexpr std::size_t kSubkeys = 40;
constexpr std::size_t kInputWhitening = 0;
constexpr std::size_t kOutputWhitening = 4;
constexpr std::size_t kRoundSubkeys = 8;
constexpr std::uint32_t kRho = 0x01010101;

struct KeySchedule {
  std::array<std::uint32_t, kSubkeys> subkeys;
  // tables[i][x]: the contribution of byte i of g's input word when it is x.
  std::array<twofish::WordTable, 4> tables;
};
static_assert(sizeof(KeySchedule) == TCipher_Twofish::kContext.ScheduleSize);

// The h function's key words: up to four, the first the one applied last.
struct KeyList {
  std::array<std::uint32_t, 4> words;
  int count;  // k: 2, 3 or 4
};

std::uint8_t ByteOf(std::uint32_t word, int n) {
  return static_cast<std::uint8_t>(word >> (8 * n));
}

// The chain of permutations and key-byte additions that byte `n` of h's input
// passes, ending in the MDS column of that byte: h(X) is the xor of the four.
std::uint32_t ByteChain(int n, std::uint8_t x, const KeyList& list) {
  using twofish::kQ0;
  using twofish::kQ1;
  // For each layer, from the fourth key word's (k = 4 only) to the first
  // word's, the permutation that bytes 0 to 3 pass before the key byte is
  // added.
  static constexpr std::array<std::array<const twofish::Permutation*, 4>, 4> kLayers{{
      {&kQ1, &kQ0, &kQ0, &kQ1},
      {&kQ1, &kQ1, &kQ0, &kQ0},
      {&kQ0, &kQ1, &kQ0, &kQ1},
      {&kQ0, &kQ0, &kQ1, &kQ1},
  }};
  for (int layer = 4 - list.count; layer < 4; ++layer) {
    const int key_word = 3 - layer;  // the fourth word first, the first last
    x = static_cast<std::uint8_t>((*kLayers[layer][n])[x] ^ ByteOf(list.words[key_word], n));
  }
  return twofish::kFoldedMds[n][x];
}

std::uint32_t H(std::uint32_t input, const KeyList& list) {
  return ByteChain(0, ByteOf(input, 0), list) ^ ByteChain(1, ByteOf(input, 1), list) ^
         ByteChain(2, ByteOf(input, 2), list) ^ ByteChain(3, ByteOf(input, 3), list);
}

// One step of the Reed-Solomon remainder over GF(2^8) modulo 14Dh: the top
// byte of the word is reduced into the three bytes below it.
std::uint32_t ReedSolomonStep(std::uint32_t word) {
  const std::uint32_t top = word >> 24;
  std::uint32_t g2 = (top << 1) ^ ((top & 0x80) != 0 ? twofish::kRsPolynomial : 0);
  g2 &= 0xFF;
  const std::uint32_t g3 = (top >> 1) ^ ((top & 1) != 0 ? twofish::kRsPolynomial >> 1 : 0) ^ g2;
  return (word << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ top;
}

// The Reed-Solomon product of the eight key bytes of (even, odd).
std::uint32_t ReedSolomonWord(std::uint32_t even, std::uint32_t odd) {
  std::uint32_t word = 0;
  for (const std::uint32_t part : {odd, even}) {
    word ^= part;
    for (int step = 0; step < 4; ++step) word = ReedSolomonStep(word);
  }
  return word;
}

inline std::uint32_t G(const KeySchedule& s, std::uint32_t x) {
  return s.tables[0][x & 0xFF] ^ s.tables[1][(x >> 8) & 0xFF] ^ s.tables[2][(x >> 16) & 0xFF] ^
         s.tables[3][x >> 24];
}

}  // namespace

TCipher_Twofish::TCipher_Twofish(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Twofish::ClassType() const {
  return CipherClassOf<TCipher_Twofish>();
}

void TCipher_Twofish::EncryptBlock(std::uint8_t* block) {
  const auto& s = ScheduleAs<KeySchedule>();
  const std::uint32_t* k = s.subkeys.data();
  std::uint32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = LoadLE32(block + 4 * i) ^ k[kInputWhitening + i];
  for (int round = 0; round < kRounds; ++round) {
    const std::uint32_t t0 = G(s, r[0]);
    const std::uint32_t t1 = G(s, RotateLeft(r[1], 8));
    const std::uint32_t f0 = t0 + t1 + k[kRoundSubkeys + 2 * round];
    const std::uint32_t f1 = t0 + 2 * t1 + k[kRoundSubkeys + 2 * round + 1];
    const std::uint32_t r2 = RotateRight(r[2] ^ f0, 1);
    const std::uint32_t r3 = RotateLeft(r[3], 1) ^ f1;
    r[2] = r[0];
    r[3] = r[1];
    r[0] = r2;
    r[1] = r3;
  }
  // The last exchange is undone by the order of the output words.
  StoreLE32(block, r[2] ^ k[kOutputWhitening]);
  StoreLE32(block + 4, r[3] ^ k[kOutputWhitening + 1]);
  StoreLE32(block + 8, r[0] ^ k[kOutputWhitening + 2]);
  StoreLE32(block + 12, r[1] ^ k[kOutputWhitening + 3]);
}

void TCipher_Twofish::DecryptBlock(std::uint8_t* block) {
  const auto& s = ScheduleAs<KeySchedule>();
  const std::uint32_t* k = s.subkeys.data();
  std::uint32_t r[4];
  r[2] = LoadLE32(block) ^ k[kOutputWhitening];
  r[3] = LoadLE32(block + 4) ^ k[kOutputWhitening + 1];
  r[0] = LoadLE32(block + 8) ^ k[kOutputWhitening + 2];
  r[1] = LoadLE32(block + 12) ^ k[kOutputWhitening + 3];
  for (int round = kRounds - 1; round >= 0; --round) {
    const std::uint32_t r0 = r[2];
    const std::uint32_t r1 = r[3];
    const std::uint32_t t0 = G(s, r0);
    const std::uint32_t t1 = G(s, RotateLeft(r1, 8));
    const std::uint32_t f0 = t0 + t1 + k[kRoundSubkeys + 2 * round];
    const std::uint32_t f1 = t0 + 2 * t1 + k[kRoundSubkeys + 2 * round + 1];
    r[2] = RotateLeft(r[0], 1) ^ f0;
    r[3] = RotateRight(r[1] ^ f1, 1);
    r[0] = r0;
    r[1] = r1;
  }
  for (int i = 0; i < 4; ++i) StoreLE32(block + 4 * i, r[i] ^ k[kInputWhitening + i]);
}

void TCipher_Twofish::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  InitWithRule(key, ivector, OddSubkeyRule::kHalfB);
}

void TCipher_Twofish::InitWithRule(std::span<const std::uint8_t> key, const std::uint8_t* ivector,
                                   OddSubkeyRule rule) {
  const auto size = static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size())));

  // The key rounded up to 16, 24 or 32 bytes with zero bytes, as words M0..M(2k-1).
  const int k = size <= 16 ? 2 : size <= 24 ? 3 : 4;
  std::array<std::uint8_t, 32> padded{};
  std::copy_n(key.begin(), size, padded.begin());
  std::array<std::uint32_t, 8> m{};
  for (int i = 0; i < 2 * k; ++i) m[i] = LoadLE32(padded.data() + 4 * i);

  KeyList even{{}, k};
  KeyList odd{{}, k};
  KeyList sbox{{}, k};
  for (int i = 0; i < k; ++i) {
    even.words[i] = m[2 * i];
    odd.words[i] = m[2 * i + 1];
    sbox.words[k - 1 - i] = ReedSolomonWord(m[2 * i], m[2 * i + 1]);
  }

  auto& s = ScheduleAs<KeySchedule>();
  for (std::uint32_t i = 0; i < kSubkeys / 2; ++i) {
    const std::uint32_t a = H(2 * i * kRho, even);
    const std::uint32_t b = RotateLeft(H((2 * i + 1) * kRho, odd), 8);
    s.subkeys[2 * i] = a + b;
    const std::uint32_t odd_term = rule == OddSubkeyRule::kHalfB ? b >> 1 : 2 * b;
    s.subkeys[2 * i + 1] = RotateLeft(a + odd_term, 9);
  }
  for (int n = 0; n < 4; ++n) {
    for (unsigned x = 0; x < 256; ++x) {
      s.tables[n][x] = ByteChain(n, static_cast<std::uint8_t>(x), sbox);
    }
  }

  SecureWipe(padded.data(), padded.size());
  SecureWipe(m.data(), sizeof(m));
  SecureWipe(even.words.data(), sizeof(even.words));
  SecureWipe(odd.words.data(), sizeof(odd.words));
  SecureWipe(sbox.words.data(), sizeof(sbox.words));

  FinishInit(ivector);
}

}  // namespace vantrel
