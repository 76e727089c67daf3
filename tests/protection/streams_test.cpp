#include "vantrel/protection/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(MemoryStream, GrowsOnWriteAndReadsBack) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Write(Bytes("hello")), 5);
  stream.SetPosition(3);
  EXPECT_EQ(stream.Write(Bytes("p me")), 4);
  EXPECT_EQ(stream.Size(), 7);
  stream.SetPosition(0);
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(stream.Read(buffer), 7);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 7), "help me");
  EXPECT_EQ(stream.Read(buffer), 0);
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        (std::filesystem::temp_directory_path() / ("vantrel-stream-" + std::to_string(::getpid())))
            .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(FileStreamTest, CreateWriteReopenRead) {
  {
    TFileStream file(path_, TFileStream::OpenMode::kCreate);
    file.Write(Bytes("0123456789"));
    file.SetSize(4);
    EXPECT_EQ(file.Size(), 4);
  }
  TFileStream file(path_, TFileStream::OpenMode::kReadShared);
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(file.Read(buffer), 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "0123");
}

// Reads of mixed sizes, some larger than the read-ahead block, and seeks
// backwards and forwards: every byte arrives once, in order, at the position
// the stream reports, also when reading ahead stops halfway.
TEST_F(FileStreamTest, ReadsAheadWithoutLosingPlace) {
  constexpr std::size_t kBlock = TFileStream::kReadAheadSize;
  const std::size_t size = 2 * kBlock + kBlock / 2 + 13;
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::ofstream(path_, std::ios::binary) << content;

  TFileStream file(path_, TFileStream::OpenMode::kReadShared);
  std::vector<std::uint8_t> buffer(kBlock + 100);
  const auto read_and_check = [&](std::size_t want, std::size_t expected) {
    const auto at = static_cast<std::size_t>(file.Position());
    ASSERT_EQ(file.Read({buffer.data(), want}), static_cast<std::int64_t>(expected)) << "at " << at;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(expected)),
              content.substr(at, expected))
        << "at " << at;
    EXPECT_EQ(file.Position(), static_cast<std::int64_t>(at + expected));
  };
  read_and_check(4096, 4096);
  read_and_check(1, 1);
  file.SetPosition(10);  // back, inside the block
  read_and_check(7, 7);
  // A large read first takes what is left of the block.
  read_and_check(kBlock + 100, kBlock - 17);
  read_and_check(kBlock + 100, kBlock + 100);  // straight from the file
  read_and_check(5000, 5000);
  file.SetPosition(3);  // back, before the block
  read_and_check(100, 100);
  // Reading ahead stops in the middle of a block: the next reads go on
  // from where the reader stands, straight from the file.
  file.StopReadingAhead();
  read_and_check(4096, 4096);
  read_and_check(1, 1);
  file.SetPosition(static_cast<std::int64_t>(size - 20));  // forward, past the block
  read_and_check(4096, 20);
  read_and_check(4096, 0);
}

// The replacement's temporary file collects writes: the stream reports the
// position and size of what was written, a seek back overwrites collected
// bytes, and the destination appears, whole, only with Commit.
TEST_F(FileStreamTest, ReplacementWritesBehindUntilCommit) {
  constexpr std::size_t kBlock = TFileStream::kWriteBehindSize;
  std::string expected;
  {
    TFileReplacement replacement(path_);
    TStream& stream = replacement.Stream();
    const auto write = [&](std::size_t size, char fill) {
      const std::string piece(size, fill);
      EXPECT_EQ(stream.Write(Bytes(piece)), static_cast<std::int64_t>(size));
      expected += piece;
      EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(expected.size()));
      EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(expected.size()));
    };
    write(4096, 'a');
    write(kBlock - 4096, 'b');  // exactly one block collected
    write(1, 'c');
    write(kBlock + 3, 'd');  // larger than a block: written straight on
    write(10, 'e');
    stream.SetPosition(2);
    EXPECT_EQ(stream.Write(Bytes("XY")), 2);
    expected.replace(2, 2, "XY");
    EXPECT_FALSE(std::filesystem::exists(path_));
    replacement.Commit();
  }
  std::ifstream in(path_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
}

// While it is written, the replacement's temporary file is the owner's alone
// (it may hold a decrypted text); Commit gives it the destination's bits, or
// those of a new file under the umask.
TEST_F(FileStreamTest, ReplacementIsPrivateUntilCommit) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(path_).parent_path();
  const auto temporary_mode = [&] {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("." + fs::path(path_).filename().string(), 0) == 0) {
        return entry.status().permissions();
      }
    }
    ADD_FAILURE() << "no temporary file";
    return fs::perms::unknown;
  };
  const mode_t old_mask = ::umask(022);
  struct Case {
    bool exists;
    fs::perms before;
    fs::perms after;
  };
  const fs::perms rw_r_r = fs::perms::owner_read | fs::perms::owner_write |
                           fs::perms::group_read | fs::perms::others_read;
  const fs::perms rw_rw = fs::perms::owner_read | fs::perms::owner_write |
                          fs::perms::group_read | fs::perms::group_write;
  for (const Case& c : {Case{false, fs::perms::none, rw_r_r}, Case{true, rw_rw, rw_rw}}) {
    fs::remove(path_);
    if (c.exists) {
      std::ofstream(path_) << "old";
      fs::permissions(path_, c.before);
    }
    {
      TFileReplacement replacement(path_);
      replacement.Stream().Write(Bytes("secret"));
      EXPECT_EQ(temporary_mode(), fs::perms::owner_read | fs::perms::owner_write);
      replacement.Commit();
    }
    EXPECT_EQ(fs::status(path_).permissions(), c.after) << "existing: " << c.exists;
  }
  ::umask(old_mask);
}

TEST_F(FileStreamTest, ExclusiveOpenersExcludeEachOther) {
  std::ofstream(path_) << "x";
  TFileStream first(path_, TFileStream::OpenMode::kReadWriteExclusive);
  EXPECT_THROW(TFileStream(path_, TFileStream::OpenMode::kReadWriteExclusive), EFOpenError);
  EXPECT_NO_THROW(TFileStream(path_, TFileStream::OpenMode::kReadShared));
}

TEST_F(FileStreamTest, ErrorsNameTheFile) {
  try {
    TFileStream file("nosuch.bin", TFileStream::OpenMode::kReadShared);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file nosuch.bin");
    EXPECT_EQ(e.SystemError(), ENOENT);
  }
  try {
    TFileStream file("/nonexistent-dir/out.bin", TFileStream::OpenMode::kCreate);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file /nonexistent-dir/out.bin");
    EXPECT_EQ(e.SystemError(), ENOENT);
  }
  // A folder opens but is no file: the message stays the library's own.
  try {
    TFileStream file(".", TFileStream::OpenMode::kReadShared);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file .");
    EXPECT_EQ(e.SystemError(), EISDIR);
  }
}

}  // namespace
}  // namespace vantrel
