#include "vantrel/cipher/shark.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vantrel/cipher/square_field.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

using square::FieldMultiply;
using Box = std::array<std::uint8_t, 256>;
using Matrix = std::array<std::array<std::uint8_t, 8>, 8>;
using WordTable = std::array<std::uint64_t, 256>;
using KeySet = TCipher_Shark::KeySet;
using KeyWord = TCipher_Shark::KeyWord;

constexpr int kRounds = TCipher_Shark::kRounds;
constexpr std::size_t kWorkKeySize = 16;

// The diffusion matrix G and its inverse G' over the field.
constexpr Matrix kG = {{
    {0xCE, 0x95, 0x57, 0x82, 0x8A, 0x19, 0xB0, 0x01},
    {0xE7, 0xFE, 0x05, 0xD2, 0x52, 0xC1, 0x88, 0xF1},
    {0xB9, 0xDA, 0x4D, 0xD1, 0x9E, 0x17, 0x83, 0x86},
    {0xD0, 0x9D, 0x26, 0x2C, 0x5D, 0x9F, 0x6D, 0x75},
    {0x52, 0xA9, 0x07, 0x6C, 0xB9, 0x8F, 0x70, 0x17},
    {0x87, 0x28, 0x3A, 0x5A, 0xF4, 0x33, 0x0B, 0x6C},
    {0x74, 0x51, 0x15, 0xCF, 0x09, 0xA4, 0x62, 0x09},
    {0x0B, 0x31, 0x7F, 0x86, 0xBE, 0x05, 0x83, 0x34},
}};
constexpr Matrix kInverseG = {{
    {0xE7, 0x30, 0x90, 0x85, 0xD0, 0x4B, 0x91, 0x41},
    {0x53, 0x95, 0x9B, 0xA5, 0x96, 0xBC, 0xA1, 0x68},
    {0x02, 0x45, 0xF7, 0x65, 0x5C, 0x1F, 0xB6, 0x52},
    {0xA2, 0xCA, 0x22, 0x94, 0x44, 0x63, 0x2A, 0xA2},
    {0xFC, 0x67, 0x8E, 0x10, 0x29, 0x75, 0x85, 0x71},
    {0x24, 0x45, 0xA2, 0xCF, 0x2F, 0x22, 0xC1, 0x0E},
    {0xA1, 0xF1, 0x71, 0x40, 0x91, 0x27, 0x18, 0xA5},
    {0x56, 0xF4, 0xAF, 0x32, 0xD2, 0xA4, 0xDC, 0x71},
}};

constexpr bool IsInversePair(const Matrix& a, const Matrix& b) {
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 8; ++j) {
      std::uint8_t sum = 0;
      for (std::size_t k = 0; k < 8; ++k) sum ^= FieldMultiply(a[i][k], b[k][j]);
      if (sum != (i == j ? 1 : 0)) return false;
    }
  }
  return true;
}
static_assert(IsInversePair(kG, kInverseG));

// The byte vector of a word takes element 0 from its most significant byte.
constexpr std::uint8_t Element(std::uint64_t word, std::size_t i) {
  return static_cast<std::uint8_t>(word >> (8 * (7 - i)));
}

// Table j, entry x: column j of the matrix multiplied by box[x], row 0 in the
// most significant byte. Xoring the tables for the eight elements of a
// vector gives the matrix times the substituted vector.
constexpr std::array<WordTable, 8> RoundTables(const Matrix& matrix, const Box& box) {
  std::array<WordTable, 8> tables{};
  for (std::size_t j = 0; j < 8; ++j) {
    for (std::size_t x = 0; x < 256; ++x) {
      std::uint64_t word = 0;
      for (std::size_t row = 0; row < 8; ++row)
        word = word << 8 | FieldMultiply(matrix[row][j], box[x]);
      tables[j][x] = word;
    }
  }
  return tables;
}

constexpr std::array<WordTable, 8> kEncryptTables = RoundTables(kG, square::kSBox);
constexpr std::array<WordTable, 8> kDecryptTables = RoundTables(kInverseG, square::kInverseSBox);

std::uint64_t Substitute(std::uint64_t word, const Box& box) {
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < 8; ++i) result = result << 8 | box[Element(word, i)];
  return result;
}

enum class Direction { kEncrypt, kDecrypt };

// Five table rounds, then key, box alone and the last key, on Lanes words at
// once. The rounds of independent words are interleaved, so that their table
// lookups overlap instead of waiting on each other.
template <std::size_t Lanes, Direction direction>
inline void Crypt(std::array<std::uint64_t, Lanes>& words, const KeySet& keys) {
  constexpr bool kEncrypt = direction == Direction::kEncrypt;
  const auto& tables = kEncrypt ? kEncryptTables : kDecryptTables;
  const auto& box = kEncrypt ? square::kSBox : square::kInverseSBox;
#pragma GCC unroll 5
  for (int round = 0; round < kRounds - 1; ++round) {
    const std::uint64_t key = keys[round].Value();
    for (std::uint64_t& x : words) {
      const std::uint64_t in = x ^ key;
      std::uint64_t next = 0;
      for (std::size_t j = 0; j < 8; ++j) next ^= tables[j][Element(in, j)];
      x = next;
    }
  }
  for (std::uint64_t& x : words) {
    x = Substitute(x ^ keys[kRounds - 1].Value(), box) ^ keys[kRounds].Value();
  }
}

// Lanes blocks from source to dest, each block the little-endian word that
// Crypt takes.
template <std::size_t Lanes, Direction direction>
inline void CryptLanes(const KeySet& keys, const std::uint8_t* source, std::uint8_t* dest) {
  std::array<std::uint64_t, Lanes> words;
  for (std::size_t n = 0; n < Lanes; ++n) words[n] = LoadLE64(source + 8 * n);
  Crypt<Lanes, direction>(words, keys);
  for (std::size_t n = 0; n < Lanes; ++n) StoreLE64(dest + 8 * n, words[n]);
}

constexpr std::size_t kLanes = 4;
constexpr std::size_t kBlockBytes = TCipher_Shark::kContext.BlockSize;

template <Direction direction>
void CryptBlocks(const KeySet& keys, const std::uint8_t* source, std::uint8_t* dest,
                 std::size_t count) {
  for (; count >= kLanes; count -= kLanes) {
    CryptLanes<kLanes, direction>(keys, source, dest);
    source += kBlockBytes * kLanes;
    dest += kBlockBytes * kLanes;
  }
  for (; count > 0; --count, source += kBlockBytes, dest += kBlockBytes) {
    CryptLanes<1, direction>(keys, source, dest);
  }
}

}  // namespace

std::uint64_t TCipher_Shark::TransformL(std::uint64_t word) {
  std::uint64_t result = 0;
  for (const auto& row : kInverseG) {
    std::uint8_t sum = 0;
    for (std::size_t k = 0; k < 8; ++k) sum ^= FieldMultiply(row[k], Element(word, k));
    result = result << 8 | sum;
  }
  return result;
}

TCipher_Shark::TCipher_Shark(TProtection* successor) : TCipher(kContext, successor) {}

const TCipherClass& TCipher_Shark::ClassType() const {
  return CipherClassOf<TCipher_Shark>();
}

void TCipher_Shark::EncryptBlock(std::uint8_t* block) {
  CryptLanes<1, Direction::kEncrypt>(ScheduleAs<Schedule>().encrypt, block, block);
}

void TCipher_Shark::DecryptBlock(std::uint8_t* block) {
  CryptLanes<1, Direction::kDecrypt>(ScheduleAs<Schedule>().decrypt, block, block);
}

void TCipher_Shark::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                  std::size_t count) {
  CryptBlocks<Direction::kEncrypt>(ScheduleAs<Schedule>().encrypt, source, dest, count);
}

void TCipher_Shark::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest,
                                  std::size_t count) {
  CryptBlocks<Direction::kDecrypt>(ScheduleAs<Schedule>().decrypt, source, dest, count);
}

void TCipher_Shark::Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector) {
  key = key.first(static_cast<std::size_t>(ClampKeySize(static_cast<std::int64_t>(key.size()))));

  std::array<std::uint8_t, kWorkKeySize> work_key{};
  std::copy(key.begin(), key.end(), work_key.begin());

  // The starting key set: the first seven entries of the first encryption
  // table, the last one through L.
  KeySet start_keys;
  for (std::size_t i = 0; i < start_keys.size(); ++i) {
    start_keys[i] = KeyWord::Of(kEncryptTables[0][i]);
  }
  start_keys[kRounds] = KeyWord::Of(TransformL(start_keys[kRounds].Value()));

  // Feedback chain over the key words: eight work-key bytes each, first byte
  // most significant, taken cyclically from work-key byte 1 on.
  Schedule& keys = ScheduleAs<Schedule>();
  std::array<std::uint64_t, 1> chain{};
  std::uint64_t key_word = 0;
  std::size_t next_byte = 1;
  for (KeyWord& round_key : keys.encrypt) {
    key_word = 0;
    for (int n = 0; n < 8; ++n) {
      key_word = key_word << 8 | work_key[next_byte];
      next_byte = (next_byte + 1) % kWorkKeySize;
    }
    Crypt<1, Direction::kEncrypt>(chain, start_keys);
    chain[0] ^= key_word;
    round_key = KeyWord::Of(chain[0]);
  }
  keys.encrypt[kRounds] = KeyWord::Of(TransformL(keys.encrypt[kRounds].Value()));

  keys.decrypt[0] = keys.encrypt[kRounds];
  for (int i = 1; i < kRounds; ++i) {
    keys.decrypt[i] = KeyWord::Of(TransformL(keys.encrypt[kRounds - i].Value()));
  }
  keys.decrypt[kRounds] = keys.encrypt[0];

  SecureWipe(work_key.data(), work_key.size());
  SecureWipe(start_keys.data(), sizeof(start_keys));
  SecureWipe(chain.data(), sizeof(chain));
  SecureWipe(&key_word, sizeof(key_word));

  FinishInit(ivector);
}

}  // namespace vantrel
