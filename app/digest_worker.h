// The digest of one opened file, computed on a thread of its own so that the
// window's event loop keeps running meanwhile. The worker reads through the
// library's stream digest and follows it through the library's progress
// hook: every report updates the progress it answers, and a report after
// Cancel ends the digest at the next block.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/streams.h"

namespace vantrel {

class TDigestWorker {
 public:
  enum class TOutcome : std::uint8_t { kRunning, kDone, kFailed, kCancelled };

  struct TProgress {
    std::int64_t done = 0;
    std::int64_t total = -1;  // -1 while the size is not known
  };

  // Starts the digest of all of stream in format. on_end runs on the worker's
  // thread as its last step, after the outcome is set; it must not throw.
  TDigestWorker(const THashClass& hash_class, std::unique_ptr<TStream> stream,
                TStringFormatCode format, std::function<void()> on_end);
  // Cancels the digest and waits for the thread.
  ~TDigestWorker();
  TDigestWorker(const TDigestWorker&) = delete;
  TDigestWorker& operator=(const TDigestWorker&) = delete;

  // Asks the digest to stop at its next block; returns at once. A digest that
  // has already ended keeps its outcome.
  void Cancel() { cancel_requested_.store(true, std::memory_order_relaxed); }
  // Waits until the thread has ended.
  void Wait();

  TOutcome Outcome() const { return outcome_.load(std::memory_order_acquire); }
  bool Ended() const { return Outcome() != TOutcome::kRunning; }
  TProgress Progress() const;

  // After the end: the digest text (kDone); the error raised by the digest is
  // raised again (kFailed); nothing when cancelled.
  std::optional<std::string> Result() const;

 private:
  struct TCancelled {};

  void Run(const THashClass& hash_class, TStringFormatCode format);
  // The progress hook's report on this worker's thread.
  void Report(std::int64_t current, std::int64_t maximal);
  static void InstallProgressHook();

  std::unique_ptr<TStream> stream_;
  std::function<void()> on_end_;
  std::atomic<bool> cancel_requested_{false};
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{-1};
  std::atomic<TOutcome> outcome_{TOutcome::kRunning};
  std::string digest_;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts after every other member is in place
};

}  // namespace vantrel
