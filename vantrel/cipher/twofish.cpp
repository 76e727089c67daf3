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

// Lanes blocks at once from source to dest, the words of each as
// little-endian words. The rounds of independent blocks are interleaved, so
// that their table lookups overlap instead of waiting on each other.
template <std::size_t Lanes>
inline void EncryptLanes(const KeySchedule& s, const std::uint8_t* source, std::uint8_t* dest) {
  const std::uint32_t* k = s.subkeys.data();
  std::array<std::array<std::uint32_t, 4>, Lanes> r;
  for (std::size_t n = 0; n < Lanes; ++n) {
    for (int i = 0; i < 4; ++i) {
      r[n][i] = LoadLE32(source + 16 * n + 4 * i) ^ k[kInputWhitening + i];
    }
  }
  // Unrolled, so that the exchange of the halves is only a renaming.
#pragma GCC unroll 16
  for (int round = 0; round < kRounds; ++round) {
    for (auto& x : r) {
      const std::uint32_t t0 = G(s, x[0]);
      const std::uint32_t t1 = G(s, RotateLeft(x[1], 8));
      const std::uint32_t f0 = t0 + t1 + k[kRoundSubkeys + 2 * round];
      const std::uint32_t f1 = t0 + 2 * t1 + k[kRoundSubkeys + 2 * round + 1];
      const std::uint32_t x2 = RotateRight(x[2] ^ f0, 1);
      const std::uint32_t x3 = RotateLeft(x[3], 1) ^ f1;
      x = {x2, x3, x[0], x[1]};
    }
  }
  // The last exchange is undone by the order of the output words.
  for (std::size_t n = 0; n < Lanes; ++n) {
    std::uint8_t* out = dest + 16 * n;
    StoreLE32(out, r[n][2] ^ k[kOutputWhitening]);
    StoreLE32(out + 4, r[n][3] ^ k[kOutputWhitening + 1]);
    StoreLE32(out + 8, r[n][0] ^ k[kOutputWhitening + 2]);
    StoreLE32(out + 12, r[n][1] ^ k[kOutputWhitening + 3]);
  }
}

template <std::size_t Lanes>
inline void DecryptLanes(const KeySchedule& s, const std::uint8_t* source, std::uint8_t* dest) {
  const std::uint32_t* k = s.subkeys.data();
  std::array<std::array<std::uint32_t, 4>, Lanes> r;
  for (std::size_t n = 0; n < Lanes; ++n) {
    const std::uint8_t* in = source + 16 * n;
    r[n][2] = LoadLE32(in) ^ k[kOutputWhitening];
    r[n][3] = LoadLE32(in + 4) ^ k[kOutputWhitening + 1];
    r[n][0] = LoadLE32(in + 8) ^ k[kOutputWhitening + 2];
    r[n][1] = LoadLE32(in + 12) ^ k[kOutputWhitening + 3];
  }
#pragma GCC unroll 16
  for (int round = kRounds - 1; round >= 0; --round) {
    for (auto& x : r) {
      const std::uint32_t t0 = G(s, x[2]);
      const std::uint32_t t1 = G(s, RotateLeft(x[3], 8));
      const std::uint32_t f0 = t0 + t1 + k[kRoundSubkeys + 2 * round];
      const std::uint32_t f1 = t0 + 2 * t1 + k[kRoundSubkeys + 2 * round + 1];
      const std::uint32_t x2 = RotateLeft(x[0], 1) ^ f0;
      const std::uint32_t x3 = RotateRight(x[1] ^ f1, 1);
      x = {x[2], x[3], x2, x3};
    }
  }
  for (std::size_t n = 0; n < Lanes; ++n) {
    for (int i = 0; i < 4; ++i) StoreLE32(dest + 16 * n + 4 * i, r[n][i] ^ k[kInputWhitening + i]);
  }
}

constexpr std::size_t kLanes = 2;
constexpr std::size_t kBlockBytes = TCipher_Twofish::kContext.BlockSize;

enum class Direction { kEncrypt, kDecrypt };

template <std::size_t Lanes, Direction direction>
inline void CryptLanes(const KeySchedule& s, const std::uint8_t* source, std::uint8_t* dest) {
  if constexpr (direction == Direction::kEncrypt) {
    EncryptLanes<Lanes>(s, source, dest);
  } else {
    DecryptLanes<Lanes>(s, source, dest);
  }
}

template <Direction direction>
void CryptBlocks(const KeySchedule& s, const std::uint8_t* source, std::uint8_t* dest,
                 std::size_t count) {
  for (; count >= kLanes; count -= kLanes) {
    CryptLanes<kLanes, direction>(s, source, dest);
    source += kBlockBytes * kLanes;
    dest += kBlockBytes * kLanes;
  }
  for (; count > 0; --count, source += kBlockBytes, dest += kBlockBytes) {
    CryptLanes<1, direction>(s, source, dest);
  }
}

}  // namespace

TCipher_Twofish::TCipher_Twofish(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Twofish::ClassType() const {
  return CipherClassOf<TCipher_Twofish>();
}

void TCipher_Twofish::EncryptBlock(std::uint8_t* block) {
  EncryptLanes<1>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_Twofish::DecryptBlock(std::uint8_t* block) {
  DecryptLanes<1>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_Twofish::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                    std::size_t count) {
  CryptBlocks<Direction::kEncrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
}

void TCipher_Twofish::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                    std::size_t count) {
  CryptBlocks<Direction::kDecrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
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
