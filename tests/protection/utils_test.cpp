/*
 * Checks the byte and word helpers: SeedFill's written bytes and returned seed, CRC-16 and CRC-32
 * against check values and on every supported processor path, bit reversal, rotation, byte
 * swapping, XOR and comparison of buffers, ShortClassName, TrimText and ProcessorLevel.
 */
#include "vantrel/protection/utils.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vantrel/protection/cpu_features.h"

namespace vantrel {
namespace {

TEST(Utils, SeedFillKnownValues) {
  std::array<std::uint8_t, 4> zeros{};
  // SeedFill both overwrites the buffer and returns the next seed; both are compared with fixed
  // known values.
  EXPECT_EQ(SeedFill(0, zeros.data(), 4), 0x33DC589Cu);
  EXPECT_EQ(zeros, (std::array<std::uint8_t, 4>{0x00, 0x08, 0xDC, 0x33}));

  std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
  EXPECT_EQ(SeedFill(0x12345678, abc.data(), 3), 0x24132EA7u);
  EXPECT_EQ(abc, (std::array<std::uint8_t, 3>{0xD0, 0x95, 0x24}));

  // A null buffer or a zero length returns the seed unchanged.
  EXPECT_EQ(SeedFill(77, nullptr, 4), 77u);
  EXPECT_EQ(SeedFill(77, abc.data(), 0), 77u);
}

TEST(Utils, CrcCheckValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16Update(0, check.data(), 9), 0xBB3D);
  // The register starts at all ones; complementing the result gives the standard CRC-32 check
  // value for '123456789'.
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, check.data(), 9), 0x340BC6D9u);
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, check.data(), 9), 0xCBF43926u);
  // A start of zero gives a different result, so the start value is used as given.
  EXPECT_EQ(Crc32Update(0, check.data(), 9), 0x2DFD2D88u);
  EXPECT_EQ(Crc16Update(0x1234, check.data(), 0), 0x1234);
  EXPECT_EQ(Crc32Update(0x12345678u, check.data(), 0), 0x12345678u);
  // Five eight-byte steps and a tail of three.
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, fox.data(), 43), 0x414FA339u);
}

// Every way of running the register gives what one byte at a time gives: the
// eight-byte table steps and, where the processor has them, the foldings by
// carry-less multiplication, for every length around their steps (64 bytes a
// step in 128-bit registers from 64 bytes on, 256 a step in 512-bit registers
// from 256 bytes on, the rest through the tables) and every start within a
// 16-byte line.
TEST(Utils, Crc32OnEveryProcessorPathEqualsBytewise) {
  // Bytes are i * 37 + 11 cut to 8 bits, a pattern that repeats only every 256 bytes.
  std::string data(1100, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 11);
  std::vector<std::uint32_t> bytewise;
  for (std::size_t start = 0; start < 16; ++start) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // bytewise[n] is the register after n bytes from start; entry 0 is the start value, the answer
    // for length 0.
    bytewise.assign(1, crc);
    for (std::size_t i = start; i < data.size(); ++i) {
      crc = Crc32Update(crc, data.data() + i, 1);
      bytewise.push_back(crc);
    }
    // Forces each supported path for the body of the loop, then compares every length from 0 to
    // the end of the data.
    for (const CpuFeatures path : SupportedCpuPaths()) {
      const ScopedCpuFeatures forced(path);
      for (std::size_t length = 0; length + start <= data.size(); ++length) {
        ASSERT_EQ(Crc32Update(0xFFFFFFFFu, data.data() + start, static_cast<std::int64_t>(length)),
                  bytewise[length])
            << CpuFeatureNames(path) << ", start " << start << ", length " << length;
      }
    }
  }
}

TEST(Utils, WordOperations) {
  EXPECT_EQ(BitReverse32(0x12345678u), 0x1E6A2C48u);
  EXPECT_EQ(BitReverse32(1), 0x80000000u);
  EXPECT_EQ(RotateLeft(0x80000001u, 1), 3u);
  // Counts are taken modulo 32, so 33 rotates like 1.
  EXPECT_EQ(RotateLeft(0x80000001u, 33), 3u);
  EXPECT_EQ(RotateRight(0x80000001u, 1), 0xC0000000u);
  EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
}

TEST(Utils, ByteSwapArrayInPlace) {
  std::array<std::uint32_t, 3> words{0x11223344u, 0xAABBCCDDu, 0x01020304u};
  // Source and destination may be the same array, and a count of zero changes nothing.
  ByteSwap32Array(words.data(), words.data(), 3);
  EXPECT_EQ(words, (std::array<std::uint32_t, 3>{0x44332211u, 0xDDCCBBAAu, 0x04030201u}));
  ByteSwap32Array(words.data(), words.data(), 0);
  EXPECT_EQ(words[0], 0x44332211u);
}

TEST(Utils, XorBuffersAlsoInPlace) {
  const std::array<std::uint8_t, 7> expected{0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9};
  std::array<std::uint8_t, 7> a{0, 1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 7> ff;
  ff.fill(0xFF);
  std::array<std::uint8_t, 7> out{};
  XorBuffers(a.data(), ff.data(), 7, out.data());
  EXPECT_EQ(out, expected);
  // The output may be the first input itself.
  XorBuffers(a.data(), ff.data(), 7, a.data());
  EXPECT_EQ(a, expected);
}

TEST(Utils, CompareBuffersAnswersFirstDifference) {
  // The answer is the difference of the first differing bytes: 'c' - 'z' = 99 - 122 = -23. Bytes
  // past the given count are not compared.
  EXPECT_EQ(CompareBuffers("abcd", "abzd", 4), 'c' - 'z');
  EXPECT_EQ(CompareBuffers("abcd", "abzd", 2), 0);
  // Bytes compare as unsigned: 0xFF - 0x00 = 255, not -1.
  EXPECT_EQ(CompareBuffers("\xFF", "\x00", 1), 255);
  EXPECT_EQ(CompareBuffers("x", "y", 0), 0);
}

// A TClass whose ClassName is any given text, used to feed ShortClassName.
class Named final : public TClass {
 public:
  explicit constexpr Named(std::string_view name) : name_(name) {}
  std::string_view ClassName() const override { return name_; }

 private:
  std::string_view name_;
};

TEST(Utils, ShortClassName) {
  const Named md5("THash_MD5"), safer("TCipher_SAFER_K40"), crc("Thash_CRC16_Standard"),
      format("TStringFormat");
  // Everything up to and including the first underscore is dropped, whatever the case of the
  // prefix. A name without an underscore comes back whole, and null gives an empty text.
  EXPECT_EQ(ShortClassName(&md5), "MD5");
  EXPECT_EQ(ShortClassName(&safer), "SAFER_K40");
  EXPECT_EQ(ShortClassName(&crc), "CRC16_Standard");
  EXPECT_EQ(ShortClassName(&format), "TStringFormat");
  EXPECT_EQ(ShortClassName(nullptr), "");
}

TEST(Utils, TrimAndLevel) {
  // Blanks and control characters are cut from both ends, the byte 0x01 included.
  EXPECT_EQ(TrimText(" \t\r\nName=\x01 "), "Name=");
  EXPECT_EQ(TrimText("   "), "");
  EXPECT_GE(ProcessorLevel(), 3);
}

}  // namespace
}  // namespace vantrel
