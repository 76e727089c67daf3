// The ordered work pool of vantrel-cli: steps in the order the jobs were
// handed in, on the handing thread, however the jobs finish; a bounded number
// of jobs pending; errors in their turn.
#include "cli/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait at until the test opens it.
class Gate {
 public:
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // Answers false when the gate stays shut for a minute: the test fails
  // instead of hanging.
  bool Wait() {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, 60s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class WorkPool : public ::testing::TestWithParam<std::size_t> {};

// The first job is the slowest: it finishes only after all the others have,
// and its step still comes first; every step runs on the handing thread.
TEST_P(WorkPool, StepsRunInTheOrderTheJobsWereHandedIn) {
  const std::size_t workers = GetParam();
  constexpr int kJobs = 40;
  OrderedWorkPool pool(workers, kJobs);
  Gate others_done;
  std::atomic<int> finished{0};
  std::vector<int> order;
  const auto handing_thread = std::this_thread::get_id();
  for (int i = 0; i < kJobs; ++i) {
    pool.Submit([&, i]() -> OrderedWorkPool::Step {
      if (i == 0 && workers > 1) {
        EXPECT_TRUE(others_done.Wait());
      }
      if (++finished == kJobs - 1 && workers > 1) others_done.Open();
      return [&, i] {
        EXPECT_EQ(std::this_thread::get_id(), handing_thread);
        order.push_back(i);
      };
    });
  }
  pool.Drain();
  ASSERT_EQ(order.size(), std::size_t{kJobs});
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(order[i], i);
}

// No more than the window of jobs is ever handed in and not yet stepped.
TEST_P(WorkPool, AtMostTheWindowOfJobsIsPending) {
  const std::size_t workers = GetParam();
  const std::size_t window = workers + 2;
  OrderedWorkPool pool(workers, window);
  std::size_t handed_in = 0;
  std::size_t stepped = 0;
  for (int i = 0; i < 100; ++i) {
    pool.Submit([&, i]() -> OrderedWorkPool::Step {
      if (i % 7 == 0) std::this_thread::sleep_for(1ms);
      return [&] { ++stepped; };
    });
    ++handed_in;
    EXPECT_LE(handed_in - stepped, window);
  }
  pool.Drain();
  EXPECT_EQ(stepped, handed_in);
}

// A job's error comes back in its turn: the steps before it have run, none
// after it.
TEST_P(WorkPool, AJobsErrorIsRaisedInItsTurn) {
  std::vector<int> stepped;
  try {
    OrderedWorkPool pool(GetParam(), 8);
    for (int i = 0; i < 6; ++i) {
      pool.Submit([&, i]() -> OrderedWorkPool::Step {
        if (i == 3) throw std::runtime_error("job 3");
        return [&, i] { stepped.push_back(i); };
      });
    }
    pool.Drain();
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "job 3");
  }
  EXPECT_EQ(stepped, (std::vector<int>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkPool, ::testing::Values(1, 2, 4, 16),
                         [](const auto& info) { return std::to_string(info.param); });

// With one worker every job runs at once on the handing thread, its step
// right after it: the order of work of a run without a pool.
TEST(WorkPoolOfOne, RunsEachJobAndItsStepAtOnce) {
  OrderedWorkPool pool(1, 4);
  EXPECT_EQ(pool.Workers(), 1u);
  std::vector<std::string> events;
  const auto handing_thread = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    pool.Submit([&, i]() -> OrderedWorkPool::Step {
      EXPECT_EQ(std::this_thread::get_id(), handing_thread);
      events.push_back("job " + std::to_string(i));
      return [&, i] { events.push_back("step " + std::to_string(i)); };
    });
    events.push_back("handed in " + std::to_string(i));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"job 0", "step 0", "handed in 0", "job 1", "step 1",
                                              "handed in 1", "job 2", "step 2", "handed in 2"}));
}

// Two workers run two jobs at the same time: each job waits for the other
// to have started.
TEST(WorkPoolOfTwo, RunsJobsSideBySide) {
  OrderedWorkPool pool(2, 2);
  std::atomic<int> started{0};
  std::atomic<int> met{0};
  for (int i = 0; i < 2; ++i) {
    pool.Submit([&]() -> OrderedWorkPool::Step {
      ++started;
      const auto give_up = std::chrono::steady_clock::now() + 60s;
      while (started < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      if (started == 2) ++met;
      return nullptr;
    });
  }
  pool.Drain();
  EXPECT_EQ(met, 2);
}

// A pool that goes with jobs still queued (an error ended the run) drops
// them and waits for the running ones: the two jobs the workers hold are
// let go only once the pool is on its way out.
TEST(WorkPoolOfTwo, GoingAwayDropsQueuedJobs) {
  std::atomic<int> started{0};
  std::atomic<int> ran{0};
  Gate release;
  std::thread opener;
  {
    OrderedWorkPool pool(2, 50);
    for (int i = 0; i < 50; ++i) {
      pool.Submit([&]() -> OrderedWorkPool::Step {
        ++started;
        EXPECT_TRUE(release.Wait());
        ++ran;
        return nullptr;
      });
    }
    while (started < 2) std::this_thread::yield();
    opener = std::thread([&] {
      std::this_thread::sleep_for(200ms);
      release.Open();
    });
  }
  opener.join();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace vantrel::cli
