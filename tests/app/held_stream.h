// Streams and counters for digests on worker threads, shared by the tests of
// the digest worker and of the window: a stream whose reads the test holds
// at a chosen block until it releases them, as a file on a stalled mount
// would hold them, a guard that releases them after a while, and a counter
// of end notices that can be waited for.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "vantrel/protection/protection.h"
#include "vantrel/protection/streams.h"

namespace vantrel::testing {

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
  void StreamDestroyed() {
    const std::lock_guard lock(mutex);
    stream_destroyed = true;
    changed.notify_all();
  }
  bool WaitUntilStreamDestroyed() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(2), [this] { return stream_destroyed; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  bool stream_destroyed = false;
  int reads = 0;
};

// Releases a hold after a while unless the guard goes first: where the code
// under test would wait for a held read, the test then fails instead of
// hanging.
class ReleaseLater {
 public:
  ReleaseLater(std::shared_ptr<Hold> hold, std::chrono::seconds after)
      : thread_([this, hold = std::move(hold), after] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_for(lock, after, [this] { return gone_; })) hold->Release();
        }) {}
  ~ReleaseLater() {
    {
      const std::lock_guard lock(mutex_);
      gone_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReleaseLater(const ReleaseLater&) = delete;
  ReleaseLater& operator=(const ReleaseLater&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gone_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

// Counts the end notices of a worker, which may come after the worker is gone.
struct Ends {
  void Add() {
    const std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  int Count() {
    const std::lock_guard lock(mutex);
    return count;
  }
  bool WaitFor(int wanted) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(2), [&] { return count >= wanted; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

// A stream of size bytes, each the low byte of its offset. Reads stop before
// block hold_at (counted from 0, of kChunkSize bytes each) until Release;
// fail_at makes that block's read raise a stream error.
class HeldStream final : public TStream {
 public:
  HeldStream(std::int64_t size, std::int64_t hold_at, std::int64_t fail_at = -1)
      : size_(size), hold_at_(hold_at), fail_at_(fail_at) {}
  ~HeldStream() override { hold_->StreamDestroyed(); }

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

}  // namespace vantrel::testing
