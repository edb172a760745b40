#include "sim/trials/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace morvane::sim {
namespace {

// The tasks of one RunTasks and the threads that share them out.
class Team {
 public:
  Team(int count, const std::function<void(int task)>& task)
      : count_(count), task_(task), failures_(static_cast<std::size_t>(count)) {}

  void Attempt(int index) {
    try {
      task_(index);
    } catch (...) {
      failures_[static_cast<std::size_t>(index)] = std::current_exception();
    }
  }

  // Task 0 is left to the caller: what it reports (progress, say) comes
  // from the thread that owns the output.
  void TakeTasks() {
    for (int index = next_.fetch_add(1); index < count_; index = next_.fetch_add(1)) Attempt(index);
  }

  // A thread that starts `threads` - 1 more below it, two at most itself,
  // so that no thread waits on more than two slow starts before it works;
  // it joins them before it ends. None when the system refuses one.
  std::thread Start(int threads) {
    try {
      return std::thread([this, threads] { Work(threads); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return std::thread();  // fewer threads than asked for: the running ones share the tasks
  }

  void RethrowFirstFailure() const {
    for (const std::exception_ptr& failure : failures_)
      if (failure) std::rethrow_exception(failure);
  }

 private:
  void Work(int threads) {
    const int below = threads - 1, left = (below + 1) / 2, right = below - left;
    std::thread first = left > 0 ? Start(left) : std::thread();
    std::thread second = right > 0 ? Start(right) : std::thread();
    TakeTasks();
    if (first.joinable()) first.join();
    if (second.joinable()) second.join();
  }

  const int count_;
  const std::function<void(int task)>& task_;
  std::vector<std::exception_ptr> failures_;  // per task, each written by the thread that ran it
  std::atomic<int> next_{1};
};

}  // namespace

int ThreadCount(int requested) {
  // hardware_concurrency may not know (0), and counts the machine's cores
  // rather than those this process may use.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  int wanted = requested > 0 ? requested : std::max(cores, 1);
  return std::clamp(wanted, 1, kMaxThreads);
}

void RunTasks(int count, int threads, const std::function<void(int task)>& task) {
  if (count <= 0) return;
  Team team(count, task);
  // The caller starts one thread only, and is at its own task right after.
  const int helpers = std::min(threads, count) - 1;
  std::thread helper = helpers > 0 ? team.Start(helpers) : std::thread();
  team.Attempt(0);
  team.TakeTasks();
  if (helper.joinable()) helper.join();
  team.RethrowFirstFailure();
}

}  // namespace morvane::sim
