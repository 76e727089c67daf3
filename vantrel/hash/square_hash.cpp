#include "vantrel/hash/square_hash.h"

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/square_hash_tables.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

using Words4 = std::array<std::uint32_t, 4>;

constexpr Words4 kMD5StartWords = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr int kRounds = 8;

std::size_t ByteOf(std::uint32_t word, std::size_t index) {
  return (word >> (8 * index)) & 0xFF;
}

// Square's column mixing of one round-key word.
std::uint32_t MixColumn(std::uint32_t word) {
  const auto& t = square_hash::kMixTable;
  return t[ByteOf(word, 0)] ^ std::rotl(t[ByteOf(word, 1)], 8) ^ std::rotl(t[ByteOf(word, 2)], 16) ^
         std::rotl(t[ByteOf(word, 3)], 24);
}

// Round keys K0..K8; K0..K7 already passed through the column mixing, so that
// the table rounds can add them directly.
std::array<Words4, kRounds + 1> RoundKeys(const Words4& key) {
  std::array<Words4, kRounds + 1> keys;
  keys[0] = key;
  for (int r = 1; r <= kRounds; ++r) {
    const Words4& prev = keys[r - 1];
    Words4& next = keys[r];
    next[0] = prev[0] ^ RotateRight(prev[3], 8) ^ (std::uint32_t{1} << (r - 1));
    next[1] = prev[1] ^ next[0];
    next[2] = prev[2] ^ next[1];
    next[3] = prev[3] ^ next[2];
  }
  for (int r = 0; r < kRounds; ++r) {
    for (std::uint32_t& word : keys[r]) word = MixColumn(word);
  }
  return keys;
}

}  // namespace

namespace detail {

Words4 SquareEncrypt(const Words4& key, std::span<const std::uint8_t, 16> block) {
  const std::array<Words4, kRounds + 1> keys = RoundKeys(key);
  Words4 s;
  for (std::size_t j = 0; j < 4; ++j) s[j] = LoadLE32(&block[4 * j]) ^ keys[0][j];
  const auto& t = square_hash::kRoundTables;
  // Byte j of every input word goes to output word j: the transposition, the
  // S-box and the column mixing in one table step.
  for (int r = 1; r < kRounds; ++r) {
    Words4 next;
    for (std::size_t j = 0; j < 4; ++j) {
      next[j] = t[0][ByteOf(s[0], j)] ^ t[1][ByteOf(s[1], j)] ^ t[2][ByteOf(s[2], j)] ^
                t[3][ByteOf(s[3], j)] ^ keys[r][j];
    }
    s = next;
  }
  const auto& box = square_hash::kSBox;
  Words4 out;
  for (std::size_t j = 0; j < 4; ++j) {
    out[j] =
        (std::uint32_t{box[ByteOf(s[0], j)]} | std::uint32_t{box[ByteOf(s[1], j)]} << 8 |
         std::uint32_t{box[ByteOf(s[2], j)]} << 16 | std::uint32_t{box[ByteOf(s[3], j)]} << 24) ^
        keys[kRounds][j];
  }
  SecureWipe(s.data(), sizeof(s));
  return out;
}

}  // namespace detail

THash_Square::THash_Square(TProtection* successor) : THash(successor) {}

THash_Square::~THash_Square() {
  SecureWipe(chain_words_.data(), sizeof(chain_words_));
  BlockFraming(buffer_).Wipe();
}

std::uint8_t* THash_Square::DigestBuffer() {
  return reinterpret_cast<std::uint8_t*>(chain_words_.data());
}

void THash_Square::Reset() {
  BlockFraming(buffer_).Reset();
  chain_words_ = kMD5StartWords;
  THash::Reset();
}

// Each block is enciphered under the chaining value; the feed-forward adds
// byte j of that block, as a number from 0 to 255, into word j. It depends on
// the block alone, so the digest does not depend on how the input was cut
// into Absorb calls. The block may lie in the chaining words themselves (the
// keystream absorbs the digest buffer, which is a whole block), so its bytes
// are read before the new chaining value is written.
void THash_Square::CompressBlocks(const std::uint8_t* data, std::size_t count) {
  for (; count != 0; --count, data += kBlockSize) {
    const std::span<const std::uint8_t, kBlockSize> block(data, kBlockSize);
    const std::array<std::uint8_t, 4> feed_forward = {block[0], block[1], block[2], block[3]};
    const Words4 cipher = detail::SquareEncrypt(chain_words_, block);
    for (std::size_t j = 0; j < 4; ++j) chain_words_[j] = cipher[j] ^ feed_forward[j];
  }
}

void THash_Square::Absorb(std::span<const std::uint8_t> data) {
  BlockFraming(buffer_).Absorb(data, [this](const std::uint8_t* blocks, std::size_t count) {
    CompressBlocks(blocks, count);
  });
}

void THash_Square::Finish() {
  BlockFraming(buffer_).Finish(
      {.padding_byte = 0x80, .length_order = std::endian::little},
      [this](const std::uint8_t* blocks, std::size_t count) { CompressBlocks(blocks, count); });
  THash::Finish();
}

}  // namespace vantrel
