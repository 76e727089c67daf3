/*
 * Runs jobs on worker threads and returns their steps to the submitting thread in submission
 * order. Submit puts one shared Slot in both pending_ (steps still owed, oldest first) and queue_
 * (jobs not started). Work takes from queue_, runs the job outside the lock, then stores its step
 * or error and sets done under mutex_. StepOldest runs only the front of pending_, and only once
 * it is done, so steps and rethrown errors keep their order. With one worker no thread exists and
 * Submit runs job and step at once.
 */
#include "cli/work_pool.h"

#include <algorithm>
#include <utility>

namespace vantrel::cli {

namespace {

// A job's step, or the error it raised, once the job has run.
void RunJob(OrderedWorkPool::Job& job, OrderedWorkPool::Step& step, std::exception_ptr& error) {
  try {
    step = job();
  } catch (...) {
    error = std::current_exception();
  }
  job = nullptr;  // what the job captured goes now, not when its step is run
}

}  // namespace

std::size_t OrderedWorkPool::DefaultWorkers() {
  return std::max(1u, std::thread::hardware_concurrency());
}

OrderedWorkPool::OrderedWorkPool(std::size_t workers, std::size_t window)
    : window_(std::max({window, workers, std::size_t{1}})) {
  if (workers <= 1) return;
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

OrderedWorkPool::~OrderedWorkPool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  job_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void OrderedWorkPool::Submit(Job job) {
  auto slot = std::make_shared<Slot>();
  if (workers_.empty()) {
    RunJob(job, slot->step, slot->error);
    if (slot->error) std::rethrow_exception(slot->error);
    if (slot->step) slot->step();
    return;
  }
  // Steps of finished jobs at the front are run before anything waits, so results appear as soon
  // as their turn comes.
  while (StepOldest(false)) {
  }
  {
    std::unique_lock lock(mutex_);
    const bool full = pending_.size() >= window_;
    // The lock is released because StepOldest takes mutex_ itself; stepping one job shrinks
    // pending_ by one, so the push below keeps it within the window.
    lock.unlock();
    if (full) StepOldest(true);
    lock.lock();
    slot->job = std::move(job);
    pending_.push_back(slot);
    queue_.push_back(slot);
  }
  job_ready_.notify_one();
}

void OrderedWorkPool::Drain() {
  while (StepOldest(true)) {
  }
}

bool OrderedWorkPool::StepOldest(bool wait) {
  std::shared_ptr<Slot> oldest;
  {
    std::unique_lock lock(mutex_);
    if (pending_.empty()) return false;
    oldest = pending_.front();
    if (!oldest->done && !wait) return false;
    // A worker sets done under this same mutex before notifying, so the wake-up cannot be missed.
    step_ready_.wait(lock, [&oldest] { return oldest->done; });
    pending_.pop_front();
  }
  // The slot is already popped, so after this error is raised the next Drain or Submit goes on
  // with the following job.
  if (oldest->error) std::rethrow_exception(oldest->error);
  if (oldest->step) oldest->step();
  return true;
}

void OrderedWorkPool::Work() {
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      slot = std::move(queue_.front());
      queue_.pop_front();
    }
    Step step;
    std::exception_ptr error;
    RunJob(slot->job, step, error);
    {
      const std::lock_guard lock(mutex_);
      slot->step = std::move(step);
      slot->error = error;
      slot->done = true;
    }
    step_ready_.notify_all();
  }
}

}  // namespace vantrel::cli
