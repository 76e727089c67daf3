#include "cli/parallel_digests.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "vantrel/hash/md4_family.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

// Bytes read at a time from a file on a worker, straight into the block:
// the file stream's read-ahead is off, so each byte is copied once, from the
// system into the block, and no read-ahead block is allocated per file. A
// multiple of the library's chunk size, in which the blocks are absorbed.
constexpr std::size_t kBlockSize = 64 * 1024;
static_assert(kBlockSize % kChunkSize == 0, "blocks are absorbed in whole chunks");

std::string DigestText(THash& hash, TStringFormatCode format) {
  hash.Finish();
  return BinaryToText(hash.DigestBuffer(), hash.DigestSize(), format);
}

// A read block that is wiped when it goes: the bytes may be secret.
class Block {
 public:
  explicit Block(std::size_t size) : bytes_(std::make_unique<std::uint8_t[]>(size)), size_(size) {}
  ~Block() {
    if (bytes_) SecureWipe(bytes_.get(), size_);
  }
  Block(Block&&) noexcept = default;
  // The bytes held before go with other, which wipes them.
  Block& operator=(Block&& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    return *this;
  }

  std::span<std::uint8_t> All() { return {bytes_.get(), size_}; }
  std::span<const std::uint8_t> First(std::int64_t count) const {
    return {bytes_.get(), static_cast<std::size_t>(count)};
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// A file opened for hashing, read up to its end whatever size it reports:
// the system's generated files report 0 bytes, and a file may grow while it
// is read.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : file_(path, TFileStream::OpenMode::kReadShared) {
    file_.StopReadingAhead();
  }

  // Reads the next piece into block; 0 at the end.
  std::int64_t Next(Block& block) {
    if (ended_) return 0;
    // Whole blocks but the last, as the library's own digest of a file cuts it.
    const std::int64_t got = ReadFully(file_, block.All());
    ended_ = got < static_cast<std::int64_t>(block.All().size());
    return std::max<std::int64_t>(got, 0);
  }

 private:
  TFileStream file_;
  bool ended_ = false;
};

}  // namespace

DigestOutcome DigestsOfFile(std::span<const HashChoice> classes, const std::string& path,
                            const HashKeying& keying, TStringFormatCode format,
                            SummedProgress& progress) {
  DigestOutcome outcome;
  try {
    FileReader file(path);
    std::vector<Owned<THash>> hashes;
    for (const HashChoice& choice : classes) hashes.push_back(MakeHash(choice, keying));
    Block block(kBlockSize);
    // Whole blocks in the library's chunks, as the classes' own digest of a
    // file cuts it.
    for (std::int64_t got; (got = file.Next(block)) > 0;) {
      for (const Owned<THash>& hash : hashes) AbsorbInChunks(*hash, block.First(got));
      progress.Add(got);
    }
    for (const Owned<THash>& hash : hashes) outcome.digests.push_back(DigestText(*hash, format));
  } catch (const Exception&) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

std::vector<DigestOutcome> Md5DigestsOfFiles(std::span<const std::string> paths, TProtection* mac,
                                             TStringFormatCode format, SummedProgress& progress) {
  struct Lane {
    std::size_t index;  // into paths
    std::unique_ptr<FileReader> file;
    Owned<THash> hash;
    Block block{kBlockSize};
  };
  std::vector<DigestOutcome> outcomes(paths.size());
  std::size_t next = 0;
  // Opens the next file that can be opened into a lane; answers false when
  // none is left. What cannot be opened is that file's outcome.
  const auto open_next = [&](Lane& lane) {
    for (; next < paths.size(); ++next) {
      try {
        lane.file = std::make_unique<FileReader>(paths[next]);
        lane.hash = HashClassOf<THash_MD5>().Create(mac);
        lane.hash->Reset();
        lane.index = next++;
        return true;
      } catch (const Exception&) {
        outcomes[next].error = std::current_exception();
      }
    }
    return false;
  };

  std::vector<Lane> lanes;
  while (lanes.size() < kMd5Lanes) {
    Lane lane;
    if (!open_next(lane)) break;
    lanes.push_back(std::move(lane));
  }
  std::vector<THash_MD5*> hashes;
  std::vector<std::span<const std::uint8_t>> pieces;
  while (!lanes.empty()) {
    hashes.clear();
    pieces.clear();
    std::int64_t read = 0;
    for (std::size_t i = 0; i < lanes.size();) {
      Lane& lane = lanes[i];
      std::int64_t got = 0;
      try {
        got = lane.file->Next(lane.block);
      } catch (const Exception&) {
        outcomes[lane.index].error = std::current_exception();
        got = -1;
      }
      if (got > 0) {
        hashes.push_back(static_cast<THash_MD5*>(lane.hash.get()));
        pieces.push_back(lane.block.First(got));
        read += got;
        ++i;
        continue;
      }
      // The file has ended (or failed): its digest, and the lane goes to the
      // next file, which is read from the next round on.
      if (got == 0) outcomes[lane.index].digests = {DigestText(*lane.hash, format)};
      lane.file.reset();
      lane.hash.reset();
      if (open_next(lane)) {
        ++i;
      } else {
        lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    THash_MD5::AbsorbEach(hashes, pieces);
    progress.Add(read);
  }
  return outcomes;
}

bool HashedInLanes(std::span<const HashChoice> classes, const HashKeying& keying) {
  return classes.size() == 1 && classes.front() == HashChoice{&HashClassOf<THash_MD5>()} &&
         keying.hmac_key.empty();
}

std::vector<DigestOutcome> DigestsOfFiles(std::span<const HashChoice> classes,
                                          std::span<const std::string> paths,
                                          const HashKeying& keying, TStringFormatCode format,
                                          SummedProgress& progress) {
  if (paths.size() > 1 && HashedInLanes(classes, keying)) {
    return Md5DigestsOfFiles(paths, keying.mac, format, progress);
  }
  std::vector<DigestOutcome> outcomes;
  for (const std::string& path : paths) {
    outcomes.push_back(DigestsOfFile(classes, path, keying, format, progress));
  }
  return outcomes;
}

namespace {

// The blocks that the reading thread fills and the hash threads absorb, in
// turn: a block is filled again only once every hash thread has absorbed it.
class BlockRing {
 public:
  static constexpr std::size_t kBlocks = 4;
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static_assert(kBlockBytes % kChunkSize == 0, "blocks are absorbed in whole chunks");

  explicit BlockRing(std::size_t readers) : readers_(readers) {
    for (std::size_t i = 0; i < kBlocks; ++i) blocks_.emplace_back(kBlockBytes);
  }

  // The reading thread: the block to fill as the number-th, once it is free.
  Block& WaitToFill(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return unread_[number % kBlocks] == 0; });
    return blocks_[number % kBlocks];
  }
  // The reading thread: the block filled as the number-th holds length bytes.
  void Filled(std::uint64_t number, std::int64_t length) {
    {
      const std::lock_guard lock(mutex_);
      lengths_[number % kBlocks] = length;
      unread_[number % kBlocks] = readers_;
      filled_count_ = number + 1;
    }
    filled_.notify_all();
  }
  // The reading thread: no block comes after those filled.
  void End() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    filled_.notify_all();
  }

  // A hash thread: the number-th block, once filled; empty after the end.
  std::span<const std::uint8_t> WaitToAbsorb(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [&] { return filled_count_ > number || ended_; });
    if (filled_count_ <= number) return {};
    return blocks_[number % kBlocks].First(lengths_[number % kBlocks]);
  }
  // A hash thread: done with the number-th block.
  void Absorbed(std::uint64_t number) {
    bool free = false;
    {
      const std::lock_guard lock(mutex_);
      free = --unread_[number % kBlocks] == 0;
    }
    if (free) freed_.notify_one();
  }

 private:
  const std::size_t readers_;
  std::vector<Block> blocks_;
  std::array<std::int64_t, kBlocks> lengths_{};
  std::array<std::size_t, kBlocks> unread_{};
  std::uint64_t filled_count_ = 0;
  bool ended_ = false;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
};

}  // namespace

std::vector<std::string> DigestsSideBySide(std::span<const HashChoice> classes, TStream& source,
                                           const HashKeying& keying, TStringFormatCode format,
                                           std::size_t threads) {
  std::vector<Owned<THash>> hashes;
  for (const HashChoice& choice : classes) hashes.push_back(MakeHash(choice, keying));
  threads = std::clamp<std::size_t>(threads, 1, hashes.size());
  BlockRing ring(threads);
  const std::int64_t size = source.SizeKnown() ? source.Size() : -1;
  std::vector<std::thread> workers;
  {
    // Every thread is joined on every exit, a failed read included: the end
    // is marked first, so that they stop after the blocks already filled.
    struct JoinAll {
      BlockRing& ring;
      std::vector<std::thread>& workers;
      ~JoinAll() {
        ring.End();
        for (std::thread& worker : workers) worker.join();
      }
    } join_all{ring, workers};
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&hashes, &ring, t, threads] {
        for (std::uint64_t number = 0;; ++number) {
          const std::span<const std::uint8_t> piece = ring.WaitToAbsorb(number);
          if (piece.empty()) return;
          for (std::size_t h = t; h < hashes.size(); h += threads) {
            AbsorbInChunks(*hashes[h], piece);
          }
          ring.Absorbed(number);
        }
      });
    }
    std::int64_t done = 0;
    ReportProgress(nullptr, 0, size);
    for (std::uint64_t number = 0;; ++number) {
      Block& block = ring.WaitToFill(number);
      const std::int64_t got = ReadFully(source, block.All());
      if (got <= 0) break;
      ring.Filled(number, got);
      done += got;
      ReportProgress(nullptr, done, size);
    }
    ReportProgress(nullptr, 0, 0);
  }
  std::vector<std::string> digests;
  for (const Owned<THash>& hash : hashes) digests.push_back(DigestText(*hash, format));
  return digests;
}

}  // namespace vantrel::cli
