/*
 * Streams a sealed payload in both directions. PayloadWriter gathers plain text into a batch
 * buffer and seals each chunk through ChunkCipher, whose nonce is built from the chunk's index and
 * final flag. Its output starts with a random payload nonce, from which the key is derived.
 * PayloadReader reads that nonce, then each Next either hands out a chunk already opened or calls
 * OpenBatch, which reads one batch plus one byte beyond it to learn whether the final chunk lies
 * inside. Chunks before the first one that fails are handed out first, and the stored error is
 * rethrown after them. Both sides count chunk indexes from 0 across batches.
 */
#include "vantrel/seal/payload.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "vantrel/protection/utils.h"
#include "vantrel/seal/primitives.h"

namespace vantrel::seal {

namespace {

void Wipe(std::vector<std::uint8_t>& bytes) {
  SecureWipe(bytes.data(), bytes.size());
}

// Chunks are counted from 1 in messages: index 0 is reported as "chunk 1".
std::string ChunkName(std::uint64_t index) {
  return "chunk " + std::to_string(index + 1);
}

}  // namespace

ChunkCipher::ChunkCipher(const TFileKey& file_key,
                         std::span<const std::uint8_t, kPayloadNonceSize> nonce) {
  // The payload key is HKDF of the file key with the per-payload nonce as salt, so the same file
  // key gives another payload key under another nonce.
  DeriveKey(file_key.Bytes(), nonce, "payload", key_);
}

ChunkCipher::~ChunkCipher() {
  SecureWipe(key_.data(), key_.size());
}

namespace {

// Bytes 0 to 2 stay zero, bytes 3 to 10 hold the index big-endian and byte 11 holds the flag; e.g.
// index 2, final gives ten zero bytes, then 02, then 01.
std::array<std::uint8_t, 12> ChunkNonce(std::uint64_t index, bool final) {
  std::array<std::uint8_t, 12> nonce{};
  StoreBE64(nonce.data() + 3, index);
  nonce[11] = final ? 1 : 0;
  return nonce;
}

}  // namespace

void ChunkCipher::Seal(std::uint64_t index, std::span<const std::uint8_t> plain, bool final,
                       std::uint8_t* sealed) const {
  const std::array<std::uint8_t, 12> nonce = ChunkNonce(index, final);
  // Detached mode puts the ciphertext in sealed[0, size) and the 16-byte tag right after it, so a
  // sealed chunk is ciphertext then tag; no additional data is bound.
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(sealed, sealed + plain.size(), nullptr,
                                                     plain.data(), plain.size(), nullptr, 0,
                                                     nullptr, nonce.data(), key_.data());
}

bool ChunkCipher::Open(std::uint64_t index, std::span<const std::uint8_t> sealed, bool final,
                       std::uint8_t* plain) const {
  const std::array<std::uint8_t, 12> nonce = ChunkNonce(index, final);
  // Precondition: sealed holds at least a tag, which OpenBatch checks before calling, since a
  // shorter span would make this subtraction wrap.
  const std::size_t size = sealed.size() - kTagSize;
  // Succeeds only when the tag matches this index and flag, so a chunk moved to another position,
  // or a non-final chunk read as final, fails here.
  return crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain, nullptr, sealed.data(), size,
                                                            sealed.data() + size, nullptr, 0,
                                                            nonce.data(), key_.data()) == 0;
}

// A batch of 0 is raised to 1; plain_ holds batch_ chunks of plain text and sealed_ the same
// chunks with their tags.
PayloadWriter::PayloadWriter(TStream& dest, const TFileKey& file_key, std::size_t batch)
    : dest_(dest),
      batch_(std::max<std::size_t>(batch, 1)),
      plain_(batch_ * kChunkSize),
      sealed_(batch_ * kSealedChunkSize) {
  std::array<std::uint8_t, kPayloadNonceSize> nonce;
  // A fresh nonce for every payload, written ahead of the chunks so the reader can derive the same
  // key.
  RandomBytes(nonce);
  cipher_ = std::make_unique<ChunkCipher>(file_key, nonce);
  dest_.Write(nonce);
}

PayloadWriter::~PayloadWriter() {
  Wipe(plain_);
}

void PayloadWriter::Write(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    // A full batch is sealed only once more bytes arrive: until then its
    // last chunk may be the final one.
    if (gathered_ == plain_.size()) SealGathered(false);
    // Copies as much as fits; e.g. batch 1 and 100 KiB into an empty buffer: 64 KiB fill it, the
    // next turn seals it as non-final, then the other 36 KiB are gathered.
    const std::size_t count = std::min(data.size(), plain_.size() - gathered_);
    std::copy_n(data.begin(), count, plain_.begin() + static_cast<std::ptrdiff_t>(gathered_));
    gathered_ += count;
    data = data.subspan(count);
  }
}

std::int64_t PayloadWriter::ReadFrom(TStream& source) {
  std::int64_t done = 0;
  // A full buffer is sealed only after one more byte shows that it is not the end; that byte
  // starts the new batch and counts in the result.
  if (gathered_ == plain_.size()) {
    std::uint8_t next = 0;
    // At the source's end the full batch stays unsealed, so Finish can still mark its last chunk
    // final.
    if (ReadFully(source, {&next, 1}) == 0) return 0;
    SealGathered(false);
    plain_[0] = next;
    gathered_ = 1;
    done = 1;
  }
  const std::int64_t got =
      ReadFully(source, {plain_.data() + gathered_, plain_.size() - gathered_});
  gathered_ += static_cast<std::size_t>(got);
  return done + got;
}

void PayloadWriter::SealGathered(bool final) {
  // An empty payload is one empty final chunk.
  const std::size_t count =
      std::max<std::size_t>((gathered_ + kChunkSize - 1) / kChunkSize, final ? 1 : 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = i * kChunkSize;
    const std::size_t size = std::min(kChunkSize, gathered_ - start);
    // Only the last chunk of a final call carries the final flag; only that last chunk can be
    // short.
    cipher_->Seal(next_index_ + i, {plain_.data() + start, size}, final && i + 1 == count,
                  sealed_.data() + i * kSealedChunkSize);
  }
  // Sealed chunks lie back to back, so the output is the gathered bytes plus one tag per chunk:
  // 70000 + 2 * 16 = 70032.
  dest_.Write({sealed_.data(), gathered_ + count * kTagSize});
  // Indexes continue across batches, matching first_index_ on the reading side.
  next_index_ += count;
  gathered_ = 0;
}

void PayloadWriter::Finish() {
  // Seals whatever remains, possibly nothing, with the last chunk flagged final.
  SealGathered(true);
}

PayloadReader::PayloadReader(TStream& source, const TFileKey& file_key, std::size_t batch)
    : source_(source),
      batch_(std::max<std::size_t>(batch, 1)),
      sealed_(batch_ * kSealedChunkSize + 1),
      plain_(batch_ * kChunkSize) {
  std::array<std::uint8_t, kPayloadNonceSize> nonce;
  // Fewer than 16 bytes means the payload nonce itself is incomplete.
  if (ReadFully(source_, nonce) != static_cast<std::int64_t>(nonce.size())) {
    throw ESealError(TSealFault::kTruncated,
                     "The sealed file is truncated: its payload is missing");
  }
  cipher_ = std::make_unique<ChunkCipher>(file_key, nonce);
}

PayloadReader::~PayloadReader() {
  Wipe(plain_);
}

std::span<const std::uint8_t> PayloadReader::Next() {
  if (next_chunk_ == chunks_.size()) {
    // A stored error surfaces only after every good chunk before it has been handed out; with none
    // left and ended_ set, an empty span marks the end.
    if (error_) std::rethrow_exception(error_);
    if (ended_) return {};
    OpenBatch();
    // OpenBatch may open no chunk at all, and then the error stands in place of the first one.
    if (next_chunk_ == chunks_.size() && error_) std::rethrow_exception(error_);
  }
  // The span points into plain_, which the next OpenBatch overwrites.
  const auto [offset, size] = chunks_[next_chunk_++];
  return {plain_.data() + offset, size};
}

void PayloadReader::OpenBatch() {
  chunks_.clear();
  next_chunk_ = 0;
  // Reads after any byte carried over from the previous batch, up to a full batch plus one byte.
  const std::int64_t got =
      ReadFully(source_, {sealed_.data() + carried_, sealed_.size() - carried_});
  const std::size_t size = carried_ + static_cast<std::size_t>(got);
  const std::size_t full = batch_ * kSealedChunkSize;
  // When more follows the batch, every chunk in it is a full one that must
  // not be final; otherwise the input ends in the batch, whose last chunk
  // must be the final one.
  ended_ = size <= full;
  // E.g. batch 1 and 40016 bytes read: ended_ is set, with one chunk; 0 bytes read still give one
  // chunk, which later reports truncation at a chunk border.
  const std::size_t count =
      ended_ ? std::max<std::size_t>((size + kSealedChunkSize - 1) / kSealedChunkSize, 1) : batch_;
  // The i-th sealed chunk, cut at the bytes actually read; it may be empty or shorter than a tag.
  auto sealed_chunk = [&](std::size_t i) {
    const std::size_t start = i * kSealedChunkSize;
    return std::span<const std::uint8_t>(sealed_.data() + start,
                                         std::min(kSealedChunkSize, size - start));
  };
  std::vector<char> opened(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> chunk = sealed_chunk(i);
    // Too short to hold a tag: left unopened and counted as failed.
    if (chunk.size() < kTagSize) continue;
    opened[i] = cipher_->Open(first_index_ + i, chunk, ended_ && i + 1 == count,
                              plain_.data() + i * kChunkSize);
  }

  // The chunks before the first that failed are handed out; the failure
  // stands in place of the next one.
  std::size_t good = 0;
  while (good < count && opened[good]) ++good;
  // Each handed-out chunk's plain size is its sealed size less the tag.
  for (std::size_t i = 0; i < good; ++i)
    chunks_.emplace_back(i * kChunkSize, sealed_chunk(i).size() - kTagSize);
  // The index of the first failing chunk, or one past the batch when all opened.
  const std::uint64_t index = first_index_ + good;
  first_index_ += count;
  if (good == count) {
    // The byte read past a batch that has more after it begins the next.
    if (!ended_) {
      // When more follows, size is full + 1, so the byte at full is the one read ahead, kept as
      // the start of the next batch.
      sealed_[0] = sealed_[full];
      carried_ = 1;
    }
    // The final chunk may be empty only when it is the payload's only one.
    if (ended_ && chunks_.back().second == 0 && index - 1 > 0) {
      // index - 1 is the final chunk's index: an empty final chunk at index 0 is an empty payload,
      // while at index 1 or more it is refused, after the chunks before it.
      chunks_.pop_back();
      error_ = std::make_exception_ptr(
          ESealError(TSealFault::kDamagedChunk,
                     "The sealed file is damaged: an empty final chunk follows other chunks"));
    }
    return;
  }
  // A chunk failed: nothing after it is read, so the error is all that remains.
  ended_ = true;
  const std::span<const std::uint8_t> chunk = sealed_chunk(good);
  const bool last = good + 1 == count && size <= full;
  std::vector<std::uint8_t> scratch(kChunkSize);
  ESealError error(TSealFault::kDamagedChunk, "");
  // Too short for a tag: the input ended at this chunk's border or inside it.
  if (chunk.size() < kTagSize) {
    error = ESealError(TSealFault::kTruncated,
                       chunk.empty() ? "The sealed file is truncated at a chunk border"
                                     : "The sealed file is truncated inside " + ChunkName(index));
  } else if (!last && cipher_->Open(index, chunk, true, scratch.data())) {
    // A chunk that is not last yet opens as final shows that the payload ended there and more
    // bytes follow.
    error = ESealError(TSealFault::kTrailingData, "The sealed file has data after its final chunk");
  } else if (last && chunk.size() == kSealedChunkSize &&
             cipher_->Open(index, chunk, false, scratch.data())) {
    // A full last chunk that opens as non-final shows the input was cut right after it, before the
    // final chunk.
    error = ESealError(TSealFault::kTruncated, "The sealed file is truncated at a chunk border");
  } else {
    // Otherwise the chunk was altered or misplaced; for the last chunk, truncation cannot be ruled
    // out.
    error = ESealError(TSealFault::kDamagedChunk,
                       "The sealed file is damaged" + std::string(last ? " or truncated" : "") +
                           ": " + ChunkName(index) + " does not authenticate" +
                           (last ? " as the final chunk" : " (altered, or taken from elsewhere)"));
  }
  // scratch may hold plain text from the trial opens.
  Wipe(scratch);
  error_ = std::make_exception_ptr(error);
}

}  // namespace vantrel::seal
