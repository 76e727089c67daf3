// The payload: chunks of 64 KiB with the final flag, read back whatever the
// pieces it was written in, and every way of cutting, extending, reordering
// or mixing chunks refused with its own fault.
#include "vantrel/seal/payload.h"

#include <gtest/gtest.h>

#include "seal/seal_support.h"

namespace vantrel::seal {
namespace {

using seal_test::Pattern;

TFileKey KeyOf(std::uint8_t value) {
  TFileKey key;
  std::fill(key.Bytes().begin(), key.Bytes().end(), value);
  return key;
}

std::vector<std::uint8_t> SealPayload(std::span<const std::uint8_t> plain, const TFileKey& key,
                                      std::size_t piece = 1000, std::size_t batch = kDefaultBatch) {
  TMemoryStream sealed;
  PayloadWriter writer(sealed, key, batch);
  for (std::size_t at = 0; at < plain.size(); at += piece) {
    writer.Write(plain.subspan(at, std::min(piece, plain.size() - at)));
  }
  writer.Finish();
  const std::span<const std::uint8_t> bytes = sealed.Memory();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> OpenPayload(std::span<const std::uint8_t> sealed, const TFileKey& key,
                                      std::size_t batch = kDefaultBatch) {
  TMemoryStream source;
  source.Write(sealed);
  source.SetPosition(0);
  PayloadReader reader(source, key, batch);
  std::vector<std::uint8_t> plain;
  for (std::span<const std::uint8_t> chunk; !(chunk = reader.Next()).empty();) {
    plain.insert(plain.end(), chunk.begin(), chunk.end());
  }
  return plain;
}

// The sealed size of a plain text: the nonce, the text and one tag per
// chunk, with one (empty) chunk for an empty text.
std::size_t SealedSize(std::size_t size) {
  const std::size_t chunks = std::max<std::size_t>(1, (size + kChunkSize - 1) / kChunkSize);
  return kPayloadNonceSize + size + chunks * kTagSize;
}

TEST(SealPayload, ReadsBackAtEveryChunkBorder) {
  const TFileKey key = KeyOf(9);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize,
                           kChunkSize + 1, 2 * kChunkSize, 2 * kChunkSize + 1}) {
    const std::vector<std::uint8_t> plain = Pattern(size, static_cast<std::uint32_t>(size));
    // Neither the pieces it is written in nor the batches of chunks sealed
    // and opened together change anything but the nonce.
    for (std::size_t piece : {std::size_t{1000}, kChunkSize, kChunkSize + 7}) {
      if (size > 3 * kChunkSize / 2 && piece == 1000) continue;
      for (std::size_t batch : {std::size_t{1}, std::size_t{2}, kDefaultBatch}) {
        const std::vector<std::uint8_t> sealed = SealPayload(plain, key, piece, batch);
        EXPECT_EQ(sealed.size(), SealedSize(size)) << size;
        for (std::size_t read_batch : {std::size_t{1}, std::size_t{2}, kDefaultBatch}) {
          EXPECT_EQ(OpenPayload(sealed, key, read_batch), plain)
              << size << " in pieces of " << piece << ", batches " << batch << "/" << read_batch;
        }
      }
    }
  }
}

// Reading straight from a stream into the batches gives what writing the
// same bytes gives, also where a batch is full exactly at the end.
TEST(SealPayload, ReadingFromAStreamGivesWhatWritingGives) {
  const TFileKey key = KeyOf(6);
  for (std::size_t size : {std::size_t{0}, 2 * kChunkSize - 1, 2 * kChunkSize,
                           2 * kChunkSize + 1, 4 * kChunkSize, 5 * kChunkSize + 3}) {
    const std::vector<std::uint8_t> plain = Pattern(size, 11);
    TMemoryStream source, sealed;
    source.Write(plain);
    source.SetPosition(0);
    PayloadWriter writer(sealed, key, 2);
    std::int64_t total = 0;
    for (std::int64_t got; (got = writer.ReadFrom(source)) > 0;) total += got;
    writer.Finish();
    EXPECT_EQ(total, static_cast<std::int64_t>(size));
    const auto bytes = sealed.Memory();
    EXPECT_EQ(bytes.size(), SealedSize(size)) << size;
    EXPECT_EQ(OpenPayload(bytes, key), plain) << size;
  }
}

TEST(SealPayload, RefusesCutExtendedReorderedAndMixedChunks) {
  const TFileKey key = KeyOf(9);
  const std::vector<std::uint8_t> two_chunks = SealPayload(Pattern(2 * kChunkSize), key);
  const std::vector<std::uint8_t> one_and_a_bit = SealPayload(Pattern(kChunkSize + 100), key);
  const std::vector<std::uint8_t> other_file = SealPayload(Pattern(2 * kChunkSize, 2), key);
  const std::size_t first_end = kPayloadNonceSize + kSealedChunkSize;

  auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  auto append = [](std::vector<std::uint8_t> bytes, std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  auto swapped = two_chunks;
  std::swap_ranges(swapped.begin() + kPayloadNonceSize, swapped.begin() + first_end,
                   swapped.begin() + first_end);
  auto mixed = two_chunks;
  std::copy(other_file.begin() + first_end, other_file.end(), mixed.begin() + first_end);
  auto flipped = two_chunks;
  flipped[first_end + 5] ^= 1;
  auto bad_tag = two_chunks;
  bad_tag.back() ^= 0x80;
  // A full chunk sealed as not final, then an empty final chunk: the
  // format allows an empty final chunk only for an empty payload.
  std::vector<std::uint8_t> empty_final(kPayloadNonceSize, 0);
  {
    ChunkCipher cipher(key, std::span<const std::uint8_t, kPayloadNonceSize>(empty_final.data(),
                                                                             kPayloadNonceSize));
    const std::vector<std::uint8_t> plain = Pattern(kChunkSize);
    std::vector<std::uint8_t> sealed(kSealedChunkSize);
    cipher.Seal(0, plain, false, sealed.data());
    empty_final.insert(empty_final.end(), sealed.begin(), sealed.end());
    cipher.Seal(1, {}, true, sealed.data());
    empty_final.insert(empty_final.end(), sealed.begin(), sealed.begin() + kTagSize);
  }

  struct Case {
    std::string name;
    std::vector<std::uint8_t> sealed;
    TSealFault fault;
  };
  const Case cases[] = {
      {"no nonce", {}, TSealFault::kTruncated},
      {"a nonce cut short", cut(two_chunks, 10), TSealFault::kTruncated},
      {"no chunk after the nonce", cut(two_chunks, kPayloadNonceSize), TSealFault::kTruncated},
      {"cut at the chunk border", cut(two_chunks, first_end), TSealFault::kTruncated},
      {"cut inside the last chunk", cut(two_chunks, two_chunks.size() - 1),
       TSealFault::kDamagedChunk},
      {"cut inside the first chunk", cut(two_chunks, first_end - 1), TSealFault::kDamagedChunk},
      {"cut inside a tag's length", cut(one_and_a_bit, first_end + 10), TSealFault::kTruncated},
      {"one byte appended", append(two_chunks, std::vector<std::uint8_t>{0}),
       TSealFault::kTrailingData},
      {"a chunk appended", append(two_chunks, std::span(other_file).subspan(first_end)),
       TSealFault::kTrailingData},
      {"chunks swapped", swapped, TSealFault::kDamagedChunk},
      {"a chunk from another file", mixed, TSealFault::kDamagedChunk},
      {"a flipped bit", flipped, TSealFault::kDamagedChunk},
      {"a flipped tag bit", bad_tag, TSealFault::kDamagedChunk},
      {"an empty final chunk after a full one", empty_final, TSealFault::kDamagedChunk},
  };
  // Read a chunk at a time, two at a time and in the default batches, so
  // that each fault falls at a batch's start, inside one and at its end.
  for (std::size_t batch : {std::size_t{1}, std::size_t{2}, kDefaultBatch}) {
    for (const Case& c : cases) {
      try {
        OpenPayload(c.sealed, key, batch);
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const ESealError& error) {
        EXPECT_EQ(error.Fault(), c.fault) << c.name << ", batch " << batch << ": " << error.what();
      }
    }
  }
  EXPECT_THROW(OpenPayload(two_chunks, KeyOf(8)), ESealError);
}

// A chunk is handed out only after it has authenticated: the chunks before
// a damaged one come out, the damaged one never does.
TEST(SealPayload, HandsOutOnlyAuthenticatedChunks) {
  const TFileKey key = KeyOf(4);
  const std::vector<std::uint8_t> plain = Pattern(3 * kChunkSize);
  std::vector<std::uint8_t> sealed = SealPayload(plain, key, kChunkSize);
  sealed[kPayloadNonceSize + kSealedChunkSize + 3] ^= 1;  // the second chunk
  TMemoryStream source;
  source.Write(sealed);
  source.SetPosition(0);
  PayloadReader reader(source, key);
  const std::span<const std::uint8_t> first = reader.Next();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), plain.begin()));
  EXPECT_THROW(reader.Next(), ESealError);
  EXPECT_THROW(reader.Next(), ESealError);  // and stays refused
}

}  // namespace
}  // namespace vantrel::seal
