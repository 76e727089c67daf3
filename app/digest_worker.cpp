#include "app/digest_worker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "vantrel/protection/protection.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/string_format.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

// What the worker's thread owns together with the worker; the last owner
// destroys it, which may be the thread long after the worker is gone.
struct TDigestWorker::TJob {
  // Reads the whole stream into the hash object; false when cancelled
  // before the end.
  bool Digest();
  bool CancelRequested() const { return cancel_requested.load(std::memory_order_relaxed); }
  // The thread's body: the digest, the outcome, the end notice.
  static void Run(const std::shared_ptr<TJob>& job);

  Owned<THash> hash;
  std::unique_ptr<TStream> stream;
  TStringFormatCode format = sfDefault;
  std::function<void()> on_end;
  std::atomic<bool> cancel_requested{false};
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{-1};
  std::atomic<TOutcome> outcome{TOutcome::kRunning};
  // Written before outcome is stored, read after it is loaded.
  std::string digest_bytes;
  std::exception_ptr error;
  // Set once the end notice has run.
  mutable std::mutex end_mutex;
  mutable std::condition_variable end_changed;
  bool ended = false;
};

// The digest reads as the library's stream digest does: a stream that tells
// its size is read from its start for that many bytes, any other to its end.
// The cancel request is checked before and after every read, so that a read
// that returns after a cancel goes no further.
bool TDigestWorker::TJob::Digest() {
  hash->Reset();
  const bool to_end = !stream->SizeKnown();
  std::int64_t size = -1;
  if (!to_end) {
    stream->SetPosition(0);
    size = stream->Size();
  }
  total.store(size, std::memory_order_relaxed);

  std::array<std::uint8_t, kChunkSize> buffer;
  const ScopeExit wipe([&buffer] { SecureWipe(buffer.data(), buffer.size()); });
  std::int64_t left = to_end ? std::numeric_limits<std::int64_t>::max() : size;
  std::int64_t read = 0;
  while (left > 0) {
    if (CancelRequested()) return false;
    const auto want = static_cast<std::size_t>(std::min(left, kChunkSize));
    const std::int64_t got = stream->Read({buffer.data(), want});
    if (CancelRequested()) return false;
    if (got <= 0) break;
    hash->Absorb(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    left -= got;
    read += got;
    done.store(read, std::memory_order_relaxed);
  }
  hash->Finish();
  const std::span<const std::uint8_t> digest = hash->Digest();
  digest_bytes.assign(digest.begin(), digest.end());
  return true;
}

void TDigestWorker::TJob::Run(const std::shared_ptr<TJob>& job) {
  TOutcome outcome = TOutcome::kDone;
  try {
    if (!job->Digest()) outcome = TOutcome::kCancelled;
  } catch (...) {
    // An error of a read that a cancel has made pointless is no error.
    if (job->CancelRequested()) {
      outcome = TOutcome::kCancelled;
    } else {
      job->error = std::current_exception();
      outcome = TOutcome::kFailed;
    }
  }
  // The file closes and the hash state is wiped as soon as the digest ends.
  job->stream.reset();
  job->hash.reset();
  job->outcome.store(outcome, std::memory_order_release);
  if (job->on_end) job->on_end();
  job->on_end = nullptr;
  const std::lock_guard lock(job->end_mutex);
  job->ended = true;
  job->end_changed.notify_all();
}

TDigestWorker::TDigestWorker(const THashClass& hash_class, std::unique_ptr<TStream> stream,
                             TStringFormatCode format, std::function<void()> on_end)
    : job_(std::make_shared<TJob>()) {
  // The hash object is made here, so that the thread never needs the class.
  job_->hash = hash_class.Create();
  job_->stream = std::move(stream);
  job_->format = format;
  job_->on_end = std::move(on_end);
  std::thread([job = job_] { TJob::Run(job); }).detach();
}

TDigestWorker::~TDigestWorker() {
  Cancel();
}

void TDigestWorker::Cancel() {
  job_->cancel_requested.store(true, std::memory_order_relaxed);
}

void TDigestWorker::Wait() const {
  std::unique_lock lock(job_->end_mutex);
  job_->end_changed.wait(lock, [this] { return job_->ended; });
}

TDigestWorker::TOutcome TDigestWorker::Outcome() const {
  return job_->outcome.load(std::memory_order_acquire);
}

TDigestWorker::TProgress TDigestWorker::Progress() const {
  return {job_->done.load(std::memory_order_relaxed), job_->total.load(std::memory_order_relaxed)};
}

// The text is made here, on the caller's thread, so that the worker's thread
// never reaches the format registry.
std::optional<std::string> TDigestWorker::Result() const {
  switch (Outcome()) {
    case TOutcome::kDone:
      return BinaryToText(job_->digest_bytes, job_->format);
    case TOutcome::kFailed:
      std::rethrow_exception(job_->error);
    case TOutcome::kRunning:
    case TOutcome::kCancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace vantrel
