// Input beyond 4 GiB for the hashes whose length field or counters could
// wrap there: the stream passes 2^31 bytes (a signed 32-bit count overflows)
// and 2^32 bytes (an unsigned 32-bit count wraps). The digests were computed
// once by Python's hashlib over the same bytes, so that the test hashes the
// 4 GiB only once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/streams.h"

namespace vantrel {
namespace {

// A read-only stream of a given size whose byte at position p is
// (p mod 4093) * 167 + 13, modulo 256; nothing is stored. The prime period
// keeps the pattern from lining up with the blocks or the reads.
class PatternStream final : public TStream {
 public:
  explicit PatternStream(std::int64_t size) : size_(size) {
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      pattern_[i] = static_cast<std::uint8_t>((i % kPeriod) * 167 + 13);
    }
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    const auto wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size_ - position_);
    std::int64_t done = 0;
    while (done < wanted) {
      const auto offset = static_cast<std::size_t>(position_ % kPeriod);
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(wanted - done, static_cast<std::int64_t>(kPeriod)));
      std::memcpy(buffer.data() + done, pattern_.data() + offset, n);
      done += static_cast<std::int64_t>(n);
      position_ += static_cast<std::int64_t>(n);
    }
    return done;
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return 0; }
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override { position_ = position; }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  static constexpr std::size_t kPeriod = 4093;
  // Two periods, so that any read of up to one period is one copy.
  std::array<std::uint8_t, 2 * kPeriod> pattern_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

struct LongInputCase {
  std::string_view class_name;
  std::string_view digest;
};

// hashlib over the pattern of PatternStream, 2^32 + 1000 bytes.
constexpr LongInputCase kLongInputCases[] = {
    {"THash_SHA256", "770cdcd16f2dc2953965f29eb38388fd6af3215ededac85b6b5cceabae28fa7a"},
};

TEST(LongInput, MoreThanFourGiBGivesTheDigestOfHashlib) {
  constexpr std::int64_t kSize = (std::int64_t{1} << 32) + 1000;
  for (const LongInputCase& c : kLongInputCases) {
    const THashClass* cls = HashRegistry().FindAlgorithm(c.class_name);
    ASSERT_NE(cls, nullptr) << c.class_name;
    PatternStream stream(kSize);
    EXPECT_EQ(cls->DigestOfStream(stream, -1, nullptr, sfHexLower), c.digest) << c.class_name;
  }
}

}  // namespace
}  // namespace vantrel
