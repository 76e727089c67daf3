#include "vantrel/cipher/blowfish.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vantrel/cipher/blowfish_tables.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr int kRounds = 16;

// The key schedule: the four key-dependent S-boxes, then the P-array.
struct KeySchedule {
  std::array<std::array<std::uint32_t, 256>, 4> s;
  std::array<std::uint32_t, kRounds + 2> p;
};
static_assert(sizeof(KeySchedule) == TCipher_Blowfish::kContext.ScheduleSize);

// F(x) = ((S0[x >> 24] + S1[(x >> 16) & 255]) ^ S2[(x >> 8) & 255]) + S3[x & 255].
inline std::uint32_t RoundFunction(const KeySchedule& k, std::uint32_t x) {
  return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 0xFF]) ^ k.s[2][(x >> 8) & 0xFF]) +
         k.s[3][x & 0xFF];
}

enum class Direction { kEncrypt, kDecrypt };

// The halves of Lanes blocks, as big-endian words.
template <std::size_t Lanes>
struct Halves {
  std::array<std::uint32_t, Lanes> left;
  std::array<std::uint32_t, Lanes> right;
};

// The published 16 rounds with the final exchange of the halves undone, on
// Lanes blocks at once. Deciphering walks the P-array backwards. The rounds of
// independent blocks are interleaved, so that their table lookups overlap
// instead of waiting on each other.
template <std::size_t Lanes, Direction direction>
inline void Walk(const KeySchedule& k, Halves<Lanes>& h) {
  const auto key = [&](int round) {
    return direction == Direction::kEncrypt ? k.p[round] : k.p[kRounds + 1 - round];
  };
  for (std::size_t n = 0; n < Lanes; ++n) h.left[n] ^= key(0);
    // Unrolled, so that the halves of every lane stay in registers.
#pragma GCC unroll 16
  for (int round = 1; round <= kRounds; ++round) {
#pragma GCC unroll 4
    for (std::size_t n = 0; n < Lanes; ++n) {
      const std::uint32_t next = h.right[n] ^ key(round) ^ RoundFunction(k, h.left[n]);
      h.right[n] = h.left[n];
      h.left[n] = next;
    }
  }
  for (std::size_t n = 0; n < Lanes; ++n) {
    const std::uint32_t left = h.right[n] ^ key(kRounds + 1);
    h.right[n] = h.left[n];
    h.left[n] = left;
  }
}

// Lanes blocks from source to dest. Each block is read and written as one
// 8-byte word, so that a chained mode reads it back without a stall.
template <std::size_t Lanes, Direction direction>
inline void WalkBytes(const KeySchedule& k, const std::uint8_t* source, std::uint8_t* dest) {
  Halves<Lanes> h;
  for (std::size_t n = 0; n < Lanes; ++n) {
    const std::uint64_t block = LoadBE64(source + 8 * n);
    h.left[n] = static_cast<std::uint32_t>(block >> 32);
    h.right[n] = static_cast<std::uint32_t>(block);
  }
  Walk<Lanes, direction>(k, h);
  for (std::size_t n = 0; n < Lanes; ++n) {
    StoreBE64(dest + 8 * n, std::uint64_t{h.left[n]} << 32 | h.right[n]);
  }
}

constexpr std::size_t kLanes = 4;

template <Direction direction>
void WalkBlocks(const KeySchedule& k, const std::uint8_t* source, std::uint8_t* dest,
                std::size_t count) {
  for (; count >= kLanes; count -= kLanes, source += 8 * kLanes, dest += 8 * kLanes) {
    WalkBytes<kLanes, direction>(k, source, dest);
  }
  for (; count > 0; --count, source += 8, dest += 8) WalkBytes<1, direction>(k, source, dest);
}

}  // namespace

TCipher_Blowfish::TCipher_Blowfish(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Blowfish::ClassType() const {
  return CipherClassOf<TCipher_Blowfish>();
}

void TCipher_Blowfish::EncryptBlock(std::uint8_t* block) {
  WalkBytes<1, Direction::kEncrypt>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_Blowfish::DecryptBlock(std::uint8_t* block) {
  WalkBytes<1, Direction::kDecrypt>(ScheduleAs<KeySchedule>(), block, block);
}

void TCipher_Blowfish::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                     std::size_t count) {
  WalkBlocks<Direction::kEncrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
}

void TCipher_Blowfish::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                     std::size_t count) {
  WalkBlocks<Direction::kDecrypt>(ScheduleAs<KeySchedule>(), source, dest, count);
}

// The register stays in two words from block to block.
void TCipher_Blowfish::EncryptChained(const std::uint8_t* source, std::uint8_t* dest,
                                      std::size_t count, FeedbackRule rule) {
  const KeySchedule& k = ScheduleAs<KeySchedule>();
  std::uint8_t* const feedback = MutableFeedback().data();
  std::uint32_t register_left = LoadBE32(feedback);
  std::uint32_t register_right = LoadBE32(feedback + 4);
  Halves<1> h;
  for (; count > 0; --count, source += 8, dest += 8) {
    const std::uint64_t plain = LoadBE64(source);
    h.left[0] = static_cast<std::uint32_t>(plain >> 32) ^ register_left;
    h.right[0] = static_cast<std::uint32_t>(plain) ^ register_right;
    Walk<1, Direction::kEncrypt>(k, h);
    StoreBE64(dest, std::uint64_t{h.left[0]} << 32 | h.right[0]);
    if (rule == FeedbackRule::kCiphertext) {
      register_left = h.left[0];
      register_right = h.right[0];
    } else {
      register_left ^= h.left[0];
      register_right ^= h.right[0];
    }
  }
  StoreBE32(feedback, register_left);
  StoreBE32(feedback + 4, register_right);
}

void TCipher_Blowfish::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  KeySchedule& k = ScheduleAs<KeySchedule>();
  for (std::size_t box = 0; box < k.s.size(); ++box) {
    std::copy(blowfish::kInitialS[box].begin(), blowfish::kInitialS[box].end(), k.s[box].begin());
  }
  std::copy(blowfish::kInitialP.begin(), blowfish::kInitialP.end(), k.p.begin());

  // The key bytes cycle over the 72 bytes of the P-array as big-endian words.
  if (!key.empty()) {
    std::size_t j = 0;
    for (std::uint32_t& p : k.p) {
      std::uint32_t word = 0;
      for (int n = 0; n < 4; ++n) {
        word = (word << 8) | key[j];
        j = (j + 1) % key.size();
      }
      p ^= word;
    }
  }

  // Repeated encryption of a chained work block replaces P, then S0..S3, two
  // words at a time.
  std::array<std::uint8_t, 8> work{};
  const auto replace_words = [&](std::span<std::uint32_t> words) {
    for (std::size_t i = 0; i < words.size(); i += 2) {
      EncryptBlock(work.data());
      words[i] = LoadBE32(work.data());
      words[i + 1] = LoadBE32(work.data() + 4);
    }
  };
  replace_words(k.p);
  for (auto& box : k.s) replace_words(box);
  SecureWipe(work.data(), work.size());

  FinishInit(ivector);
}

}  // namespace vantrel
