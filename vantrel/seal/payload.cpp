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

std::string ChunkName(std::uint64_t index) {
  return "chunk " + std::to_string(index + 1);
}

}  // namespace

ChunkCipher::ChunkCipher(const TFileKey& file_key,
                         std::span<const std::uint8_t, kPayloadNonceSize> nonce) {
  DeriveKey(file_key.Bytes(), nonce, "payload", key_);
}

ChunkCipher::~ChunkCipher() {
  SecureWipe(key_.data(), key_.size());
}

std::array<std::uint8_t, 12> ChunkCipher::Nonce(bool final) const {
  std::array<std::uint8_t, 12> nonce{};
  StoreBE64(nonce.data() + 3, index_);
  nonce[11] = final ? 1 : 0;
  return nonce;
}

void ChunkCipher::Seal(std::span<const std::uint8_t> plain, bool final, std::uint8_t* sealed) {
  const std::array<std::uint8_t, 12> nonce = Nonce(final);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(sealed, sealed + plain.size(), nullptr,
                                                     plain.data(), plain.size(), nullptr, 0,
                                                     nullptr, nonce.data(), key_.data());
  ++index_;
}

bool ChunkCipher::Open(std::span<const std::uint8_t> sealed, bool final, std::uint8_t* plain) {
  const std::array<std::uint8_t, 12> nonce = Nonce(final);
  const std::size_t size = sealed.size() - kTagSize;
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain, nullptr, sealed.data(), size,
                                                         sealed.data() + size, nullptr, 0,
                                                         nonce.data(), key_.data()) != 0) {
    return false;
  }
  ++index_;
  return true;
}

PayloadWriter::PayloadWriter(TStream& dest, const TFileKey& file_key)
    : dest_(dest), plain_(kChunkSize), sealed_(kSealedChunkSize) {
  std::array<std::uint8_t, kPayloadNonceSize> nonce;
  RandomBytes(nonce);
  cipher_ = std::make_unique<ChunkCipher>(file_key, nonce);
  dest_.Write(nonce);
}

PayloadWriter::~PayloadWriter() {
  Wipe(plain_);
}

void PayloadWriter::Write(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    // A full chunk is sealed only once more bytes arrive: until then it may
    // be the final one.
    if (pending_ == kChunkSize) {
      cipher_->Seal(plain_, false, sealed_.data());
      dest_.Write(sealed_);
      pending_ = 0;
    }
    const std::size_t count = std::min(data.size(), kChunkSize - pending_);
    std::copy_n(data.begin(), count, plain_.begin() + static_cast<std::ptrdiff_t>(pending_));
    pending_ += count;
    data = data.subspan(count);
  }
}

void PayloadWriter::Finish() {
  cipher_->Seal({plain_.data(), pending_}, true, sealed_.data());
  dest_.Write({sealed_.data(), pending_ + kTagSize});
  pending_ = 0;
}

PayloadReader::PayloadReader(TStream& source, const TFileKey& file_key)
    : source_(source), sealed_(kSealedChunkSize + 1), plain_(kChunkSize) {
  std::array<std::uint8_t, kPayloadNonceSize> nonce;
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
  if (ended_) return {};
  const std::uint64_t index = cipher_->Index();
  const std::int64_t got =
      ReadFully(source_, {sealed_.data() + carried_, sealed_.size() - carried_});
  const std::size_t size = carried_ + static_cast<std::size_t>(got);
  if (size > kSealedChunkSize) {
    // More follows, so this chunk must not be the final one.
    const std::span<const std::uint8_t> chunk(sealed_.data(), kSealedChunkSize);
    if (!cipher_->Open(chunk, false, plain_.data())) {
      if (cipher_->Open(chunk, true, plain_.data())) {
        throw ESealError(TSealFault::kTrailingData,
                         "The sealed file has data after its final chunk");
      }
      throw ESealError(TSealFault::kDamagedChunk,
                       "The sealed file is damaged: " + ChunkName(index) +
                           " does not authenticate (altered, or taken from elsewhere)");
    }
    sealed_[0] = sealed_[kSealedChunkSize];
    carried_ = 1;
    return {plain_.data(), kChunkSize};
  }
  // The input ends within this chunk, which must be the final one.
  ended_ = true;
  carried_ = 0;
  if (size < kTagSize) {
    throw ESealError(TSealFault::kTruncated,
                     size == 0 && index > 0
                         ? "The sealed file is truncated at a chunk border"
                         : "The sealed file is truncated inside " + ChunkName(index));
  }
  const std::span<const std::uint8_t> chunk(sealed_.data(), size);
  if (!cipher_->Open(chunk, true, plain_.data())) {
    if (size == kSealedChunkSize && cipher_->Open(chunk, false, plain_.data())) {
      throw ESealError(TSealFault::kTruncated, "The sealed file is truncated at a chunk border");
    }
    throw ESealError(TSealFault::kDamagedChunk,
                     "The sealed file is damaged or truncated: " + ChunkName(index) +
                         " does not authenticate as the final chunk");
  }
  if (size == kTagSize && index > 0) {
    throw ESealError(TSealFault::kDamagedChunk,
                     "The sealed file is damaged: an empty final chunk follows other chunks");
  }
  return {plain_.data(), size - kTagSize};
}

}  // namespace vantrel::seal
