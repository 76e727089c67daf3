// The payload of a sealed file: a 16-byte nonce, then the plain text in
// chunks of 64 KiB, each encrypted with ChaCha20-Poly1305 under the payload
// key. A chunk's AEAD nonce is its index as an 11-byte big-endian counter
// and a last byte that is 1 for the final chunk and 0 before it, so that
// chunks cannot be reordered, dropped at the end or moved to another file.
//
// Both directions work on a batch of chunks at a time (one unless asked
// otherwise), read straight into their buffers: memory stays a few batches
// whatever the file's size.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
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
// Chunks handled together unless another count is asked for.
inline constexpr std::size_t kDefaultBatch = 1;

// The payload key; seals and opens the chunk of a given index.
class ChunkCipher {
 public:
  ChunkCipher(const TFileKey& file_key, std::span<const std::uint8_t, kPayloadNonceSize> nonce);
  ~ChunkCipher();
  ChunkCipher(const ChunkCipher&) = delete;
  ChunkCipher& operator=(const ChunkCipher&) = delete;

  // Encrypts a chunk; sealed must have room for plain.size() + 16.
  void Seal(std::uint64_t index, std::span<const std::uint8_t> plain, bool final,
            std::uint8_t* sealed) const;
  // Decrypts a chunk into plain (room for sealed.size() - 16) when it
  // authenticates with the given index and final flag.
  bool Open(std::uint64_t index, std::span<const std::uint8_t> sealed, bool final,
            std::uint8_t* plain) const;

 private:
  std::array<std::uint8_t, 32> key_{};
};

// Writes a payload: the nonce at once, then a batch of chunks each time a
// batch is gathered and more bytes follow. Finish seals the rest, the last
// chunk as the final one.
class PayloadWriter {
 public:
  PayloadWriter(TStream& dest, const TFileKey& file_key, std::size_t batch = kDefaultBatch);
  ~PayloadWriter();  // wipes the gathered plain text

  void Write(std::span<const std::uint8_t> data);
  // Reads from source straight into the batch, sealing a full batch first
  // once more bytes follow it; answers the count read, 0 at the source's end.
  std::int64_t ReadFrom(TStream& source);
  void Finish();

 private:
  // Seals the gathered bytes as chunks and writes them; the last one is the
  // final chunk when final is set.
  void SealGathered(bool final);

  TStream& dest_;
  std::unique_ptr<ChunkCipher> cipher_;
  std::size_t batch_;
  std::vector<std::uint8_t> plain_;
  std::size_t gathered_ = 0;
  std::vector<std::uint8_t> sealed_;
  std::uint64_t next_index_ = 0;
};

// Reads a payload a batch ahead of what it hands out, so that it knows which
// chunk is the last: every chunk it answers has authenticated, and the final
// one with its final flag.
class PayloadReader {
 public:
  // Reads the nonce; raises ESealError kTruncated when it is incomplete.
  PayloadReader(TStream& source, const TFileKey& file_key, std::size_t batch = kDefaultBatch);
  ~PayloadReader();  // wipes the plain text

  // The plain text of the next chunk, valid until the next call; empty once
  // the final chunk has been answered. Raises ESealError kTruncated,
  // kTrailingData or kDamagedChunk in place of the first chunk that does not
  // authenticate, after the chunks before it.
  std::span<const std::uint8_t> Next();

 private:
  // Reads and opens the next batch.
  void OpenBatch();

  TStream& source_;
  std::unique_ptr<ChunkCipher> cipher_;
  std::size_t batch_;
  std::vector<std::uint8_t> sealed_;  // a batch of sealed chunks and one byte of what follows
  std::size_t carried_ = 0;           // bytes already in sealed_ from the last read
  std::vector<std::uint8_t> plain_;
  std::uint64_t first_index_ = 0;  // the index of the batch's first chunk
  // The batch's chunks as (offset, size) in plain_, the next to hand out,
  // and the error that stands in place of the chunk after the good ones.
  std::vector<std::pair<std::size_t, std::size_t>> chunks_;
  std::size_t next_chunk_ = 0;
  std::exception_ptr error_;
  bool ended_ = false;  // the final chunk is in the batch
};

}  // namespace vantrel::seal
