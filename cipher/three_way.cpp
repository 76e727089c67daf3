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

// Reverses the order of all 96 bits.
Words Mu(const Words& a) {
  return {BitReverse32(a[2]), BitReverse32(a[1]), BitReverse32(a[0])};
}

void AddRoundKey(Words& a, const Words& k, std::uint32_t constant) {
  a[0] ^= k[0] ^ (constant << 16);
  a[1] ^= k[1];
  a[2] ^= k[2] ^ constant;
}

// Eleven rounds and the output transformation; encryption and decryption
// differ only in the key and constants (and decryption's mu around it).
Words Rounds(Words a, const Words& k, const RoundConstants& constants) {
  // Unrolled, so that the three words stay in registers at every
  // optimisation level.
#pragma GCC unroll 11
  for (std::size_t i = 0; i + 1 < constants.size(); ++i) {
    AddRoundKey(a, k, constants[i]);
    a = Rho(a);
  }
  AddRoundKey(a, k, constants.back());
  return Theta(a);
}

Words LoadWords(const std::uint8_t* bytes) {
  return {LoadLE32(bytes), LoadLE32(bytes + 4), LoadLE32(bytes + 8)};
}

void StoreWords(std::uint8_t* bytes, const Words& a) {
  for (std::size_t i = 0; i < a.size(); ++i) StoreLE32(bytes + 4 * i, a[i]);
}

}  // namespace

TCipher_3Way::TCipher_3Way(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_3Way::ClassType() const {
  return CipherClassOf<TCipher_3Way>();
}

void TCipher_3Way::EncryptBlock(std::uint8_t* block) {
  const KeySchedule& layout = ScheduleAs<KeySchedule>();
  StoreWords(block, Rounds(LoadWords(block), layout.encrypt_key, layout.encrypt_constants));
}

void TCipher_3Way::DecryptBlock(std::uint8_t* block) {
  const KeySchedule& layout = ScheduleAs<KeySchedule>();
  StoreWords(block, Mu(Rounds(Mu(LoadWords(block)), layout.decrypt_key, layout.decrypt_constants)));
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
