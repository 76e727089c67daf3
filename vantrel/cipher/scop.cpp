#include "vantrel/cipher/scop.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr std::size_t kBlockWords = 32;
constexpr std::size_t kFWords = 128;
constexpr std::size_t kVWords = 256;
constexpr std::size_t kKeyBytes = 48;
constexpr std::size_t kCoefficientBytes = 32;  // P[0..31]; P[32..47] hold X0..X3
constexpr int kDiscardedSteps = 8;
constexpr std::size_t kFillRounds = 12;
constexpr std::size_t kStepsPerFillRound = 8;

// The generator: F[0..127] and V[0..255] are one table, because the 8-bit
// index i reads F as table[i], which for i >= 128 is V[i - 128].
struct GeneratorState {
  std::uint32_t index_start;  // bits 0-7: i at the start of every block
  std::uint32_t t1_start;     // bits 0-7: t1 at the start of every block
  std::uint32_t unused;       // written by Init, never read
  std::uint32_t carry_start;  // t3 at the start of every block
  std::array<std::uint32_t, kFWords + kVWords> table;

  std::uint32_t& V(std::size_t n) { return table[kFWords + n]; }
};
static_assert(sizeof(GeneratorState) == 388 * 4);

struct KeySchedule {
  GeneratorState working;
  GeneratorState saved;
};
static_assert(sizeof(KeySchedule) == TCipher_SCOP::kContext.ScheduleSize);

// Runs the key stream of one block over its words: combine(word, stream word).
template <class Combine>
void ApplyKeyStream(GeneratorState& state, std::uint8_t* block, Combine combine) {
  std::uint32_t i = state.index_start & 0xFF;
  std::uint32_t t1 = state.t1_start & 0xFF;
  std::uint32_t t3 = state.carry_start;
  for (std::size_t n = 0; n < kBlockWords; ++n) {
    const std::uint32_t c = state.V(t1);
    t1 = (t1 + t3) & 0xFF;
    const std::uint32_t d = state.V(t1);
    const std::uint32_t e = state.table[i] + d;
    state.V(t1) = e;
    i = (i + 1) & 0xFF;
    t1 = (t1 + d) & 0xFF;
    t3 = e;
    std::uint8_t* word = block + 4 * n;
    StoreLE32(word, combine(LoadLE32(word), c + d));
  }
}

// The padded key: polynomial coefficients P[0..31] and the generator words
// X0..X3 in P[32..47], little-endian.
using PaddedKey = std::array<std::uint8_t, kKeyBytes>;

// Copies the key and extends a short one: P[x] = P[x - n] + P[x - n + 1]
// for an n-byte key, in increasing x. Zero coefficients become 1, 2, 3, ...
// in order of occurrence.
PaddedKey PadKey(std::span<const std::uint8_t> key) {
  PaddedKey p{};
  std::copy(key.begin(), key.end(), p.begin());
  const std::size_t n = key.size();
  // An empty key has no bytes to extend from (and the rule would read past
  // the buffer); it stays all zero.
  if (n > 0) {
    for (std::size_t x = n; x < kKeyBytes; ++x) {
      p[x] = static_cast<std::uint8_t>(p[x - n] + p[x - n + 1]);
    }
  }
  std::uint8_t replacement = 0;
  for (std::size_t x = 0; x < kCoefficientBytes; ++x) {
    if (p[x] == 0) p[x] = ++replacement;
  }
  return p;
}

// a4 y^4 + a3 y^3 + a2 y^2 + a1 y + 1 modulo 2^32.
std::uint32_t Quartic(std::uint32_t a4, std::uint32_t a3, std::uint32_t a2, std::uint32_t a1,
                      std::uint32_t y) {
  return (((a4 * y + a3) * y + a2) * y + a1) * y + 1;
}

// One generator step: four output words, and X advanced in P[32..47].
std::array<std::uint32_t, 4> GeneratorStep(PaddedKey& p) {
  std::array<std::uint32_t, 4> x;
  for (std::size_t k = 0; k < 4; ++k) x[k] = LoadLE32(p.data() + kCoefficientBytes + 4 * k);
  std::array<std::uint32_t, 4> out;
  std::array<std::uint32_t, 4> h;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::uint8_t* a = p.data() + 8 * k;
    const std::uint32_t high = Quartic(a[0], a[1], a[2], a[3], x[k] >> 16);
    // Coefficients five bytes apart; for k = 2 and 3 some lie in X itself,
    // read before X is replaced below.
    const std::uint32_t low = Quartic(a[4], a[9], a[14], a[19], x[k] & 0xFFFF);
    out[k] = (high << 16) | (low & 0xFFFF);
    h[k] = (high & 0xFFFF0000) | (low >> 16);
  }
  x[0] = (h[0] >> 16) | (h[3] << 16);
  x[1] = (h[0] << 16) | (h[1] >> 16);
  x[2] = (h[1] << 16) | (h[2] >> 16);
  x[3] = (h[2] << 16) | (h[3] >> 16);
  for (std::size_t k = 0; k < 4; ++k) StoreLE32(p.data() + kCoefficientBytes + 4 * k, x[k]);
  SecureWipe(h.data(), sizeof(h));
  SecureWipe(x.data(), sizeof(x));
  return out;
}

}  // namespace

TCipher_SCOP::TCipher_SCOP(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_SCOP::ClassType() const {
  return CipherClassOf<TCipher_SCOP>();
}

void TCipher_SCOP::EncryptBlock(std::uint8_t* block) {
  auto& s = ScheduleAs<KeySchedule>();
  ApplyKeyStream(s.working, block, [](std::uint32_t w, std::uint32_t k) { return w + k; });
}

void TCipher_SCOP::DecryptBlock(std::uint8_t* block) {
  auto& s = ScheduleAs<KeySchedule>();
  ApplyKeyStream(s.working, block, [](std::uint32_t w, std::uint32_t k) { return w - k; });
}

void TCipher_SCOP::ResetFeedback() {
  TCipher::ResetFeedback();
  auto& s = ScheduleAs<KeySchedule>();
  s.working = s.saved;
}

void TCipher_SCOP::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));
  PaddedKey p = PadKey(key);

  for (int step = 0; step < kDiscardedSteps; ++step) GeneratorStep(p);

  // Twelve rounds of eight steps, each round followed by one discarded step,
  // give the 384 words from T3 onwards: T3, F[0..127], V[0..254].
  std::array<std::uint32_t, kFillRounds * kStepsPerFillRound * 4> filled;
  for (std::size_t round = 0; round < kFillRounds; ++round) {
    for (std::size_t step = 0; step < kStepsPerFillRound; ++step) {
      const auto out = GeneratorStep(p);
      std::copy(out.begin(), out.end(), filled.begin() + 4 * (round * kStepsPerFillRound + step));
    }
    GeneratorStep(p);
  }
  auto& s = ScheduleAs<KeySchedule>();
  GeneratorState& state = s.working;
  state.carry_start = filled[0];
  std::copy(filled.begin() + 1, filled.end(), state.table.begin());
  // V[255] stays 0 from the wipe of ClampKeySize.

  // One more step chooses a word among T3 and F[0..126] whose lowest bit is
  // set, and the block's starting indices.
  const std::uint32_t w3 = GeneratorStep(p)[3];
  const std::size_t odd_word = w3 & 0x7F;
  if (odd_word == 0) {
    state.carry_start |= 1;
  } else {
    state.table[odd_word - 1] |= 1;
  }
  state.index_start = w3 >> 24;
  state.t1_start = w3 >> 16;
  state.unused = w3 >> 8;

  SecureWipe(p.data(), p.size());
  SecureWipe(filled.data(), sizeof(filled));
  FinishInit(ivector);
  s.saved = s.working;
}

}  // namespace vantrel
