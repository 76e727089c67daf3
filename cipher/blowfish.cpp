#include "cipher/blowfish.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "cipher/blowfish_tables.h"
#include "protection/utils.h"

namespace vantrel {

namespace {

constexpr std::size_t kSBoxWords = 256;
constexpr std::size_t kSBoxesWords = 4 * kSBoxWords;
constexpr std::size_t kPWords = 18;  // P[0..17], after the S-boxes in the schedule
constexpr int kRounds = 16;

// F(x) = ((S0[x >> 24] + S1[(x >> 16) & 255]) ^ S2[(x >> 8) & 255]) + S3[x & 255].
inline std::uint32_t RoundFunction(const std::uint32_t* s, std::uint32_t x) {
  return ((s[x >> 24] + s[kSBoxWords + ((x >> 16) & 0xFF)]) ^
          s[2 * kSBoxWords + ((x >> 8) & 0xFF)]) +
         s[3 * kSBoxWords + (x & 0xFF)];
}

}  // namespace

TCipher_Blowfish::TCipher_Blowfish(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Blowfish::ClassType() const {
  return CipherClassOf<TCipher_Blowfish>();
}

// The published 16 rounds with the final exchange of the halves undone; the
// halves are big-endian words.
void TCipher_Blowfish::EncryptBlock(std::uint8_t* block) {
  const std::uint32_t* s = ScheduleWords<std::uint32_t>().data();
  const std::uint32_t* p = s + kSBoxesWords;
  std::uint32_t left = LoadBE32(block) ^ p[0];
  std::uint32_t right = LoadBE32(block + 4);
  for (int i = 1; i <= kRounds; ++i) {
    const std::uint32_t next = right ^ p[i] ^ RoundFunction(s, left);
    right = left;
    left = next;
  }
  StoreBE32(block, right ^ p[kRounds + 1]);
  StoreBE32(block + 4, left);
}

// The same walk with the P-array taken backwards.
void TCipher_Blowfish::DecryptBlock(std::uint8_t* block) {
  const std::uint32_t* s = ScheduleWords<std::uint32_t>().data();
  const std::uint32_t* p = s + kSBoxesWords;
  std::uint32_t left = LoadBE32(block) ^ p[kRounds + 1];
  std::uint32_t right = LoadBE32(block + 4);
  for (int i = kRounds; i >= 1; --i) {
    const std::uint32_t next = right ^ p[i] ^ RoundFunction(s, left);
    right = left;
    left = next;
  }
  StoreBE32(block, right ^ p[0]);
  StoreBE32(block + 4, left);
}

void TCipher_Blowfish::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  std::uint32_t* s = ScheduleWords<std::uint32_t>().data();
  std::uint32_t* p = s + kSBoxesWords;
  for (std::size_t box = 0; box < blowfish::kInitialS.size(); ++box) {
    std::copy(blowfish::kInitialS[box].begin(), blowfish::kInitialS[box].end(),
              s + box * kSBoxWords);
  }
  std::copy(blowfish::kInitialP.begin(), blowfish::kInitialP.end(), p);

  // The key bytes cycle over the 72 bytes of the P-array as big-endian words.
  if (!key.empty()) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < kPWords; ++i) {
      std::uint32_t word = 0;
      for (int n = 0; n < 4; ++n) {
        word = (word << 8) | key[j];
        j = (j + 1) % key.size();
      }
      p[i] ^= word;
    }
  }

  // Repeated encryption of a chained work block replaces P, then S0..S3, two
  // words at a time.
  std::array<std::uint8_t, 8> work{};
  const auto replace_words = [&](std::uint32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
      EncryptBlock(work.data());
      words[i] = LoadBE32(work.data());
      words[i + 1] = LoadBE32(work.data() + 4);
    }
  };
  replace_words(p, kPWords);
  replace_words(s, kSBoxesWords);
  SecureWipe(work.data(), work.size());

  FinishInit(ivector);
}

}  // namespace vantrel
