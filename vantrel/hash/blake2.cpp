/*
 * Computes BLAKE2b and BLAKE2s digests with one set of templates, each parameterised by a policy
 * struct that supplies the word type, rotation amounts, round count, starting words and
 * compression routine. TBlake2Hash holds the key, salt, personalisation, digest size and tree-node
 * settings; on every Reset, StartDigest packs them into a parameter block, and Start derives the
 * chaining words from it and queues the padded key as the first block. Absorb always keeps the
 * message's last block pending, so that Finish can compress it with the final flag set.
 * Compression runs on the vector routines when they were built and the processor has the needed
 * features, otherwise on the portable one. Destructors wipe the key material and the hash state.
 */
#include "vantrel/hash/blake2.h"

#include <algorithm>
#include <bit>
#include <string>

#include "vantrel/hash/blake2_rounds.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace detail {
namespace {

// What differs between the two members: word type, rotations, round count,
// starting values and the vector compression.
struct Blake2b {
  using Word = std::uint64_t;
  static constexpr int kRounds = 12;
  // Rotation amounts in the order the four steps of g apply them.
  static constexpr std::array<int, 4> kRotations = {32, 24, 16, 63};
  static constexpr const std::array<Word, 8>& kIv = kBlake2bIv;
  static Word Load(const std::uint8_t* p) { return LoadLE64(p); }
  static void Compress(Word* chain, const std::uint8_t* blocks, std::size_t count,
                       std::uint64_t counter, Word final_flag, Word last_node_flag) {
    // The vector routine is used only when it was built and the processor reports AVX2; every
    // other case takes the portable loop.
    if (kBlake2VectorRoundsBuilt && HasCpuFeatures(kCpuAvx2)) {
      CompressBlake2bAvx2(chain, blocks, count, counter, final_flag, last_node_flag);
    } else {
      CompressBlake2bPortable(chain, blocks, count, counter, final_flag, last_node_flag);
    }
  }
};

struct Blake2s {
  using Word = std::uint32_t;
  static constexpr int kRounds = 10;
  static constexpr std::array<int, 4> kRotations = {16, 12, 8, 7};
  static constexpr const std::array<Word, 8>& kIv = kBlake2sIv;
  static Word Load(const std::uint8_t* p) { return LoadLE32(p); }
  static void Compress(Word* chain, const std::uint8_t* blocks, std::size_t count,
                       std::uint64_t counter, Word final_flag, Word last_node_flag) {
    // BLAKE2s needs both SSSE3 and SSE4.1 for its vector routine.
    if (kBlake2VectorRoundsBuilt && HasCpuFeatures(kCpuSsse3 | kCpuSse41)) {
      CompressBlake2sSse41(chain, blocks, count, counter, final_flag, last_node_flag);
    } else {
      CompressBlake2sPortable(chain, blocks, count, counter, final_flag, last_node_flag);
    }
  }
};

template <class P>
void CompressPortable(typename P::Word* chain, const std::uint8_t* blocks, std::size_t count,
                      std::uint64_t counter, typename P::Word final_flag,
                      typename P::Word last_node_flag) {
  using Word = typename P::Word;
  constexpr int kWordBits = 8 * sizeof(Word);
  // counter is the byte count through the current block, so it advances by one block (128 bytes
  // for BLAKE2b, 64 for BLAKE2s) per iteration.
  for (; count != 0; --count, blocks += 16 * sizeof(Word), counter += 16 * sizeof(Word)) {
    Word m[16];
    for (int i = 0; i < 16; ++i) m[i] = P::Load(blocks + i * sizeof(Word));
    Word v[16];
    for (int i = 0; i < 8; ++i) {
      v[i] = chain[i];
      v[i + 8] = P::kIv[i];
    }
    // The low counter word goes into v[12]. For 32-bit words v[13] takes the counter's upper 32
    // bits; for 64-bit words the counter fits in v[12] and v[13] gets zero, which also avoids a
    // shift that would move live bits into the wrong word.
    v[12] ^= static_cast<Word>(counter);
    v[13] ^= static_cast<Word>(kWordBits == 64 ? 0 : counter >> 32);
    // Both flags are either all ones or zero, as Finish and Absorb pass them.
    v[14] ^= final_flag;
    v[15] ^= last_node_flag;
    // Mixes the four state words a, b, c, d with the two message words x and y, using the member's
    // four rotation amounts.
    auto g = [&v](int a, int b, int c, int d, Word x, Word y) {
      v[a] += v[b] + x;
      v[d] = std::rotr(static_cast<Word>(v[d] ^ v[a]), P::kRotations[0]);
      v[c] += v[d];
      v[b] = std::rotr(static_cast<Word>(v[b] ^ v[c]), P::kRotations[1]);
      v[a] += v[b] + y;
      v[d] = std::rotr(static_cast<Word>(v[d] ^ v[a]), P::kRotations[2]);
      v[c] += v[d];
      v[b] = std::rotr(static_cast<Word>(v[b] ^ v[c]), P::kRotations[3]);
    };
#pragma GCC unroll 12
    for (int r = 0; r < P::kRounds; ++r) {
      const auto& s = kBlake2Schedule[r];
      // Four column steps, then four diagonal steps, each taking its message words through the
      // round's schedule row.
      g(0, 4, 8, 12, m[s[0]], m[s[1]]);
      g(1, 5, 9, 13, m[s[2]], m[s[3]]);
      g(2, 6, 10, 14, m[s[4]], m[s[5]]);
      g(3, 7, 11, 15, m[s[6]], m[s[7]]);
      g(0, 5, 10, 15, m[s[8]], m[s[9]]);
      g(1, 6, 11, 12, m[s[10]], m[s[11]]);
      g(2, 7, 8, 13, m[s[12]], m[s[13]]);
      g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // Feed-forward: each chaining word takes the xor of both halves of the working state.
    for (int i = 0; i < 8; ++i) chain[i] ^= v[i] ^ v[i + 8];
  }
}

// Reset, Absorb and Finish of both members over their state.
template <class P>
void Start(Blake2State<typename P::Word>& state, std::span<const std::uint8_t> parameter_block,
           std::span<const std::uint8_t> key) {
  for (std::size_t i = 0; i < 8; ++i) {
    // Parameter-block words are read little-endian, like message words.
    state.chain[i] = P::kIv[i] ^ P::Load(parameter_block.data() + i * sizeof(typename P::Word));
  }
  state.pending.fill(0);
  state.pending_size = 0;
  state.compressed = 0;
  // The key, filled up with zeros to a block, is the first block of a keyed
  // message; it stays pending like any block that may be the last.
  if (!key.empty()) {
    // pending was zeroed just above, so a key shorter than a block is followed by zeros.
    std::copy(key.begin(), key.end(), state.pending.begin());
    state.pending_size = state.pending.size();
  }
}

template <class P>
void Absorb(Blake2State<typename P::Word>& state, std::span<const std::uint8_t> data) {
  constexpr std::size_t kBlock = Blake2State<typename P::Word>::kBlockSize;
  // The pending block is compressed only once more bytes follow it, so that
  // Finish finds the last block of the message still pending.
  if (data.size() <= kBlock - state.pending_size) {
    std::copy(data.begin(), data.end(), state.pending.begin() + state.pending_size);
    state.pending_size += data.size();
    return;
  }
  if (state.pending_size != 0) {
    const std::size_t room = kBlock - state.pending_size;
    std::copy_n(data.begin(), room, state.pending.begin() + state.pending_size);
    data = data.subspan(room);
    // The counter is raised before compressing because it must include the bytes of the block
    // being compressed.
    state.compressed += kBlock;
    P::Compress(state.chain.data(), state.pending.data(), 1, state.compressed, 0, 0);
  }
  // Whole blocks straight from the caller's data, all but the last (which
  // may be the final block and is kept with the 1 to kBlock bytes after them).
  const std::size_t whole = (data.size() - 1) / kBlock;
  if (whole != 0) {
    // The counter of the first of these blocks is one block past compressed; CompressPortable
    // advances it for each block after that.
    P::Compress(state.chain.data(), data.data(), whole, state.compressed + kBlock, 0, 0);
    state.compressed += whole * kBlock;
    data = data.subspan(whole * kBlock);
  }
  std::copy(data.begin(), data.end(), state.pending.begin());
  state.pending_size = data.size();
}

// last_node: the final block is also that of the last node on its level of
// a tree.
template <class P>
void Finish(Blake2State<typename P::Word>& state, bool last_node) {
  using Word = typename P::Word;
  // The counter counts only real bytes. A 3-byte message finishes with counter 3, and an empty
  // unkeyed message compresses one all-zero block with counter 0.
  std::fill(state.pending.begin() + state.pending_size, state.pending.end(), 0);
  state.compressed += state.pending_size;
  P::Compress(state.chain.data(), state.pending.data(), 1, state.compressed, ~Word{0},
              last_node ? ~Word{0} : Word{0});
  // Clears the message tail from pending after use.
  state.pending.fill(0);
  state.pending_size = 0;
}

template <class Word>
void Wipe(Blake2State<Word>& state) {
  SecureWipe(&state, sizeof(state));
}

}  // namespace

void CompressBlake2bPortable(std::uint64_t* chain, const std::uint8_t* blocks, std::size_t count,
                             std::uint64_t counter, std::uint64_t final_flag,
                             std::uint64_t last_node_flag) {
  CompressPortable<Blake2b>(chain, blocks, count, counter, final_flag, last_node_flag);
}

void CompressBlake2sPortable(std::uint32_t* chain, const std::uint8_t* blocks, std::size_t count,
                             std::uint64_t counter, std::uint32_t final_flag,
                             std::uint32_t last_node_flag) {
  CompressPortable<Blake2s>(chain, blocks, count, counter, final_flag, last_node_flag);
}

#if !defined(__x86_64__) && !defined(__i386__)
void CompressBlake2bAvx2(std::uint64_t*, const std::uint8_t*, std::size_t, std::uint64_t,
                         std::uint64_t, std::uint64_t) {}
void CompressBlake2sSse41(std::uint32_t*, const std::uint8_t*, std::size_t, std::uint64_t,
                          std::uint32_t, std::uint32_t) {}
#endif

}  // namespace detail

TBlake2Hash::TBlake2Hash(TProtection* successor, std::int32_t max_digest_size)
    : THash(successor),
      max_digest_size_(max_digest_size),
      digest_size_(max_digest_size),
      next_digest_size_(max_digest_size) {}

TBlake2Hash::~TBlake2Hash() {
  SecureWipe(key_.data(), key_.size());
  SecureWipe(&key_size_, sizeof(key_size_));
  SecureWipe(salt_.data(), salt_.size());
  SecureWipe(personalization_.data(), personalization_.size());
}

void TBlake2Hash::CheckLength(std::string_view field, std::size_t size, std::size_t limit) const {
  if (size <= limit) return;
  // The message names the concrete class, the field, the limit and the rejected size.
  throw EProtection(std::string(ClassType().ClassName()) + " takes a " + std::string(field) +
                    " of at most " + std::to_string(limit) + " bytes, not " + std::to_string(size));
}

void TBlake2Hash::SetKey(std::span<const std::uint8_t> key) {
  // A key may be at most max_digest_size_ bytes long.
  CheckLength("key", key.size(), static_cast<std::size_t>(max_digest_size_));
  // The old key is wiped first, so no byte of a longer previous key remains past the new
  // key_size_.
  SecureWipe(key_.data(), key_.size());
  std::copy(key.begin(), key.end(), key_.begin());
  key_size_ = key.size();
}

void TBlake2Hash::SetSalt(std::span<const std::uint8_t> salt) {
  CheckLength("salt", salt.size(), static_cast<std::size_t>(max_digest_size_) / 4);
  // Zeroed first, so a shorter salt is padded with zeros rather than with the previous salt's
  // bytes.
  salt_.fill(0);
  std::copy(salt.begin(), salt.end(), salt_.begin());
}

void TBlake2Hash::SetPersonalization(std::span<const std::uint8_t> personalization) {
  // Personalisation shares the salt's limit: a quarter of max_digest_size_.
  CheckLength("personalization", personalization.size(),
              static_cast<std::size_t>(max_digest_size_) / 4);
  personalization_.fill(0);
  std::copy(personalization.begin(), personalization.end(), personalization_.begin());
}

void TBlake2Hash::ChangeDigestSize(std::int32_t bytes) {
  // The size is not checked here and takes effect only at the next StartDigest, that is, the next
  // Reset.
  next_digest_size_ = bytes;
}

void TBlake2Hash::SetTreeNode(const TBlake2TreeNode& node) {
  // With the 6-byte offset field, node offsets must be below 2^48; the 8-byte field takes any
  // 64-bit value.
  const std::size_t offset_bytes = max_digest_size_ == 64 ? 8 : 6;
  if (node.depth == 0) {
    throw EProtection(std::string(ClassType().ClassName()) + " takes a depth of 1 to 255, not 0");
  }
  // The offset_bytes < 8 test keeps the code from shifting a 64-bit value by 64.
  if (offset_bytes < 8 && node.node_offset >> (8 * offset_bytes) != 0) {
    throw EProtection(std::string(ClassType().ClassName()) + " takes a node offset below 2^" +
                      std::to_string(8 * offset_bytes));
  }
  CheckLength("inner digest", node.inner_size, static_cast<std::size_t>(max_digest_size_));
  tree_node_ = node;
}

void TBlake2Hash::StartDigest(std::span<std::uint8_t> parameter_block) {
  // Digest length, key length, fan-out, depth, leaf length, node offset, node
  // depth and inner length lead the block (fan-out 1 and depth 1 with zeros
  // after them for sequential hashing); salt and personalisation fill its
  // second half.
  digest_size_ = next_digest_size_;
  // The zero fill also clears every reserved byte the stores below skip.
  std::fill(parameter_block.begin(), parameter_block.end(), 0);
  // The digest and key lengths are truncated to one byte each.
  parameter_block[0] = static_cast<std::uint8_t>(digest_size_);
  parameter_block[1] = static_cast<std::uint8_t>(key_size_);
  parameter_block[2] = tree_node_.fanout;
  parameter_block[3] = tree_node_.depth;
  StoreLE32(parameter_block.data() + 4, tree_node_.leaf_size);
  // The node offset: 8 bytes in BLAKE2b's 64-byte block, 6 in BLAKE2s's.
  const std::size_t offset_end = parameter_block.size() == 64 ? 16 : 14;
  for (std::size_t i = 8; i < offset_end; ++i) {
    parameter_block[i] = static_cast<std::uint8_t>(tree_node_.node_offset >> (8 * (i - 8)));
  }
  // Node depth and inner length directly follow the node offset in either layout.
  parameter_block[offset_end] = tree_node_.node_depth;
  parameter_block[offset_end + 1] = tree_node_.inner_size;
  // Latched here, so a tree node set in mid-message affects the final flags only after the next
  // Reset.
  last_node_ = tree_node_.last_node;
  // The field is 16 bytes for a 64-byte block, putting the salt at byte 32 and the personalisation
  // at 48; a 32-byte block gives 8-byte fields at 16 and 24.
  const std::size_t field = parameter_block.size() / 4;
  std::copy_n(salt_.begin(), field, parameter_block.begin() + 2 * field);
  std::copy_n(personalization_.begin(), field, parameter_block.begin() + 3 * field);
}

THash_BLAKE2b::~THash_BLAKE2b() {
  detail::Wipe(state_);
}

void THash_BLAKE2b::Reset() {
  // Left uninitialised, because StartDigest overwrites all 64 bytes.
  std::array<std::uint8_t, 64> parameters;
  StartDigest(parameters);
  detail::Start<detail::Blake2b>(state_, parameters, Key());
  // The base class is reset only after the member state has been restarted.
  THash::Reset();
}

void THash_BLAKE2b::Absorb(std::span<const std::uint8_t> data) {
  detail::Absorb<detail::Blake2b>(state_, data);
}

void THash_BLAKE2b::Finish() {
  // The last-node flag latched at Reset decides whether the final block also carries the tree's
  // last-node flag.
  detail::Finish<detail::Blake2b>(state_, LastNode());
  THash::Finish();
}

THash_BLAKE2s::~THash_BLAKE2s() {
  detail::Wipe(state_);
}

void THash_BLAKE2s::Reset() {
  std::array<std::uint8_t, 32> parameters;
  StartDigest(parameters);
  detail::Start<detail::Blake2s>(state_, parameters, Key());
  THash::Reset();
}

void THash_BLAKE2s::Absorb(std::span<const std::uint8_t> data) {
  detail::Absorb<detail::Blake2s>(state_, data);
}

void THash_BLAKE2s::Finish() {
  detail::Finish<detail::Blake2s>(state_, LastNode());
  THash::Finish();
}

}  // namespace vantrel
