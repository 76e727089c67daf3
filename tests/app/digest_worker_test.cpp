// The digest worker on a stream that the test holds at a chosen block: the
// digest equals the library's, progress follows the blocks read, a cancel
// ends the digest at the next block, an error of the stream comes back to
// the caller, and a worker destroyed while its read is held returns at once
// and leaves the read to end on its own.
#include "app/digest_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tests/app/held_stream.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/protection/protection.h"

namespace vantrel {
namespace {

using testing::Ends;
using testing::HeldStream;
using testing::Hold;
using TOutcome = TDigestWorker::TOutcome;

constexpr std::int64_t kBlocks = 10;
constexpr std::int64_t kSize = kBlocks * kChunkSize + 123;

struct Started {
  std::shared_ptr<Hold> stream;
  std::unique_ptr<TDigestWorker> worker;
  std::shared_ptr<Ends> ends;
};

Started Start(std::int64_t hold_at, std::int64_t fail_at = -1) {
  auto stream = std::make_unique<HeldStream>(kSize, hold_at, fail_at);
  std::shared_ptr<Hold> held = stream->hold();
  auto ends = std::make_shared<Ends>();
  auto worker = std::make_unique<TDigestWorker>(HashClassOf<THash_MD5>(), std::move(stream),
                                                sfDefault, [ends] { ends->Add(); });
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
  EXPECT_EQ(started.ends->Count(), 1);
}

TEST(DigestWorkerTest, ProgressTellsTheBlocksReadWhileTheDigestRuns) {
  Started started = Start(/*hold_at=*/3);
  started.stream->WaitUntilHeld();
  EXPECT_FALSE(started.worker->Ended());
  EXPECT_EQ(started.worker->Progress().done, 3 * kChunkSize);
  EXPECT_EQ(started.worker->Progress().total, kSize);
  EXPECT_EQ(started.ends->Count(), 0);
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
  EXPECT_EQ(started.ends->Count(), 1);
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
  EXPECT_EQ(started.ends->Count(), 1);
}

// A read that does not return (a file that never delivers, a stalled mount)
// must not hold up the window: destroying the worker returns at once. When
// the read returns, the digest ends without reading on, and the stream and
// the end notice still work, as the thread owns them.
TEST(DigestWorkerTest, DestroyingAWorkerHeldInAReadReturnsAtOnce) {
  Started started = Start(/*hold_at=*/2);
  started.stream->WaitUntilHeld();
  const testing::ReleaseLater guard(started.stream, std::chrono::seconds(20));
  started.worker.reset();
  EXPECT_FALSE(started.stream->stream_destroyed);  // the read is still held
  EXPECT_EQ(started.ends->Count(), 0);
  EXPECT_EQ(started.stream->Reads(), 3);

  started.stream->Release();
  ASSERT_TRUE(started.stream->WaitUntilStreamDestroyed());
  ASSERT_TRUE(started.ends->WaitFor(1));
  EXPECT_EQ(started.stream->Reads(), 3);  // the held read was the last
}

// A cancel reaches its own worker's digest only: a digest on this thread,
// while a cancelled worker is held, runs to its end.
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
