#pragma once

#include <functional>
#include <thread>

namespace varnok {

// Starts a thread that runs `work`; throws std::system_error when the
// system starts no more threads (a limit, or no memory for a stack).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
std::thread startThread(std::function<void()> work);

// Runs `work` on up to `threads` threads, the calling thread among them,
// and returns when all are done. A helper that cannot start leaves the work
// to those that did, down to the calling thread alone, so `work` must share
// its work out (take items from a common counter). The first exception a
// thread throws is thrown here once all have ended. Returns how many threads
// worked. Costs one thread start a helper.
int workOnThreads(int threads, const std::function<void()>& work, const ThreadStarter& start = startThread);

}  // namespace varnok
