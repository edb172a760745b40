// Independent pieces of one analysis run on a few threads of this process,
// their results kept in a fixed order so that a report does not depend on
// how many threads made it.
#pragma once

#include <functional>

namespace morvane::sim {

// Most threads worth starting for one run: beyond this the start-up of each
// thread eats the gain.
constexpr int kMaxThreads = 8;

// Threads to use when `requested` (0: the machine's cores) are asked for:
// at least 1, at most kMaxThreads.
int ThreadCount(int requested);

// Runs task(0) .. task(count - 1), each once, on at most `threads` threads;
// task 0 runs on the calling thread, the others on whichever thread is free
// first. Every thread is joined before it returns. A task that throws does
// not stop the others; afterwards the exception of the lowest-numbered task
// that threw is rethrown. When a thread cannot be started, the threads that
// did start take its share.
void RunTasks(int count, int threads, const std::function<void(int task)>& task);

}  // namespace morvane::sim
