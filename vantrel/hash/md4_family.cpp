#include "vantrel/hash/md4_family.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/md5_lanes.h"
#include "vantrel/hash/sha1_x86.h"
#include "vantrel/hash/tiger_sboxes.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

// The step loops below carry "#pragma GCC unroll" (understood by GCC and
// Clang): unrolled, their message indices, shift amounts and constants become
// immediates, which makes the compressions markedly faster.

namespace vantrel {
namespace {

using Words16 = std::array<std::uint32_t, 16>;
using Block64 = std::span<const std::uint8_t, 64>;

// Runs compress_one over count consecutive 64-byte blocks at data, in order.
template <class CompressOne>
void ForEachBlock(const std::uint8_t* data, std::size_t count, CompressOne compress_one) {
  for (; count != 0; --count, data += 64) compress_one(Block64(data, 64));
}

// Runs compress_one(h, block) over count blocks, h being a local copy of the
// first N chaining words: the compiler keeps it in registers from block to
// block instead of storing and reloading the words around every block.
template <std::size_t N, class CompressOne>
void ForEachBlockOnLocalWords(std::uint32_t* chain_words, const std::uint8_t* data,
                              std::size_t count, CompressOne compress_one) {
  std::array<std::uint32_t, N> h;
  std::copy_n(chain_words, N, h.begin());
  ForEachBlock(data, count, [&](Block64 block) { compress_one(h.data(), block); });
  std::copy_n(h.begin(), N, chain_words);
}

// The RIPEMD-320 starting values. The first four are those of MD4, MD5 and
// RIPEMD-128, the first five those of RIPEMD-160, SHA and SHA-1.
constexpr std::array<std::uint32_t, 10> kRipeMD320StartWords = {
    0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
    0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F,
};
constexpr std::array<std::uint32_t, 8> kRipeMD256StartWords = {
    0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567,
};

Words16 LoadWordsLE(std::span<const std::uint8_t, 64> block) {
  Words16 words;
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadLE32(&block[4 * i]);
  return words;
}

// MD4 (RFC 1320): message word order of rounds 2 and 3, shift amounts of
// each round.
constexpr std::array<std::uint8_t, 16> kMD4Round2Order = {0, 4, 8,  12, 1, 5, 9,  13,
                                                          2, 6, 10, 14, 3, 7, 11, 15};
constexpr std::array<std::uint8_t, 16> kMD4Round3Order = {0, 8, 4, 12, 2, 10, 6, 14,
                                                          1, 9, 5, 13, 3, 11, 7, 15};
constexpr std::array<std::array<std::uint8_t, 4>, 3> kMD4Shifts = {{
    {3, 7, 11, 19},
    {3, 5, 9, 13},
    {3, 9, 11, 15},
}};

// MD5 (RFC 1321): its sine constants and shift amounts, shared with the
// side-by-side compression.
using detail::kMD5Shifts;
using detail::kMD5Sines;

// RIPEMD: message word order and shift amounts of the left and right lines,
// one row per round (RIPEMD-128 and -256 use the first four rows).
using RipeTable = std::array<std::array<std::uint8_t, 16>, 5>;
constexpr RipeTable kRipeLeftOrder = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8},
    {3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12},
    {1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2},
    {4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13},
}};
constexpr RipeTable kRipeRightOrder = {{
    {5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12},
    {6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2},
    {15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13},
    {8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14},
    {12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11},
}};
constexpr RipeTable kRipeLeftShifts = {{
    {11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8},
    {7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12},
    {11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5},
    {11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12},
    {9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6},
}};
constexpr RipeTable kRipeRightShifts = {{
    {8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6},
    {9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11},
    {9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5},
    {15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8},
    {8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11},
}};
constexpr std::array<std::uint32_t, 5> kRipeLeftConstants = {0x00000000, 0x5A827999, 0x6ED9EBA1,
                                                             0x8F1BBCDC, 0xA953FD4E};
constexpr std::array<std::uint32_t, 4> kRipe4RightConstants = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3,
                                                               0x00000000};
constexpr std::array<std::uint32_t, 5> kRipe5RightConstants = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3,
                                                               0x7A6D76E9, 0x00000000};

// Bitwise selection and majority, written so that x, the word the step
// before has just computed, enters last. Choose takes y where x has a one and
// z elsewhere. In Majority the two terms share no bit, so their sum is their
// union, and the term without x joins the step's sum ahead of the other.
constexpr std::uint32_t Choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return z ^ (x & (y ^ z));
}
constexpr std::uint32_t Majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & (y ^ z)) + (y & z);
}

// The five RIPEMD boolean functions, chosen at compile time. The left line
// uses them in the order 0, 1, 2, ...; the right line in the reverse order.
template <int Index>
constexpr std::uint32_t RipeFunction(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if constexpr (Index == 0) {
    return x ^ y ^ z;
  } else if constexpr (Index == 1) {
    return Choose(x, y, z);
  } else if constexpr (Index == 2) {
    return (x | ~y) ^ z;
  } else if constexpr (Index == 3) {
    // The two terms share no bit, so their sum is their union; the term with
    // x, the newest word, can then join the step's sum last.
    return (x & z) + (y & ~z);
  } else {
    return x ^ (y | ~z);
  }
}

// One line of RIPEMD-128/256 (four words) and of RIPEMD-160/320 (five words).
struct RipeLine4 {
  std::uint32_t a, b, c, d;
};
struct RipeLine5 {
  std::uint32_t a, b, c, d, e;
};

template <int Function>
void RipeStep(RipeLine4& s, std::uint32_t word, std::uint32_t constant, unsigned shift) {
  const std::uint32_t t =
      RotateLeft(s.a + RipeFunction<Function>(s.b, s.c, s.d) + word + constant, shift);
  s.a = s.d;
  s.d = s.c;
  s.c = s.b;
  s.b = t;
}

template <int Function>
void RipeStep(RipeLine5& s, std::uint32_t word, std::uint32_t constant, unsigned shift) {
  const std::uint32_t t =
      RotateLeft(s.a + RipeFunction<Function>(s.b, s.c, s.d) + word + constant, shift) + s.e;
  s.a = s.e;
  s.e = s.d;
  s.d = RotateLeft(s.c, 10);
  s.c = s.b;
  s.b = t;
}

// Round number Round (0-based) of both lines of a RIPEMD with four or five rounds.
// The two lines are independent, so their steps alternate: the processor
// overlaps the two dependency chains. The steps work on local copies of the
// lines, which the compiler keeps in registers; through the references it
// would have to store every step, as the two lines might overlap.
template <int Round, class Line>
[[gnu::always_inline]] inline void RipeRounds(Line& left_line, Line& right_line, const Words16& x) {
  Line left = left_line;
  Line right = right_line;
  constexpr bool kFiveRounds = std::is_same_v<Line, RipeLine5>;
  constexpr int kRightFunction = (kFiveRounds ? 4 : 3) - Round;
  constexpr std::uint32_t kLeftConstant = kRipeLeftConstants[Round];
  constexpr std::uint32_t kRightConstant =
      kFiveRounds ? kRipe5RightConstants[Round] : kRipe4RightConstants[Round];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    RipeStep<Round>(left, x[kRipeLeftOrder[Round][i]], kLeftConstant, kRipeLeftShifts[Round][i]);
    RipeStep<kRightFunction>(right, x[kRipeRightOrder[Round][i]], kRightConstant,
                             kRipeRightShifts[Round][i]);
  }
  left_line = left;
  right_line = right;
}

// SHA message expansion: words 16..79 from the first 16.
void ExpandShaWords(std::span<std::uint32_t, 80> w, bool rotate) {
  for (std::size_t t = 16; t < 80; ++t) {
    const std::uint32_t v = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = rotate ? RotateLeft(v, 1) : v;
  }
}

// Level 3: big-endian words assembled from single bytes with shifts.
void ExpandShaWithByteLoads(std::span<const std::uint8_t, 64> block, std::span<std::uint32_t, 80> w,
                            bool rotate) {
  for (std::size_t i = 0; i < 16; ++i) w[i] = LoadBE32(&block[4 * i]);
  ExpandShaWords(w, rotate);
}

// Level 4 and above: whole words copied from the block, then byte-swapped.
void ExpandShaWithByteSwap(std::span<const std::uint8_t, 64> block, std::span<std::uint32_t, 80> w,
                           bool rotate) {
  std::memcpy(w.data(), block.data(), block.size());
  for (std::size_t i = 0; i < 16; ++i) w[i] = __builtin_bswap32(w[i]);
  ExpandShaWords(w, rotate);
}

// Chosen once, on the first SHA compression.
detail::ShaExpansion ChosenShaExpansion() {
  static const detail::ShaExpansion expansion = detail::ShaExpansionFor(ProcessorLevel());
  return expansion;
}

// Tiger: the starting words a, b, c as pairs of 32-bit chaining words (low
// word first), and the rounds, passes and key schedule.
constexpr std::array<std::uint64_t, 3> kTigerStart = {0x0123456789ABCDEF, 0xFEDCBA9876543210,
                                                      0xF096A5B4C3B2E187};
constexpr std::array<std::uint32_t, 6> kTigerStartWords = {
    static_cast<std::uint32_t>(kTigerStart[0]), static_cast<std::uint32_t>(kTigerStart[0] >> 32),
    static_cast<std::uint32_t>(kTigerStart[1]), static_cast<std::uint32_t>(kTigerStart[1] >> 32),
    static_cast<std::uint32_t>(kTigerStart[2]), static_cast<std::uint32_t>(kTigerStart[2] >> 32),
};

// The even bytes of c feed a, the odd bytes b: two independent sums of four
// S-box words each. The bytes come from the two 32-bit halves of c, which
// takes fewer shifts than taking each from the 64-bit word.
template <std::uint64_t Multiplier>
void TigerRound(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t x) {
  const auto& s = kTigerSBoxes;
  c ^= x;
  const auto low = static_cast<std::uint32_t>(c);
  const auto high = static_cast<std::uint32_t>(c >> 32);
  a -= s[0][low & 0xFF] ^ s[1][(low >> 16) & 0xFF] ^ s[2][high & 0xFF] ^ s[3][(high >> 16) & 0xFF];
  b += s[3][(low >> 8) & 0xFF] ^ s[2][low >> 24] ^ s[1][(high >> 8) & 0xFF] ^ s[0][high >> 24];
  b *= Multiplier;
}

// Eight rounds, the i-th on the words (w[i % 3], w[(i + 1) % 3], w[(i + 2) % 3])
// of w = (a, b, c). The words are local copies, kept in registers.
template <std::uint64_t Multiplier>
void TigerPass(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c,
               const std::array<std::uint64_t, 8>& x) {
  std::array<std::uint64_t, 3> w = {a, b, c};
#pragma GCC unroll 8
  for (std::size_t i = 0; i < 8; ++i) {
    TigerRound<Multiplier>(w[i % 3], w[(i + 1) % 3], w[(i + 2) % 3], x[i]);
  }
  a = w[0];
  b = w[1];
  c = w[2];
}

// The message words of the next pass, taken and returned by value so that
// they stay local words the compiler can hold in registers. The unsigned
// shifts bring in zero bits.
std::array<std::uint64_t, 8> TigerKeySchedule(std::array<std::uint64_t, 8> x) {
  x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5;
  x[1] ^= x[0];
  x[2] += x[1];
  x[3] -= x[2] ^ (~x[1] << 19);
  x[4] ^= x[3];
  x[5] += x[4];
  x[6] -= x[5] ^ (~x[4] >> 23);
  x[7] ^= x[6];
  x[0] += x[7];
  x[1] -= x[0] ^ (~x[7] << 19);
  x[2] ^= x[1];
  x[3] += x[2];
  x[4] -= x[3] ^ (~x[2] >> 23);
  x[5] ^= x[4];
  x[6] += x[5];
  x[7] -= x[6] ^ 0x0123456789ABCDEF;
  return x;
}

void CompressMd4(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  auto step = [&](std::uint32_t f, std::uint32_t word, std::uint32_t constant, unsigned shift) {
    const std::uint32_t t = RotateLeft(a + f + word + constant, shift);
    a = d;
    d = c;
    c = b;
    b = t;
  };
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    step(Choose(b, c, d), x[i], 0, kMD4Shifts[0][i % 4]);
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    step(Majority(b, c, d), x[kMD4Round2Order[i]], 0x5A827999, kMD4Shifts[1][i % 4]);
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    step(b ^ c ^ d, x[kMD4Round3Order[i]], 0x6ED9EBA1, kMD4Shifts[2][i % 4]);
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

// Inlined into both of its callers (one stream, and the portable road of
// several streams): with two callers GCC makes it a call per block, which
// cost one stream 4 % more instructions and about as much of its speed.
[[gnu::always_inline]] inline void CompressMd5(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  auto step = [&](std::size_t i, std::uint32_t f, std::size_t word, unsigned shift) {
    const std::uint32_t t = b + RotateLeft(a + f + x[word] + kMD5Sines[i], shift);
    a = d;
    d = c;
    c = b;
    b = t;
  };
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    step(i, (b & c) | (~b & d), i, kMD5Shifts[0][i % 4]);
  }
#pragma GCC unroll 16
  for (std::size_t i = 16; i < 32; ++i) {
    // (d & b) | (~d & c), as a sum of the two terms that share no bit.
    step(i, (d & b) + (~d & c), (5 * i + 1) % 16, kMD5Shifts[1][i % 4]);
  }
#pragma GCC unroll 16
  for (std::size_t i = 32; i < 48; ++i) {
    step(i, b ^ c ^ d, (3 * i + 5) % 16, kMD5Shifts[2][i % 4]);
  }
#pragma GCC unroll 16
  for (std::size_t i = 48; i < 64; ++i) {
    step(i, c ^ (b | ~d), (7 * i) % 16, kMD5Shifts[3][i % 4]);
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

void CompressRipeMD128(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  RipeLine4 left{h[0], h[1], h[2], h[3]};
  RipeLine4 right = left;
  RipeRounds<0>(left, right, x);
  RipeRounds<1>(left, right, x);
  RipeRounds<2>(left, right, x);
  RipeRounds<3>(left, right, x);
  const std::uint32_t t = h[1] + left.c + right.d;
  h[1] = h[2] + left.d + right.a;
  h[2] = h[3] + left.a + right.b;
  h[3] = h[0] + left.b + right.c;
  h[0] = t;
}

void CompressRipeMD160(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  RipeLine5 left{h[0], h[1], h[2], h[3], h[4]};
  RipeLine5 right = left;
  RipeRounds<0>(left, right, x);
  RipeRounds<1>(left, right, x);
  RipeRounds<2>(left, right, x);
  RipeRounds<3>(left, right, x);
  RipeRounds<4>(left, right, x);
  const std::uint32_t t = h[1] + left.c + right.d;
  h[1] = h[2] + left.d + right.e;
  h[2] = h[3] + left.e + right.a;
  h[3] = h[4] + left.a + right.b;
  h[4] = h[0] + left.b + right.c;
  h[0] = t;
}

// The two lines start from separate words and exchange one word after each
// round: a, then b, c and d.
void CompressRipeMD256(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  RipeLine4 left{h[0], h[1], h[2], h[3]};
  RipeLine4 right{h[4], h[5], h[6], h[7]};
  RipeRounds<0>(left, right, x);
  std::swap(left.a, right.a);
  RipeRounds<1>(left, right, x);
  std::swap(left.b, right.b);
  RipeRounds<2>(left, right, x);
  std::swap(left.c, right.c);
  RipeRounds<3>(left, right, x);
  std::swap(left.d, right.d);
  h[0] += left.a;
  h[1] += left.b;
  h[2] += left.c;
  h[3] += left.d;
  h[4] += right.a;
  h[5] += right.b;
  h[6] += right.c;
  h[7] += right.d;
}

// The two lines start from separate words and exchange one word after each
// round: b, then d, a, c and e.
void CompressRipeMD320(std::uint32_t* h, Block64 block) {
  const Words16 x = LoadWordsLE(block);
  RipeLine5 left{h[0], h[1], h[2], h[3], h[4]};
  RipeLine5 right{h[5], h[6], h[7], h[8], h[9]};
  RipeRounds<0>(left, right, x);
  std::swap(left.b, right.b);
  RipeRounds<1>(left, right, x);
  std::swap(left.d, right.d);
  RipeRounds<2>(left, right, x);
  std::swap(left.a, right.a);
  RipeRounds<3>(left, right, x);
  std::swap(left.c, right.c);
  RipeRounds<4>(left, right, x);
  std::swap(left.e, right.e);
  h[0] += left.a;
  h[1] += left.b;
  h[2] += left.c;
  h[3] += left.d;
  h[4] += left.e;
  h[5] += right.a;
  h[6] += right.b;
  h[7] += right.c;
  h[8] += right.d;
  h[9] += right.e;
}

void CompressSha(std::uint32_t* h, Block64 block, bool rotate) {
  std::array<std::uint32_t, 80> w;
  ChosenShaExpansion()(block, w, rotate);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  auto step = [&](std::uint32_t f, std::uint32_t word, std::uint32_t constant) {
    const std::uint32_t t = RotateLeft(a, 5) + f + e + word + constant;
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = t;
  };
#pragma GCC unroll 20
  for (std::size_t t = 0; t < 20; ++t) step((b & c) | (~b & d), w[t], 0x5A827999);
#pragma GCC unroll 20
  for (std::size_t t = 20; t < 40; ++t) step(b ^ c ^ d, w[t], 0x6ED9EBA1);
#pragma GCC unroll 20
  for (std::size_t t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), w[t], 0x8F1BBCDC);
#pragma GCC unroll 20
  for (std::size_t t = 60; t < 80; ++t) step(b ^ c ^ d, w[t], 0xCA62C1D6);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

// Compresses count blocks at data. The chaining words a, b, c (each a pair of
// 32-bit words, low word first) stay in registers from the first block to the
// last. Each pass works on the words of the one before rotated to (c, a, b).
void CompressTigerBlocks(std::uint32_t* h, const std::uint8_t* data, std::size_t count,
                         std::int32_t passes) {
  auto* state = reinterpret_cast<std::uint8_t*>(h);
  std::uint64_t a = LoadLE64(state);
  std::uint64_t b = LoadLE64(state + 8);
  std::uint64_t c = LoadLE64(state + 16);
  for (; count != 0; --count, data += 64) {
    const std::uint64_t saved_a = a, saved_b = b, saved_c = c;
    std::array<std::uint64_t, 8> x;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = LoadLE64(data + 8 * i);

    // Only an object never Reset holds fewer than three passes (Passes starts
    // at 0); it runs exactly that many.
    if (passes < 2) [[unlikely]] {
      if (passes == 1) {
        TigerPass<5>(a, b, c, x);
        std::tie(a, b, c) = std::tuple(c, a, b);
      }
      a ^= saved_a;
      b -= saved_b;
      c += saved_c;
      continue;
    }
    TigerPass<5>(a, b, c, x);
    x = TigerKeySchedule(x);
    TigerPass<7>(c, a, b, x);
    // The third and every later pass, with multiplier 9, in one loop: its
    // words start as (b, c, a) and rotate after each pass, ending as (a, b, c)
    // when the count is 3.
    std::uint64_t first = b, second = c, third = a;
    for (std::int32_t pass = 2; pass < passes; ++pass) {
      x = TigerKeySchedule(x);
      TigerPass<9>(first, second, third, x);
      const std::uint64_t t = first;
      first = third;
      third = second;
      second = t;
    }
    a = first;
    b = second;
    c = third;

    a ^= saved_a;
    b -= saved_b;
    c += saved_c;
  }
  StoreLE64(state, a);
  StoreLE64(state + 8, b);
  StoreLE64(state + 16, c);
}

}  // namespace

namespace detail {

ShaExpansion ShaExpansionFor(std::int32_t processor_level) {
  return processor_level == 3 ? &ExpandShaWithByteLoads : &ExpandShaWithByteSwap;
}

void CompressSha1Blocks(std::span<std::uint32_t, 5> chain_words, const std::uint8_t* data,
                        std::size_t count) {
  ForEachBlock(data, count,
               [h = chain_words.data()](Block64 block) { CompressSha(h, block, true); });
}

}  // namespace detail

// ---------------------------------------------------------------------------
// THash_MD4: the framing.

THash_MD4::THash_MD4(TProtection* successor) : THash(successor) {}

THash_MD4::~THash_MD4() {
  SecureWipe(chain_words_.data(), sizeof(chain_words_));
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_MD4::DigestBuffer() {
  return reinterpret_cast<std::uint8_t*>(chain_words_.data());
}

void THash_MD4::StartFrom(std::span<const std::uint32_t> leading_words) {
  BlockFraming(buffer_).Reset();
  chain_words_ = kRipeMD320StartWords;
  std::copy(leading_words.begin(), leading_words.end(), chain_words_.begin());
}

void THash_MD4::Reset() {
  StartFrom(kRipeMD320StartWords);
  THash::Reset();
}

void THash_MD4::Absorb(std::span<const std::uint8_t> data) {
  BlockFraming(buffer_).Absorb(data, [this](const std::uint8_t* blocks, std::size_t count) {
    CompressBlocks(blocks, count);
  });
}

std::span<const std::uint8_t> THash_MD4::StartAbsorb(std::span<const std::uint8_t>& data) {
  return BlockFraming(buffer_).StartAbsorb(
      data,
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
}

void THash_MD4::KeepPending(std::span<const std::uint8_t> rest) {
  BlockFraming(buffer_).KeepPending(rest);
}

void THash_MD4::CompressFinalBlock(std::uint8_t padding_byte, std::endian length_order) {
  BlockFraming(buffer_).Finish(
      {.padding_byte = padding_byte, .length_order = length_order},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
}

void THash_MD4::Finish() {
  CompressFinalBlock(0x80, std::endian::little);
  THash::Finish();
}

void THash_MD4::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlockOnLocalWords<4>(ChainWords(), data, count,
                              [](std::uint32_t* h, Block64 block) { CompressMd4(h, block); });
}

// ---------------------------------------------------------------------------
// THash_MD5

void THash_MD5::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords()](Block64 block) { CompressMd5(h, block); });
}

namespace {

// One stream of THash_MD5::AbsorbEach: its hash and the whole blocks it has
// still to compress.
struct Md5Stream {
  std::uint32_t* chain_words;
  const std::uint8_t* blocks;
  std::size_t block_count;
};

// The widest lane kernel worth running for active streams, and its width;
// a single stream runs the one-stream compression.
using LaneKernel = void (*)(const detail::Md5LaneSet&, std::size_t);
std::pair<LaneKernel, std::size_t> LaneKernelFor(std::size_t active) {
  if constexpr (detail::kMd5LanesBuilt) {
    if (active > 8 && HasCpuFeatures(kCpuAvx512)) return {detail::CompressMd5LanesAvx512, 16};
    if (active > 1 && HasCpuFeatures(kCpuAvx2)) return {detail::CompressMd5LanesAvx2, 8};
    if (active > 1 && HasCpuFeatures(kCpuAvx512)) return {detail::CompressMd5LanesAvx512, 16};
  }
  return {nullptr, 1};
}

// Compresses every stream's blocks, as many streams side by side as the
// kernel has lanes; a stream that ends gives its lane to the next one. Lanes
// left without a stream compress the first stream's blocks into a scratch
// chaining value.
void CompressSideBySide(std::vector<Md5Stream> streams) {
  std::erase_if(streams, [](const Md5Stream& s) { return s.block_count == 0; });
  std::uint32_t scratch[4] = {};
  while (!streams.empty()) {
    const auto [kernel, width] = LaneKernelFor(streams.size());
    if (kernel == nullptr) {
      for (const Md5Stream& s : streams) {
        for (std::size_t i = 0; i < s.block_count; ++i) {
          CompressMd5(s.chain_words, Block64(s.blocks + 64 * i, 64));
        }
      }
      return;
    }
    const std::size_t used = std::min(width, streams.size());
    detail::Md5LaneSet lanes;
    std::size_t count = streams[0].block_count;
    for (std::size_t lane = 0; lane < lanes.chain_words.size(); ++lane) {
      const bool real = lane < used;
      lanes.chain_words[lane] = real ? streams[lane].chain_words : scratch;
      lanes.blocks[lane] = streams[real ? lane : 0].blocks;
      if (real) count = std::min(count, streams[lane].block_count);
    }
    kernel(lanes, count);
    for (std::size_t lane = 0; lane < used; ++lane) {
      streams[lane].blocks += 64 * count;
      streams[lane].block_count -= count;
    }
    std::erase_if(streams, [](const Md5Stream& s) { return s.block_count == 0; });
  }
}

}  // namespace

void THash_MD5::AbsorbEach(std::span<THash_MD5* const> hashes,
                           std::span<const std::span<const std::uint8_t>> data) {
  if (hashes.size() != data.size()) {
    throw std::invalid_argument("AbsorbEach: as many data spans as hashes are needed");
  }
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (std::find(hashes.begin() + i + 1, hashes.end(), hashes[i]) != hashes.end()) {
      throw std::invalid_argument("AbsorbEach: a hash is named twice");
    }
  }
  std::vector<Md5Stream> streams;
  std::vector<std::span<const std::uint8_t>> rests(data.begin(), data.end());
  streams.reserve(hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const std::span<const std::uint8_t> whole = hashes[i]->StartAbsorb(rests[i]);
    streams.push_back({hashes[i]->ChainWords(), whole.data(), whole.size() / kBlockSize});
  }
  CompressSideBySide(std::move(streams));
  for (std::size_t i = 0; i < hashes.size(); ++i) hashes[i]->KeepPending(rests[i]);
}

// ---------------------------------------------------------------------------
// RIPEMD-128, -160, -256, -320

void THash_RipeMD128::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords()](Block64 block) { CompressRipeMD128(h, block); });
}

void THash_RipeMD160::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords()](Block64 block) { CompressRipeMD160(h, block); });
}

void THash_RipeMD256::Reset() {
  StartFrom(kRipeMD256StartWords);
  THash::Reset();
}

void THash_RipeMD256::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords()](Block64 block) { CompressRipeMD256(h, block); });
}

void THash_RipeMD320::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords()](Block64 block) { CompressRipeMD320(h, block); });
}

// ---------------------------------------------------------------------------
// THash_SHA and THash_SHA1

void THash_SHA::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  ForEachBlock(data, count, [h = ChainWords(), rotate = expand_rotate_](Block64 block) {
    CompressSha(h, block, rotate);
  });
}

void THash_SHA1::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  if (!expand_rotate_) {
    THash_SHA::CompressBlocks(data, count);
    return;
  }
  if (detail::kSha1InstructionsBuilt && HasCpuFeatures(kCpuSha | kCpuSsse3 | kCpuSse41)) {
    detail::Sha1CompressWithShaInstructions(ChainWords(), data, count);
    return;
  }
  detail::CompressSha1Blocks(std::span<std::uint32_t, 5>(ChainWords(), 5), data, count);
}

void THash_SHA::Finish() {
  CompressFinalBlock(0x80, std::endian::big);
  ByteSwap32Array(ChainWords(), ChainWords(), 5);
  THash::Finish();
}

void THash_SHA1::Reset() {
  expand_rotate_ = true;
  THash_SHA::Reset();
}

// ---------------------------------------------------------------------------
// THash_Tiger

void THash_Tiger::SetPasses(std::int32_t passes) {
  passes_ = (passes < kMinPasses || passes > kMaxPasses) ? kMinPasses : passes;
}

void THash_Tiger::Reset() {
  SetPasses(passes_);
  StartFrom(kTigerStartWords);
  THash::Reset();
}

void THash_Tiger::Finish() {
  CompressFinalBlock(0x01, std::endian::little);
  THash::Finish();
}

void THash_Tiger::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  CompressTigerBlocks(ChainWords(), data, count, passes_);
}

}  // namespace vantrel
