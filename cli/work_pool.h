// Work spread over a few threads whose results come back in the order the
// work was handed in. Each job runs on a worker and answers a step, which the
// thread that handed the jobs in runs in turn: whatever the steps do (print a
// line, count a failure) happens exactly as if the jobs had run one after
// another on that thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::cli {

class OrderedWorkPool {
 public:
  // What a job leaves to be done in order on the handing thread.
  using Step = std::function<void()>;
  using Job = std::function<Step()>;

  // The number of workers when the user chooses none: one per hardware
  // thread.
  static std::size_t DefaultWorkers();

  // workers threads (at least 1); with 1 no thread is started and every job
  // runs at once on the handing thread. At most window jobs (at least
  // workers) are handed in and not yet stepped: a slow first job holds the
  // later results back, but never more than window of them.
  OrderedWorkPool(std::size_t workers, std::size_t window);
  // Drops the jobs not started yet and waits for the running ones; their
  // steps are not run.
  ~OrderedWorkPool();

  OrderedWorkPool(const OrderedWorkPool&) = delete;
  OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

  std::size_t Workers() const { return workers_.empty() ? 1 : workers_.size(); }

  // Hands a job in. When the window is full, first waits for the oldest job
  // and runs its step (and those of the finished jobs after it). An error
  // that a job raised is raised again here or in Drain, in the job's turn.
  void Submit(Job job);
  // Waits for every job handed in and runs their steps in order.
  void Drain();

 private:
  struct Slot {
    Job job;
    Step step;
    std::exception_ptr error;
    bool done = false;
  };

  void Work();
  // Runs the step of the oldest job once it is done; with wait false only
  // when it already is. Answers whether a step was run.
  bool StepOldest(bool wait);

  std::size_t window_;
  std::mutex mutex_;
  std::condition_variable job_ready_;          // a job waits for a worker, or stop
  std::condition_variable step_ready_;         // a job is done
  std::deque<std::shared_ptr<Slot>> pending_;  // handed in, not stepped, oldest first
  std::deque<std::shared_ptr<Slot>> queue_;    // not started yet
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vantrel::cli
