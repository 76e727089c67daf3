// BLAKE2b and BLAKE2s (RFC 7693): the 64-bit and the 32-bit member of the
// family, each with a digest length chosen per object, an optional key, a
// salt and a personalisation. Both keep the last block of the message pending
// until Finish, which compresses it with the final-block flag.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The digest is the chaining words as they lie in memory, each stored
// little-endian, so the storage is only right on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the BLAKE2 digest buffer assumes a little-endian host");

namespace detail {

// What a BLAKE2 object holds between calls to Absorb: the chaining words, the
// pending block (the last bytes given, up to a whole block, which may turn out
// to be the final one), how many bytes it holds, and the count of bytes
// compressed so far, the key block included.
template <class Word>
struct Blake2State {
  static constexpr std::size_t kBlockSize = 16 * sizeof(Word);
  std::array<Word, 8> chain{};
  std::array<std::uint8_t, kBlockSize> pending{};
  std::size_t pending_size = 0;
  std::uint64_t compressed = 0;
};

}  // namespace detail

// The place of a BLAKE2 digest as a node of a tree (RFC 7693's parameter
// block): the defaults are those of sequential hashing, a tree of one node.
struct TBlake2TreeNode {
  // Children of a node (0: unlimited) and levels of the tree (1 to 255).
  // @{
  std::uint8_t fanout = 1;
  std::uint8_t depth = 1;
  // @}
  // Bytes of input to a leaf (0: unlimited).
  std::uint32_t leaf_size = 0;
  // The node's place on its level (below 2^48 for BLAKE2s) and its level
  // (0 for the leaves).
  // @{
  std::uint64_t node_offset = 0;
  std::uint8_t node_depth = 0;
  // @}
  // The digest length of the inner nodes, 0 in sequential hashing.
  std::uint8_t inner_size = 0;
  // The node is the last one on its level: its final block carries the
  // last-node flag.
  bool last_node = false;
};

// What BLAKE2b and BLAKE2s share: the digest length, key, salt and
// personalisation of an object. Each is set on the object, takes effect at
// the next Reset, survives Reset and Clone, and is overwritten with zeros
// when the object is destroyed. Only the derived classes are created.
class VANTREL_EXPORT TBlake2Hash : public THash {
 public:
  // The digest length in force since the last Reset, in bytes.
  std::int32_t DigestSize() const override { return digest_size_; }

  // The key of a keyed digest (a MAC in its own right): 1 to MaxDigestSize
  // bytes, or none for an unkeyed digest. Raises EProtection for a longer key.
  void SetKey(std::span<const std::uint8_t> key);
  // The salt and the personalisation: up to a quarter of MaxDigestSize bytes
  // each (16 for BLAKE2b, 8 for BLAKE2s), filled up with zeros; empty for
  // none. Raises EProtection for a longer one.
  // @{
  void SetSalt(std::span<const std::uint8_t> salt);
  void SetPersonalization(std::span<const std::uint8_t> personalization);
  // @}
  // The node of a tree that the digest is (the default: sequential hashing).
  // Raises EProtection for a depth of 0, an inner digest length
  // above MaxDigestSize or, for BLAKE2s, a node offset of 2^48 or more.
  void SetTreeNode(const TBlake2TreeNode& node);

 protected:
  // The longest key, and the longest salt and personalisation, of either
  // class (BLAKE2b's), which the storage of every object holds.
  // @{
  static constexpr std::size_t kMaxKeySize = 64;
  static constexpr std::size_t kMaxFieldSize = 16;
  // @}

  // A new object whose digests are max_digest_size bytes long until
  // SetDigestSize chooses another length.
  TBlake2Hash(TProtection* successor, std::int32_t max_digest_size);
  // The copy behind Clone: the parameters are copied with the state.
  TBlake2Hash(const TBlake2Hash& original) = default;
  // Overwrites the key, salt and personalisation with zeros.
  ~TBlake2Hash() override;

  // The length takes effect at the next Reset.
  void ChangeDigestSize(std::int32_t bytes) override;

  // The parameter block of the object's next digest (as long as two chaining
  // words times eight: 64 bytes for BLAKE2b, 32 for BLAKE2s), and the key to
  // absorb as a first block of its own. Reset calls StartDigest first, which
  // also puts the chosen digest length in force.
  // @{
  void StartDigest(std::span<std::uint8_t> parameter_block);
  std::span<const std::uint8_t> Key() const { return {key_.data(), key_size_}; }
  // @}
  // Whether the final block of the digest begun at the last Reset carries the
  // last-node flag.
  bool LastNode() const { return last_node_; }

 private:
  // Raises EProtection unless size <= limit, naming the class and the field.
  void CheckLength(std::string_view field, std::size_t size, std::size_t limit) const;

  std::int32_t max_digest_size_;
  std::int32_t digest_size_;
  std::int32_t next_digest_size_;
  std::array<std::uint8_t, kMaxKeySize> key_{};
  std::size_t key_size_ = 0;
  std::array<std::uint8_t, kMaxFieldSize> salt_{};
  std::array<std::uint8_t, kMaxFieldSize> personalization_{};
  TBlake2TreeNode tree_node_;
  bool last_node_ = false;  // of the digest in progress
};

// BLAKE2b: 64-bit words, 128-byte blocks, twelve rounds, digests of 1 to 64
// bytes (64 unless chosen), keys of up to 64 bytes, 16-byte salt and
// personalisation.
class VANTREL_EXPORT THash_BLAKE2b final : public TBlake2Hash {
 public:
  // Class name, digest sizes and block size in bytes and known-answer
  // digest (of the longest digest), for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_BLAKE2b";
  static constexpr std::int32_t kDigestSize = 64;
  static constexpr std::int32_t kMinDigestSize = 1;
  static constexpr std::int32_t kMaxDigestSize = 64;
  static constexpr std::int32_t kBlockSize = 128;
  static constexpr std::array<std::uint8_t, 64> kSelfTestDigest = {
      0x72, 0x85, 0xFF, 0x3E, 0x8B, 0xD7, 0x68, 0xD6, 0x9B, 0xE6, 0x2B, 0x3B, 0xF1,
      0x87, 0x65, 0xA3, 0x25, 0x91, 0x7F, 0xA9, 0x74, 0x4A, 0xC2, 0xF5, 0x82, 0xA2,
      0x08, 0x50, 0xBC, 0x2B, 0x11, 0x41, 0xED, 0x1B, 0x3E, 0x45, 0x28, 0x59, 0x5A,
      0xCC, 0x90, 0x77, 0x2B, 0xDF, 0x2D, 0x37, 0xDC, 0x8A, 0x47, 0x13, 0x0B, 0x44,
      0xF3, 0x3A, 0x02, 0xE8, 0x73, 0x0E, 0x5A, 0xD8, 0xE1, 0x66, 0xE8, 0x88,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_BLAKE2b(TProtection* successor = nullptr)
      : TBlake2Hash(successor, kMaxDigestSize) {}
  // Overwrites the chaining words and the pending block with zeros.
  ~THash_BLAKE2b() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_BLAKE2b>(); }

  // Sets the starting values from the parameters and takes in the key block.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Compresses the pending block as the final one.
  void Finish() override;
  // The chaining words: starting values after Reset, the digest after Finish.
  std::uint8_t* DigestBuffer() override {
    return reinterpret_cast<std::uint8_t*>(state_.chain.data());
  }

 private:
  detail::Blake2State<std::uint64_t> state_;
};

// BLAKE2s: 32-bit words, 64-byte blocks, ten rounds, digests of 1 to 32
// bytes (32 unless chosen), keys of up to 32 bytes, 8-byte salt and
// personalisation.
class VANTREL_EXPORT THash_BLAKE2s final : public TBlake2Hash {
 public:
  // Class name, digest sizes and block size in bytes and known-answer
  // digest (of the longest digest), for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_BLAKE2s";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::int32_t kMinDigestSize = 1;
  static constexpr std::int32_t kMaxDigestSize = 32;
  static constexpr std::int32_t kBlockSize = 64;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0x6F, 0x4D, 0xF5, 0x11, 0x6A, 0x6F, 0x33, 0x2E, 0xDA, 0xB1, 0xD9,
      0xE1, 0x0E, 0xE8, 0x7D, 0xF6, 0x55, 0x7B, 0xEA, 0xB6, 0x25, 0x9D,
      0x76, 0x63, 0xF3, 0xBC, 0xD5, 0x72, 0x2C, 0x13, 0xF1, 0x89,
  };
  // @}

  // A new object with the given successor (may be null); Reset starts a digest.
  explicit THash_BLAKE2s(TProtection* successor = nullptr)
      : TBlake2Hash(successor, kMaxDigestSize) {}
  // Overwrites the chaining words and the pending block with zeros.
  ~THash_BLAKE2s() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_BLAKE2s>(); }

  // Sets the starting values from the parameters and takes in the key block.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  void Absorb(std::span<const std::uint8_t> data) override;
  // Compresses the pending block as the final one.
  void Finish() override;
  // The chaining words: starting values after Reset, the digest after Finish.
  std::uint8_t* DigestBuffer() override {
    return reinterpret_cast<std::uint8_t*>(state_.chain.data());
  }

 private:
  detail::Blake2State<std::uint32_t> state_;
};

}  // namespace vantrel
