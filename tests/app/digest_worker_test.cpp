// The digest worker on a stream that the test holds at a chosen block: the
// digest equals the library's, progress follows the blocks read, a cancel
// ends the digest at the next block, and an error of the stream comes back
// to the caller.
#include "app/digest_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vantrel/hash/md4_family.h"
#include "vantrel/protection/protection.h"

namespace vantrel {
namespace {

using TOutcome = TDigestWorker::TOutcome;

// A stream of size bytes, each the low byte of its offset. Reads stop before
// block hold_at (counted from 0, of kChunkSize bytes each) until Release;
// fail_at makes that block's read raise a stream error.
// The hold of a HeldStream, kept apart from it: the worker destroys its
// stream as soon as the digest ends.
struct Hold {
  void WaitUntilHeld() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return held; });
  }
  void Release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  int Reads() {
    const std::lock_guard lock(mutex);
    return reads;
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  int reads = 0;
};

class HeldStream final : public TStream {
 public:
  HeldStream(std::int64_t size, std::int64_t hold_at, std::int64_t fail_at = -1)
      : size_(size), hold_at_(hold_at), fail_at_(fail_at) {}

  std::shared_ptr<Hold> hold() const { return hold_; }

  static std::string Content(std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    const std::int64_t block = position_ / kChunkSize;
    {
      Hold& hold = *hold_;
      std::unique_lock lock(hold.mutex);
      ++hold.reads;
      if (block >= hold_at_ && !hold.released) {
        hold.held = true;
        hold.changed.notify_all();
        hold.changed.wait(lock, [&hold] { return hold.released; });
      }
    }
    if (block == fail_at_) throw EStreamError("the disk went away");
    const auto count =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size_ - position_);
    for (std::int64_t i = 0; i < count; ++i) {
      buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(position_ + i);
    }
    position_ += count;
    return count;
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return 0; }
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override { position_ = position; }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  std::int64_t size_;
  std::int64_t hold_at_;
  std::int64_t fail_at_;
  std::int64_t position_ = 0;
  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
};

constexpr std::int64_t kBlocks = 10;
constexpr std::int64_t kSize = kBlocks * kChunkSize + 123;

struct Started {
  std::shared_ptr<Hold> stream;
  std::unique_ptr<TDigestWorker> worker;
  std::shared_ptr<std::atomic<int>> ends;
};

Started Start(std::int64_t hold_at, std::int64_t fail_at = -1) {
  auto stream = std::make_unique<HeldStream>(kSize, hold_at, fail_at);
  std::shared_ptr<Hold> held = stream->hold();
  auto ends = std::make_shared<std::atomic<int>>(0);
  auto worker = std::make_unique<TDigestWorker>(HashClassOf<THash_MD5>(), std::move(stream),
                                                sfDefault, [ends] { ++*ends; });
  return {held, std::move(worker), ends};
}

TEST(DigestWorkerTest, DigestEqualsTheLibrarysAndProgressCoversEveryByte) {
  Started started = Start(/*hold_at=*/kBlocks + 1);  // never held
  started.worker->Wait();
  ASSERT_EQ(started.worker->Outcome(), TOutcome::kDone);
  EXPECT_EQ(started.worker->Result(), HashClassOf<THash_MD5>().DigestOfString(
                                          HeldStream::Content(kSize), nullptr, sfDefault));
  EXPECT_EQ(started.worker->Progress().done, kSize);
  EXPECT_EQ(started.worker->Progress().total, kSize);
  EXPECT_EQ(*started.ends, 1);
}

TEST(DigestWorkerTest, ProgressTellsTheBlocksReadWhileTheDigestRuns) {
  Started started = Start(/*hold_at=*/3);
  started.stream->WaitUntilHeld();
  EXPECT_FALSE(started.worker->Ended());
  EXPECT_EQ(started.worker->Progress().done, 3 * kChunkSize);
  EXPECT_EQ(started.worker->Progress().total, kSize);
  EXPECT_EQ(*started.ends, 0);
  started.stream->Release();
  started.worker->Wait();
  EXPECT_EQ(started.worker->Outcome(), TOutcome::kDone);
}

TEST(DigestWorkerTest, CancelEndsTheDigestAtTheNextBlock) {
  Started started = Start(/*hold_at=*/3);
  started.stream->WaitUntilHeld();
  started.worker->Cancel();
  started.stream->Release();
  started.worker->Wait();
  EXPECT_EQ(started.worker->Outcome(), TOutcome::kCancelled);
  EXPECT_EQ(started.worker->Result(), std::nullopt);
  EXPECT_EQ(started.stream->Reads(), 4);  // the held block is the last one read
  EXPECT_EQ(*started.ends, 1);
}

TEST(DigestWorkerTest, CancelBeforeTheFirstBlockReadsNothing) {
  Started started = Start(/*hold_at=*/0);
  started.stream->WaitUntilHeld();  // the start report has passed; the first read waits
  started.worker->Cancel();
  started.stream->Release();
  started.worker->Wait();
  EXPECT_EQ(started.worker->Outcome(), TOutcome::kCancelled);
  EXPECT_EQ(started.stream->Reads(), 1);
}

TEST(DigestWorkerTest, CancelAfterTheEndKeepsTheDigest) {
  Started started = Start(/*hold_at=*/kBlocks + 1);
  started.worker->Wait();
  started.worker->Cancel();
  EXPECT_EQ(started.worker->Outcome(), TOutcome::kDone);
  EXPECT_TRUE(started.worker->Result().has_value());
}

TEST(DigestWorkerTest, AnErrorOfTheStreamIsRaisedByResult) {
  Started started = Start(/*hold_at=*/kBlocks + 1, /*fail_at=*/2);
  started.worker->Wait();
  ASSERT_EQ(started.worker->Outcome(), TOutcome::kFailed);
  EXPECT_THROW(
      {
        try {
          started.worker->Result();
        } catch (const EStreamError& error) {
          EXPECT_STREQ(error.what(), "the disk went away");
          throw;
        }
      },
      EStreamError);
  EXPECT_EQ(*started.ends, 1);
}

TEST(DigestWorkerTest, DestroyingARunningWorkerCancelsIt) {
  Started started = Start(/*hold_at=*/2);
  started.stream->WaitUntilHeld();
  std::shared_ptr<Hold> hold = started.stream;
  std::thread release([hold] { hold->Release(); });
  started.worker.reset();  // cancels and waits; the release lets the held read return
  release.join();
  EXPECT_EQ(*started.ends, 1);
}

// Progress reports of other threads are none of a worker's business: a
// digest on this thread, while a worker is held, runs to its end.
TEST(DigestWorkerTest, ReportsOfOtherThreadsDoNotReachTheWorker) {
  Started started = Start(/*hold_at=*/1);
  started.stream->WaitUntilHeld();
  started.worker->Cancel();
  HeldStream other(kSize, kBlocks + 1);
  EXPECT_EQ(
      HashClassOf<THash_MD5>().DigestOfStream(other, -1, nullptr, sfDefault),
      HashClassOf<THash_MD5>().DigestOfString(HeldStream::Content(kSize), nullptr, sfDefault));
  started.stream->Release();
  started.worker->Wait();
  EXPECT_EQ(started.worker->Outcome(), TOutcome::kCancelled);
}

}  // namespace
}  // namespace vantrel
