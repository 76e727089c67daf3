// The payload of a sealed file: a 16-byte nonce, then the plain text in
// chunks of 64 KiB, each encrypted with ChaCha20-Poly1305 under the payload
// key. A chunk's AEAD nonce is its index as an 11-byte big-endian counter
// and a last byte that is 1 for the final chunk and 0 before it, so that
// chunks cannot be reordered, dropped at the end or moved to another file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vantrel/protection/streams.h"
#include "vantrel/seal/recipient.h"

namespace vantrel::seal {

inline constexpr std::size_t kChunkSize = 64 << 10;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;
inline constexpr std::size_t kPayloadNonceSize = 16;

// The payload key and the chunk counter, shared by both directions.
class ChunkCipher {
 public:
  ChunkCipher(const TFileKey& file_key, std::span<const std::uint8_t, kPayloadNonceSize> nonce);
  ~ChunkCipher();
  ChunkCipher(const ChunkCipher&) = delete;
  ChunkCipher& operator=(const ChunkCipher&) = delete;

  // Encrypts the next chunk; sealed must have room for plain.size() + 16.
  void Seal(std::span<const std::uint8_t> plain, bool final, std::uint8_t* sealed);
  // Decrypts the next chunk into plain (room for sealed.size() - 16) when it
  // authenticates with the given final flag; the counter moves on only then.
  bool Open(std::span<const std::uint8_t> sealed, bool final, std::uint8_t* plain);
  // The index of the next chunk.
  std::uint64_t Index() const { return index_; }

 private:
  std::array<std::uint8_t, 12> Nonce(bool final) const;

  std::array<std::uint8_t, 32> key_{};
  std::uint64_t index_ = 0;
};

// Writes a payload: the nonce at once, then a chunk each time 64 KiB are
// gathered and more follow. Finish seals the rest as the final chunk.
class PayloadWriter {
 public:
  PayloadWriter(TStream& dest, const TFileKey& file_key);
  ~PayloadWriter();  // wipes the gathered plain text

  void Write(std::span<const std::uint8_t> data);
  void Finish();

 private:
  TStream& dest_;
  std::unique_ptr<ChunkCipher> cipher_;
  std::vector<std::uint8_t> plain_;
  std::size_t pending_ = 0;
  std::vector<std::uint8_t> sealed_;
};

// Reads a payload one chunk ahead of what it hands out, so that it knows
// which chunk is the last: every chunk it answers has authenticated, and the
// final one with its final flag.
class PayloadReader {
 public:
  // Reads the nonce; raises ESealError kTruncated when it is incomplete.
  PayloadReader(TStream& source, const TFileKey& file_key);
  ~PayloadReader();  // wipes the plain text

  // The plain text of the next chunk, valid until the next call; empty once
  // the final chunk has been answered. Raises ESealError kTruncated,
  // kTrailingData or kDamagedChunk.
  std::span<const std::uint8_t> Next();

 private:
  TStream& source_;
  std::unique_ptr<ChunkCipher> cipher_;
  std::vector<std::uint8_t> sealed_;  // a sealed chunk and one byte of what follows
  std::size_t carried_ = 0;           // bytes already in sealed_ from the last read
  std::vector<std::uint8_t> plain_;
  bool ended_ = false;
};

}  // namespace vantrel::seal
