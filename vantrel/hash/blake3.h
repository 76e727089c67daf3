// BLAKE3: a hash over a binary tree of 1024-byte chunks, in three modes
// (hash, keyed hash with a 32-byte key, and key derivation from a context
// string), with output of any length. Chunks are compressed several at a time
// in the processor's vector lanes, and the subtrees of one large input can be
// spread over threads: for memory (AbsorbInThreads), streams (AbsorbStream)
// and files (AbsorbFile). Every road gives the bytes of the one-thread
// streaming Absorb.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"
#include "vantrel/protection/streams.h"

namespace vantrel {

// The key and the digest are stored as little-endian words.
static_assert(std::endian::native == std::endian::little,
              "the BLAKE3 digest buffer assumes a little-endian host");

namespace detail {

// Eight 32-bit words: a key or the chaining value of a node.
using Blake3ChainValue = std::array<std::uint32_t, 8>;

// A finished subtree of the message: its chaining value, its first chunk and
// its number of chunks (a power of two, the first chunk a multiple of it).
struct Blake3Subtree {
  Blake3ChainValue cv{};
  std::uint64_t first_chunk = 0;
  std::uint64_t chunks = 0;
};

// The finished subtrees left of the chunk in progress, largest first, which
// merge as soon as two of them are siblings; it never holds more than one per
// bit of a 64-bit chunk count.
struct Blake3SubtreeStack {
  std::array<Blake3Subtree, 64> entries{};
  std::size_t size = 0;

  bool empty() const { return size == 0; }
  const Blake3Subtree& back() const { return entries[size - 1]; }
  void pop_back() { --size; }
  void push_back(const Blake3Subtree& subtree) { entries[size++] = subtree; }
};

// The chunk in progress: the chaining value so far, the last block given (up
// to 64 bytes, kept until more bytes follow, for it may be the chunk's last),
// the count of blocks compressed before it, and the chunk's index.
struct Blake3ChunkState {
  Blake3ChainValue cv{};
  std::array<std::uint8_t, 64> block{};
  std::uint32_t block_size = 0;
  std::uint32_t blocks_done = 0;
  std::uint64_t index = 0;
};

// A node whose compression is still to come: its chaining value in, its
// block, its counter and flags. The root, once the message is complete, is
// kept as such a node: every block of output is compressed from it, with the
// block's number as the counter.
struct Blake3Node {
  Blake3ChainValue cv{};
  std::array<std::uint8_t, 64> block{};
  std::uint32_t block_size = 0;
  std::uint64_t counter = 0;
  std::uint32_t flags = 0;
};

// The tree of one message: the chunk in progress and the subtrees before it.
struct Blake3Tree {
  Blake3ChunkState chunk;
  Blake3SubtreeStack done;
};

}  // namespace detail

// BLAKE3 with a digest of 32 bytes unless SetDigestSize chooses another
// length (1 byte up to 2^31 - 1 bytes; each a prefix of the longer ones). The
// mode and its key are set on the object (SetKey, SetDeriveKeyContext,
// ClearKey), take effect at the next Reset, survive Reset and Clone, and are
// overwritten with zeros when the object is destroyed.
//
// A digest of a large file on every core:
//   THash_BLAKE3 hash;
//   hash.Reset();
//   hash.AbsorbFile("big.iso");       // as many threads as the hardware has
//   hash.Finish();                    // hash.Digest() holds the 32 bytes
class VANTREL_EXPORT THash_BLAKE3 final : public THash {
 public:
  // Class name, digest sizes and block size in bytes and known-answer
  // digest, for HashClassOf.
  // @{
  static constexpr std::string_view kClassName = "THash_BLAKE3";
  static constexpr std::int32_t kDigestSize = 32;
  static constexpr std::int32_t kMinDigestSize = 1;
  static constexpr std::int32_t kMaxDigestSize = std::numeric_limits<std::int32_t>::max();
  static constexpr bool kExtendableOutput = true;
  static constexpr std::int32_t kBlockSize = 64;
  static constexpr std::array<std::uint8_t, 32> kSelfTestDigest = {
      0xC1, 0x90, 0x12, 0xCC, 0x2A, 0xAF, 0x0D, 0xC3, 0xD8, 0xE5, 0xC4,
      0x5A, 0x1B, 0x79, 0x11, 0x4D, 0x2D, 0xF4, 0x2A, 0xBB, 0x2A, 0x41,
      0x0B, 0xF5, 0x4B, 0xE0, 0x9E, 0x89, 0x1A, 0xF0, 0x6F, 0xF8,
  };
  // @}
  // Bytes of the key of the keyed mode.
  static constexpr std::size_t kKeySize = 32;
  // A thread count that lets the library choose: as many threads as the
  // hardware runs at once, for inputs large enough to repay starting them.
  static constexpr unsigned kAutomaticThreads = 0;

  // A new object in the hash mode with the given successor (may be null);
  // Reset starts a digest.
  explicit THash_BLAKE3(TProtection* successor = nullptr);
  // Overwrites the key, the tree and the digest with zeros.
  ~THash_BLAKE3() override;

  const THashClass& ClassType() const override { return HashClassOf<THash_BLAKE3>(); }

  // The keyed mode with this key of kKeySize bytes; raises EProtection for a
  // key of another length.
  void SetKey(std::span<const std::uint8_t> key);
  // The key derivation mode: the digest is key material derived from the
  // absorbed input for this context, which should be a hard-coded, globally
  // unique text naming the application and the purpose.
  void SetDeriveKeyContext(std::string_view context);
  // Back to the hash mode, forgetting the key.
  void ClearKey();

  // The digest length of the object, in bytes.
  std::int32_t DigestSize() const override { return digest_size_; }

  // Starts a digest in the mode set on the object.
  void Reset() override;
  // Keeps the std::string_view form in view, which the override would hide.
  using THash::Absorb;
  // Absorbs data on this thread alone.
  void Absorb(std::span<const std::uint8_t> data) override;
  // Completes the message and writes the first DigestSize bytes of output to
  // DigestBuffer. Absorbing more bytes afterwards extends the message.
  void Finish() override;
  // The key after Reset (which a MAC successor keys), the digest after Finish.
  std::uint8_t* DigestBuffer() override { return digest_.data(); }
  // Output bytes from position on, as many as out holds: out is the same as
  // those bytes of a digest of position + out.size() bytes. Only after
  // Finish; raises EProtection before.
  void OutputAt(std::uint64_t position, std::span<std::uint8_t> out) const;

  // Absorbs data as Absorb does, with its whole subtrees spread over up to
  // threads threads (1: this thread alone). Returns when every thread has
  // ended; an error in any of them is raised here.
  void AbsorbInThreads(std::span<const std::uint8_t> data, unsigned threads = kAutomaticThreads);
  // Absorbs the stream from its position to its end. A TFileStream over a
  // regular file is read by the threads at their own offsets, and left at
  // its end; any other stream (a pipe, a device) is read once in order, in
  // large blocks whose subtrees are spread over the threads. Raises
  // EStreamError for a failed read or a file that ends before its size.
  void AbsorbStream(TStream& stream, unsigned threads = kAutomaticThreads);
  // Opens the file for reading with sharing open to all and absorbs all of
  // it as AbsorbStream does; raises EFOpenError when it cannot be opened.
  void AbsorbFile(const std::string& file_name, unsigned threads = kAutomaticThreads);

 protected:
  // Takes the new length at once; after Finish the digest buffer is filled
  // to the new length.
  void ChangeDigestSize(std::int32_t bytes) override;

 private:
  // The key words of the message in progress: read from the digest buffer at
  // the first use after Reset, so that a MAC successor's change counts.
  const detail::Blake3ChainValue& MessageKey();
  // Writes the first DigestSize bytes of output to the digest buffer.
  void FillDigest();

  // The mode's flags and key (the starting values, the caller's key, or the
  // key derived from the context).
  std::uint32_t mode_flags_ = 0;
  detail::Blake3ChainValue mode_key_{};
  detail::Blake3ChainValue message_key_{};
  bool message_key_read_ = false;
  detail::Blake3Tree tree_;
  bool finished_ = false;
  detail::Blake3Node root_;
  std::int32_t digest_size_ = kDigestSize;
  // At least 32 bytes, so that it can hold the key between Reset and Finish.
  std::vector<std::uint8_t> digest_;
};

}  // namespace vantrel
