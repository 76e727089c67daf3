// The digests that vantrel-cli works out on several threads or in the vector
// lanes, against the hash classes' own digest of the same bytes.
#include "cli/parallel_digests.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vantrel/hash/mac.h"
#include "vantrel/hash/md4_family.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// Reproducible bytes of every value, zero included.
std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "vantrel-lanes-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// More files than lanes, of every length around MD5's block and padding
// edges, so that lanes end at different times and take the next file; a
// missing file and a folder among them fail in their place and the lanes go
// on. Keyed or not, each file gets its own single-stream digest.
TEST(Md5Lanes, EveryFileGetsTheDigestOfItsOwnStream) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::size_t lengths[] = {0,   1,   55,  56,   63,   64,    65,    119,   120,
                                 127, 128, 129, 1000, 4096, 65535, 65536, 65537, 300001};
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  for (int round = 0; round < 2; ++round) {
    for (const std::size_t length : lengths) {
      paths.push_back((folder.Path() / ("f" + std::to_string(paths.size()))).string());
      contents.push_back(PatternBytes(length, static_cast<unsigned>(paths.size())));
      std::ofstream(paths.back(), std::ios::binary) << contents.back();
    }
  }
  ASSERT_GT(paths.size(), kMd5Lanes);
  const std::size_t missing = 3, folder_at = 20;
  paths.insert(paths.begin() + missing, (folder.Path() / "missing").string());
  contents.insert(contents.begin() + missing, "");
  fs::create_directory(folder.Path() / "sub");
  paths.insert(paths.begin() + folder_at, (folder.Path() / "sub").string());
  contents.insert(contents.begin() + folder_at, "");

  const Owned<TMAC> mac = MakeOwned<TMAC>("password");
  for (TProtection* key :
       {static_cast<TProtection*>(nullptr), static_cast<TProtection*>(mac.get())}) {
    SummedProgress progress("lanes");
    const std::vector<DigestOutcome> outcomes = Md5DigestsOfFiles(paths, key, sfHexLower, progress);
    ASSERT_EQ(outcomes.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i == missing || i == folder_at) {
        EXPECT_TRUE(outcomes[i].error) << i;
        EXPECT_TRUE(outcomes[i].digests.empty()) << i;
        continue;
      }
      EXPECT_FALSE(outcomes[i].error) << i;
      ASSERT_EQ(outcomes[i].digests.size(), 1u) << i;
      EXPECT_EQ(outcomes[i].digests[0],
                HashClassOf<THash_MD5>().DigestOfString(contents[i], key, sfHexLower))
          << "length " << contents[i].size() << (key != nullptr ? ", keyed" : "");
    }
  }
}

const std::vector<HashChoice>& FourClasses() {
  static const std::vector<HashChoice> classes = {{&HashClassOf<THash_MD5>()},
                                                  {&HashClassOf<THash_SHA1>()},
                                                  {&HashClassOf<THash_RipeMD160>()},
                                                  {&HashClassOf<THash_Tiger>()}};
  return classes;
}

// Lengths around the blocks that the reading thread hands over, on as many
// threads as classes and on fewer (the classes share them) and on more.
TEST(SideBySide, EveryClassGivesItsOwnDigestOnAnyNumberOfThreads) {
  constexpr std::size_t kRingBlock = 256 * 1024;
  const std::size_t lengths[] = {
      0, 1, 1000, kRingBlock - 1, kRingBlock, kRingBlock + 1, 5 * kRingBlock + 77};
  for (const std::size_t length : lengths) {
    const std::string bytes = PatternBytes(length, static_cast<unsigned>(length));
    for (std::size_t threads = 1; threads <= 5; ++threads) {
      TMemoryStream stream;
      stream.Write(AsBytes(bytes));
      stream.SetPosition(0);
      const std::vector<std::string> digests =
          DigestsSideBySide(FourClasses(), stream, {}, sfHexLower, threads);
      ASSERT_EQ(digests.size(), FourClasses().size());
      for (std::size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(digests[i], FourClasses()[i].cls->DigestOfString(bytes, nullptr, sfHexLower))
            << "length " << length << ", " << threads << " threads, class " << i;
      }
    }
  }
}

// A stream whose read fails after some bytes, as a disk that gives up does.
class FailingStream final : public TStream {
 public:
  explicit FailingStream(std::int64_t good_bytes) : left_(good_bytes) {}
  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    if (left_ <= 0) throw EStreamError("read failed");
    const auto count = std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer.size()));
    std::fill_n(buffer.begin(), count, std::uint8_t{0x5A});
    left_ -= count;
    return count;
  }
  std::int64_t Write(std::span<const std::uint8_t> /*data*/) override { return 0; }
  std::int64_t Position() const override { return 0; }
  void SetPosition(std::int64_t /*position*/) override {}
  std::int64_t Size() const override { return -1; }
  void SetSize(std::int64_t /*size*/) override {}
  bool SizeKnown() const override { return false; }

 private:
  std::int64_t left_;
};

// The error reaches the caller, and every hash thread has ended by then (a
// thread left running would end the process).
TEST(SideBySide, AFailedReadEndsEveryThreadAndIsRaised) {
  for (const std::int64_t good : {std::int64_t{0}, std::int64_t{600000}}) {
    FailingStream stream(good);
    EXPECT_THROW(DigestsSideBySide(FourClasses(), stream, {}, sfHexLower, 3), EStreamError) << good;
  }
}

}  // namespace
}  // namespace vantrel::cli
