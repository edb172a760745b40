#include "sim/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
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
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
  auto attempt = [&](int index) {
    try {
      task(index);
    } catch (...) {
      failures[static_cast<std::size_t>(index)] = std::current_exception();
    }
  };
  // Task 0 is the caller's, so what it reports (progress, say) comes from
  // the thread that owns the output.
  std::atomic<int> next{1};
  auto take_tasks = [&]() {
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) attempt(index);
  };
  std::vector<std::thread> helpers;
  const int wanted = std::min(threads, count) - 1;
  try {
    helpers.reserve(static_cast<std::size_t>(std::max(wanted, 0)));
    for (int t = 0; t < wanted; ++t) helpers.emplace_back(take_tasks);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones running share the tasks.
  } catch (const std::bad_alloc&) {
  }
  attempt(0);
  take_tasks();
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace morvane::sim
