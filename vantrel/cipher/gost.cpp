#include "vantrel/cipher/gost.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// The key schedule is the key: K0..K7, each from four key bytes, little-endian.
struct KeySchedule {
  std::array<std::uint32_t, 8> key;
};
static_assert(sizeof(KeySchedule) == TCipher_Gost::kContext.ScheduleSize);

// The eight S-boxes, S1 first; each row lists the outputs for inputs 0..15.
// This is the set published with the reference code as the one in use at the
// Central Bank of the Russian Federation.
constexpr std::array<std::array<std::uint8_t, 16>, 8> kSBoxes = {{
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},  // S1
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},  // S2
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},  // S3
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},  // S4
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},  // S5
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},  // S6
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},  // S7
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},  // S8
}};

using RoundTable = std::array<std::uint32_t, 256>;

// Table t folds S(2t+1) (low nibble) and S(2t+2) (high nibble) of byte t of
// the round input together with the rotation by 11, so that one round is
// four lookups and three XORs.
constexpr RoundTable FoldedTable(std::size_t t) {
  RoundTable table{};
  for (std::size_t x = 0; x < 256; ++x) {
    const std::uint32_t substituted =
        static_cast<std::uint32_t>(kSBoxes[2 * t + 1][x >> 4] << 4 | kSBoxes[2 * t][x & 15]);
    table[x] = RotateLeft(substituted << (8 * t), 11);
  }
  return table;
}

constexpr std::array<RoundTable, 4> kRoundTables = {FoldedTable(0), FoldedTable(1), FoldedTable(2),
                                                    FoldedTable(3)};

// f(0): the bytes E4, 75, 46, 1D (S2S1 up to S8S7) rotated left by 11.
static_assert((kRoundTables[0][0] ^ kRoundTables[1][0] ^ kRoundTables[2][0] ^ kRoundTables[3][0]) ==
              RotateLeft(0x1D4675E4u, 11));

inline std::uint32_t F(std::uint32_t x) {
  return kRoundTables[0][x & 0xFF] ^ kRoundTables[1][(x >> 8) & 0xFF] ^
         kRoundTables[2][(x >> 16) & 0xFF] ^ kRoundTables[3][x >> 24];
}

enum class Direction { kEncrypt, kDecrypt };

// Encryption takes the key words three times forward (K0, K1, ..., K7) and
// once backward (K7, ..., K0); decryption once forward and three times
// backward. Rounds go in pairs, so pair p of 16 uses two consecutive words.
template <Direction direction>
constexpr bool ForwardPair(std::size_t pair) {
  return direction == Direction::kEncrypt ? pair < 12 : pair < 4;
}

// The halves n1, n2 of Lanes blocks at once; they are not exchanged after
// the last round. The rounds of independent blocks are interleaved, so that
// their table lookups overlap instead of waiting on each other.
template <std::size_t Lanes, Direction direction>
inline void Rounds(const std::array<std::uint32_t, 8>& k, std::array<std::uint32_t, Lanes>& n1,
                   std::array<std::uint32_t, Lanes>& n2) {
  // Unrolled, so that the key words are fixed per round and the halves of
  // every lane stay in registers.
#pragma GCC unroll 16
  for (std::size_t pair = 0; pair < 16; ++pair) {
    const std::size_t i = 2 * (pair % 4);
    const bool forward = ForwardPair<direction>(pair);
    const std::uint32_t a = forward ? k[i] : k[7 - i];
    const std::uint32_t b = forward ? k[i + 1] : k[6 - i];
#pragma GCC unroll 8
    for (std::size_t n = 0; n < Lanes; ++n) n2[n] ^= F(n1[n] + a);
#pragma GCC unroll 8
    for (std::size_t n = 0; n < Lanes; ++n) n1[n] ^= F(n2[n] + b);
  }
}

// Lanes blocks from source to dest, the halves as little-endian words: the
// result is (n2, n1).
template <std::size_t Lanes, Direction direction>
inline void Transform(const std::array<std::uint32_t, 8>& k, const std::uint8_t* source,
                      std::uint8_t* dest) {
  std::array<std::uint32_t, Lanes> n1;
  std::array<std::uint32_t, Lanes> n2;
  for (std::size_t n = 0; n < Lanes; ++n) {
    n1[n] = LoadLE32(source + 8 * n);
    n2[n] = LoadLE32(source + 8 * n + 4);
  }
  Rounds<Lanes, direction>(k, n1, n2);
  for (std::size_t n = 0; n < Lanes; ++n) {
    StoreLE32(dest + 8 * n, n2[n]);
    StoreLE32(dest + 8 * n + 4, n1[n]);
  }
}

constexpr std::size_t kLanes = 4;

template <Direction direction>
void TransformBlocks(const std::array<std::uint32_t, 8>& k, const std::uint8_t* source,
                     std::uint8_t* dest, std::size_t count) {
  for (; count >= kLanes; count -= kLanes, source += 8 * kLanes, dest += 8 * kLanes) {
    Transform<kLanes, direction>(k, source, dest);
  }
  for (; count > 0; --count, source += 8, dest += 8) Transform<1, direction>(k, source, dest);
}

}  // namespace

namespace gost {
std::uint32_t RoundFunction(std::uint32_t x) {
  return F(x);
}
}  // namespace gost

TCipher_Gost::TCipher_Gost(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Gost::ClassType() const {
  return CipherClassOf<TCipher_Gost>();
}

void TCipher_Gost::EncryptBlock(std::uint8_t* block) {
  Transform<1, Direction::kEncrypt>(ScheduleAs<KeySchedule>().key, block, block);
}

void TCipher_Gost::DecryptBlock(std::uint8_t* block) {
  Transform<1, Direction::kDecrypt>(ScheduleAs<KeySchedule>().key, block, block);
}

void TCipher_Gost::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Direction::kEncrypt>(ScheduleAs<KeySchedule>().key, source, dest, count);
}

void TCipher_Gost::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Direction::kDecrypt>(ScheduleAs<KeySchedule>().key, source, dest, count);
}

// The register stays in two words from block to block, instead of passing
// through memory between the chaining step and the block function.
void TCipher_Gost::EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                                  FeedbackRule rule) {
  const std::array<std::uint32_t, 8>& k = ScheduleAs<KeySchedule>().key;
  std::uint8_t* const feedback = MutableFeedback().data();
  std::uint32_t register_low = LoadLE32(feedback);
  std::uint32_t register_high = LoadLE32(feedback + 4);
  std::array<std::uint32_t, 1> n1;
  std::array<std::uint32_t, 1> n2;
  for (; count > 0; --count, source += 8, dest += 8) {
    n1[0] = LoadLE32(source) ^ register_low;
    n2[0] = LoadLE32(source + 4) ^ register_high;
    Rounds<1, Direction::kEncrypt>(k, n1, n2);
    StoreLE32(dest, n2[0]);
    StoreLE32(dest + 4, n1[0]);
    if (rule == FeedbackRule::kCiphertext) {
      register_low = n2[0];
      register_high = n1[0];
    } else {
      register_low ^= n2[0];
      register_high ^= n1[0];
    }
  }
  StoreLE32(feedback, register_low);
  StoreLE32(feedback + 4, register_high);
}

// There is no key expansion: the schedule is the key padded with zero bytes.
void TCipher_Gost::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  std::array<std::uint8_t, kContext.MaxKeySize> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  std::array<std::uint32_t, 8>& k = ScheduleAs<KeySchedule>().key;
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = LoadLE32(padded.data() + 4 * i);
  SecureWipe(padded.data(), padded.size());

  FinishInit(ivector);
}

}  // namespace vantrel
