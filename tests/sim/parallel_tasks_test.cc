#include "sim/trials/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morvane::sim {
namespace {

// Every task runs exactly once, task 0 on the caller, for more threads
// than tasks, fewer, and none to share.
TEST(RunTasks, RunsEveryTaskOnceWithTaskZeroOnTheCaller) {
  for (int threads : {1, 3, 8}) {
    for (int count : {0, 1, 5, 40}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::thread::id first;
      RunTasks(count, threads, [&](int task) {
        if (task == 0) first = std::this_thread::get_id();
        ++runs[static_cast<std::size_t>(task)];
      });
      for (int task = 0; task < count; ++task)
        EXPECT_EQ(runs[task], 1) << threads << " threads, task " << task;
      if (count > 0) {
        EXPECT_EQ(first, std::this_thread::get_id());
      }
    }
  }
}

// A throwing task leaves the others to run; the lowest-numbered failure is
// the one handed back, whichever thread met it first.
TEST(RunTasks, HandsBackTheFirstTasksFailureAfterAllRan) {
  for (int threads : {1, 4}) {
    std::atomic<int> ran{0};
    try {
      RunTasks(12, threads, [&](int task) {
        ++ran;
        if (task == 9) throw std::runtime_error("nine");
        if (task == 3) {
          // Let the later failure happen first where there are threads for it.
          if (threads > 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          throw std::runtime_error("three");
        }
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "three");
    }
    EXPECT_EQ(ran, 12);
  }
}

TEST(ThreadCount, AtLeastOneAtMostTheCap) {
  EXPECT_EQ(ThreadCount(1), 1);
  EXPECT_EQ(ThreadCount(3), 3);
  EXPECT_EQ(ThreadCount(1000), kMaxThreads);
  EXPECT_GE(ThreadCount(0), 1);
  EXPECT_LE(ThreadCount(0), kMaxThreads);
}

}  // namespace
}  // namespace morvane::sim
