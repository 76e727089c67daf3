#include "app/digest_worker.h"

#include <mutex>
#include <utility>

#include "vantrel/protection/protection.h"

namespace vantrel {

namespace {

// The worker whose digest runs on this thread; none on every other thread.
thread_local TDigestWorker* current_worker = nullptr;

}  // namespace

TDigestWorker::TDigestWorker(const THashClass& hash_class, std::unique_ptr<TStream> stream,
                             TStringFormatCode format, std::function<void()> on_end)
    : stream_(std::move(stream)), on_end_(std::move(on_end)) {
  InstallProgressHook();
  thread_ = std::thread([this, &hash_class, format] { Run(hash_class, format); });
}

TDigestWorker::~TDigestWorker() {
  Cancel();
  Wait();
}

void TDigestWorker::Wait() {
  if (thread_.joinable()) thread_.join();
}

TDigestWorker::TProgress TDigestWorker::Progress() const {
  return {done_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed)};
}

std::optional<std::string> TDigestWorker::Result() const {
  switch (Outcome()) {
    case TOutcome::kDone:
      return digest_;
    case TOutcome::kFailed:
      std::rethrow_exception(error_);
    case TOutcome::kRunning:
    case TOutcome::kCancelled:
      break;
  }
  return std::nullopt;
}

// The hook is process-wide and read without a lock by every thread that
// reports, so it is set once, before the first worker thread starts, and
// never changed afterwards. Reports from threads without a worker go on to
// the handler that was set before.
void TDigestWorker::InstallProgressHook() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    ProgressHandler = TProgressEvent(
        [previous = ProgressHandler](TObject* sender, std::int64_t current, std::int64_t maximal) {
          if (current_worker != nullptr) {
            current_worker->Report(current, maximal);
          } else if (previous) {
            previous(sender, current, maximal);
          }
        });
  });
}

void TDigestWorker::Report(std::int64_t current, std::int64_t maximal) {
  // The report (0, 0) ends a run; it comes while the digest cleans up, where
  // an error must not start.
  if (current == 0 && maximal == 0) return;
  total_.store(maximal, std::memory_order_relaxed);
  done_.store(current, std::memory_order_relaxed);
  if (cancel_requested_.load(std::memory_order_relaxed)) throw TCancelled{};
}

void TDigestWorker::Run(const THashClass& hash_class, TStringFormatCode format) {
  current_worker = this;
  TOutcome outcome = TOutcome::kDone;
  try {
    digest_ = hash_class.DigestOfStream(*stream_, -1, nullptr, format);
  } catch (const TCancelled&) {
    outcome = TOutcome::kCancelled;
  } catch (...) {
    error_ = std::current_exception();
    outcome = TOutcome::kFailed;
  }
  current_worker = nullptr;
  stream_.reset();  // the file closes as soon as it has been read
  outcome_.store(outcome, std::memory_order_release);
  if (on_end_) on_end_();
}

}  // namespace vantrel
