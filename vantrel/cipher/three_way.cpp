#include "vantrel/cipher/three_way.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

using Words = std::array<std::uint32_t, 3>;
using RoundConstants = std::array<std::uint32_t, 12>;

// The key schedule, as native words.
struct KeySchedule {
  Words encrypt_key;
  RoundConstants encrypt_constants;  // from 0B0B
  Words decrypt_key;                 // mu(theta(encrypt_key))
  RoundConstants decrypt_constants;  // from B1B1
};
static_assert(sizeof(KeySchedule) == TCipher_3Way::kContext.ScheduleSize);

// Twelve constants from a start value: each is the previous one shifted
// left by one and reduced by 11011 when bit 16 is set.
constexpr RoundConstants GenerateRoundConstants(std::uint32_t start) {
  RoundConstants constants{};
  std::uint32_t value = start;
  for (std::uint32_t& constant : constants) {
    constant = value;
    value <<= 1;
    if ((value & 0x10000) != 0) value ^= 0x11011;
  }
  return constants;
}

constexpr RoundConstants kEncryptConstants = GenerateRoundConstants(0x0B0B);
constexpr RoundConstants kDecryptConstants = GenerateRoundConstants(0xB1B1);

// The linear mixing step. Written out, each output word is the xor of
// thirteen shifted input words; the shifts by 16 and most of those by 8 pair
// up into rotations of a[0] ^ a[1] ^ a[2], which all three words share.
Words Theta(const Words& a) {
  const std::uint32_t all = a[0] ^ a[1] ^ a[2];
  const std::uint32_t shared = std::rotl(all, 16) ^ std::rotl(all, 8);
  Words b;
#pragma GCC unroll 3
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint32_t a0 = a[i];
    const std::uint32_t a1 = a[(i + 1) % 3];
    const std::uint32_t a2 = a[(i + 2) % 3];
    b[i] = a0 ^ shared ^ (a0 << 24) ^ (a0 >> 24) ^ (a1 << 8) ^ (a2 >> 8);
  }
  return b;
}

// The nonlinear step.
Words Gamma(const Words& a) {
  return {a[0] ^ (a[1] | ~a[2]), a[1] ^ (a[2] | ~a[0]), a[2] ^ (a[0] | ~a[1])};
}

Words Pi1(const Words& a) {
  return {RotateRight(a[0], 10), a[1], RotateLeft(a[2], 1)};
}

Words Pi2(const Words& a) {
  return {RotateLeft(a[0], 1), a[1], RotateRight(a[2], 10)};
}

Words Rho(const Words& a) {
  return Pi2(Gamma(Pi1(Theta(a))));
}

// Reverses the order of the 32 bits of x: neighbouring bits, pairs, nibbles,
// then bytes are exchanged. Inline here, where BitReverse32 of the utilities
// would look up the processor level on every call of every block.
constexpr std::uint32_t ReverseBits(std::uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return std::rotl(x, 16);
}
static_assert(ReverseBits(0x12345678u) == 0x1E6A2C48u);

// Reverses the order of all 96 bits.
constexpr Words Mu(const Words& a) {
  return {ReverseBits(a[2]), ReverseBits(a[1]), ReverseBits(a[0])};
}

void AddRoundKey(Words& a, const Words& k, std::uint32_t constant) {
  a[0] ^= k[0] ^ (constant << 16);
  a[1] ^= k[1];
  a[2] ^= k[2] ^ constant;
}

Words LoadWords(const std::uint8_t* bytes) {
  return {LoadLE32(bytes), LoadLE32(bytes + 4), LoadLE32(bytes + 8)};
}

void StoreWords(std::uint8_t* bytes, const Words& a) {
  for (std::size_t i = 0; i < a.size(); ++i) StoreLE32(bytes + 4 * i, a[i]);
}

enum class Direction { kEncrypt, kDecrypt };

// Lanes blocks at once from source to dest: eleven rounds and the output
// transformation. Encryption and decryption differ only in the key and
// constants, and decryption's mu around them. The rounds of independent
// blocks are interleaved, so that their dependency chains overlap.
template <std::size_t Lanes, Direction direction>
inline void Transform(const KeySchedule& schedule, const std::uint8_t* source, std::uint8_t* dest) {
  constexpr bool kDecrypt = direction == Direction::kDecrypt;
  const Words& k = kDecrypt ? schedule.decrypt_key : schedule.encrypt_key;
  const RoundConstants& constants =
      kDecrypt ? schedule.decrypt_constants : schedule.encrypt_constants;
  std::array<Words, Lanes> a;
  for (std::size_t n = 0; n < Lanes; ++n) {
    a[n] = LoadWords(source + 12 * n);
    if constexpr (kDecrypt) a[n] = Mu(a[n]);
  }
  // Unrolled, so that the words of every lane stay in registers.
#pragma GCC unroll 11
  for (std::size_t i = 0; i + 1 < constants.size(); ++i) {
    for (std::size_t n = 0; n < Lanes; ++n) {
      AddRoundKey(a[n], k, constants[i]);
      a[n] = Rho(a[n]);
    }
  }
  for (std::size_t n = 0; n < Lanes; ++n) {
    AddRoundKey(a[n], k, constants.back());
    a[n] = Theta(a[n]);
    if constexpr (kDecrypt) a[n] = Mu(a[n]);
    StoreWords(dest + 12 * n, a[n]);
  }
}

constexpr std::size_t kLanes = 2;

template <Direction direction>
void TransformBlocks(const KeySchedule& schedule, const std::uint8_t* source, std::uint8_t* dest,
                     std::size_t count) {
  for (; count >= kLanes; count -= kLanes, source += 12 * kLanes, dest += 12 * kLanes) {
    Transform<kLanes, direction>(schedule, source, dest);
  }
  for (; count > 0; --count, source += 12, dest += 12) {
    Transform<1, direction>(schedule, source, dest);
  }
}

}  // namespace

TCipher_3Way::TCipher_3Way(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_3Way::ClassType() const {
  return CipherClassOf<TCipher_3Way>();
}

void TCipher_3Way::EncryptBlock(std::uint8_t* block) {
  Transform<1, Direction::kEncrypt>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_3Way::DecryptBlock(std::uint8_t* block) {
  Transform<1, Direction::kDecrypt>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_3Way::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Direction::kEncrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
}

void TCipher_3Way::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                 std::size_t count) {
  TransformBlocks<Direction::kDecrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
}

void TCipher_3Way::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  std::array<std::uint8_t, kContext.MaxKeySize> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  KeySchedule& layout = ScheduleAs<KeySchedule>();
  layout.encrypt_key = LoadWords(padded.data());
  layout.encrypt_constants = kEncryptConstants;
  layout.decrypt_key = Mu(Theta(layout.encrypt_key));
  layout.decrypt_constants = kDecryptConstants;
  SecureWipe(padded.data(), padded.size());

  FinishInit(ivector);
}

}  // namespace vantrel
