#include "sim/trials/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace morvane::sim {

int ThreadCount(int requested) {
  // hardware_concurrency may not know (0), and counts the machine's cores
  // rather than those this process may use.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  int wanted = requested > 0 ? requested : std::max(cores, 1);
  return std::clamp(wanted, 1, kMaxThreads);
}

void RunTasks(int count, int threads, const std::function<void(int task)>& task) {
  if (count <= 0) return;
  // Per task, each written by the thread that ran it.
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
  std::atomic<int> next{1};  // task 0 is the caller's
  auto attempt = [&](int index) {
    try {
      task(index);
    } catch (...) {
      failures[static_cast<std::size_t>(index)] = std::current_exception();
    }
  };
  auto take_tasks = [&] {
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) attempt(index);
  };
  {
    const int helpers = std::min(threads, count) - 1;
    std::vector<std::jthread> pool;
    try {
      pool.reserve(static_cast<std::size_t>(std::max(helpers, 0)));
      for (int i = 0; i < helpers; ++i) pool.emplace_back(take_tasks);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the running ones share the tasks.
    } catch (const std::bad_alloc&) {
    }
    // Task 0 stays with the caller: what it reports (progress, say) comes
    // from the thread that owns the output.
    attempt(0);
    take_tasks();
  }  // the pool joins here
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace morvane::sim
