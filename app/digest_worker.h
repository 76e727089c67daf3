// The digest of one opened file, computed on a thread of its own so that the
// window's event loop keeps running meanwhile. The worker reads the stream
// block by block into a hash object of the chosen class and tells how far it
// has come; Cancel ends the digest before the next block.
//
// A read may block for good (a file that never delivers, a stalled network
// mount). The worker therefore never makes anyone wait for its thread:
// destroying it cancels the digest and abandons the thread. The thread owns
// everything it touches (the stream, the hash object, the state it reports
// into, the end notice) through shared ownership, and when a blocked read
// returns after a cancel it ends without touching anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  // thread as its last step, after the outcome is set, also after a cancel
  // and after the worker is gone; it must not throw, and what it uses must
  // outlive the thread (hold it by shared ownership).
  TDigestWorker(const THashClass& hash_class, std::unique_ptr<TStream> stream,
                TStringFormatCode format, std::function<void()> on_end);
  // Cancels the digest; returns at once, also while the thread waits in a read.
  ~TDigestWorker();
  TDigestWorker(const TDigestWorker&) = delete;
  TDigestWorker& operator=(const TDigestWorker&) = delete;

  // Asks the digest to stop before its next block; returns at once. A digest
  // that has already ended keeps its outcome.
  void Cancel();
  // Waits until the thread has run its end notice (for tests; the window
  // never waits).
  void Wait() const;

  TOutcome Outcome() const;
  bool Ended() const { return Outcome() != TOutcome::kRunning; }
  TProgress Progress() const;

  // After the end: the digest text (kDone); the error raised by the digest is
  // raised again (kFailed); nothing when cancelled.
  std::optional<std::string> Result() const;

 private:
  struct TJob;

  std::shared_ptr<TJob> job_;
};

}  // namespace vantrel
