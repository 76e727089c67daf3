// BlockFraming: whole blocks go to the compression straight from the caller's
// data, all of one Absorb in one call; only partial blocks pass through the
// pending block; the final block carries the padding byte and the trailer,
// moving the trailer into a block of its own when it does not fit.
#include "vantrel/hash/block_framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Records every call of the compression: where the blocks came from, how
// many, and their bytes.
struct CompressCall {
  const std::uint8_t* data;
  std::size_t count;
  std::vector<std::uint8_t> bytes;
};

template <std::size_t N>
struct RecordingCompress {
  std::vector<CompressCall>* calls;
  void operator()(const std::uint8_t* data, std::size_t count) const {
    calls->push_back({data, count, std::vector<std::uint8_t>(data, data + N * count)});
  }
};

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

TEST(BlockFraming, WholeBlocksOfOneAbsorbGoStraightFromTheInputInOneCall) {
  detail::BlockBuffer<16> buffer;
  BlockFraming framing(buffer);
  std::vector<CompressCall> calls;
  const RecordingCompress<16> compress{&calls};
  const std::vector<std::uint8_t> input = Counting(5 + 11 + 3 * 16 + 7);

  framing.Reset();
  framing.Absorb(std::span(input).first(5), compress);
  EXPECT_TRUE(calls.empty());

  framing.Absorb(std::span(input).subspan(5), compress);
  ASSERT_EQ(calls.size(), 2u);
  // The pending block completed by the first 11 bytes of the call.
  EXPECT_EQ(calls[0].count, 1u);
  EXPECT_EQ(calls[0].bytes, std::vector<std::uint8_t>(input.begin(), input.begin() + 16));
  // The three whole blocks that follow, in place.
  EXPECT_EQ(calls[1].data, input.data() + 16);
  EXPECT_EQ(calls[1].count, 3u);
  EXPECT_EQ(framing.ByteCount(), input.size());
}

TEST(BlockFraming, InputThatOnlyExtendsThePendingBlockCompressesNothing) {
  detail::BlockBuffer<16> buffer;
  BlockFraming framing(buffer);
  std::vector<CompressCall> calls;
  const RecordingCompress<16> compress{&calls};
  const std::vector<std::uint8_t> input = Counting(15);
  framing.Reset();
  framing.Absorb(std::span(input).first(7), compress);
  framing.Absorb(std::span(input).subspan(7), compress);
  framing.Absorb({}, compress);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(framing.ByteCount(), 15u);
}

// The final blocks for a 16-byte block with a two-byte trailer prefix: the
// trailer starts at byte 6, so 5 message bytes leave room for the padding
// byte and 6 do not.
TEST(BlockFraming, FinishPlacesPaddingPrefixAndLength) {
  const std::uint8_t prefix[] = {0xA1, 0xA2};
  struct Case {
    std::size_t length;
    std::endian order;
    std::vector<std::string> blocks;  // hex of each final block
  };
  const Case cases[] = {
      {0, std::endian::little, {"7f0000000000a1a20000000000000000"}},
      {5, std::endian::little, {"01020304057fa1a22800000000000000"}},
      {6,
       std::endian::little,
       {"0102030405067f000000000000000000", "000000000000a1a23000000000000000"}},
      {16, std::endian::big, {"7f0000000000a1a20000000000000080"}},
  };
  for (const Case& c : cases) {
    detail::BlockBuffer<16> buffer;
    BlockFraming framing(buffer);
    std::vector<CompressCall> calls;
    const RecordingCompress<16> compress{&calls};
    const std::vector<std::uint8_t> input = Counting(c.length);
    framing.Reset();
    framing.Absorb(input, compress);
    calls.clear();
    framing.Finish({.padding_byte = 0x7F, .length_order = c.order, .prefix = prefix}, compress);
    std::vector<std::string> blocks;
    for (const CompressCall& call : calls) {
      std::string hex;
      for (const std::uint8_t b : call.bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
      }
      blocks.push_back(hex);
    }
    EXPECT_EQ(blocks, c.blocks) << c.length << " bytes";
    EXPECT_EQ(framing.ByteCount(), c.length);
  }
}

}  // namespace
}  // namespace vantrel
