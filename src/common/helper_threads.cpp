#include "common/helper_threads.h"

#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace varnok {

std::thread startThread(std::function<void()> work) { return std::thread(std::move(work)); }

int workOnThreads(int threads, const std::function<void()>& work, const ThreadStarter& start) {
  std::mutex mutex;
  std::exception_ptr first;
  const auto guarded = [&] {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  try {
    if (threads > 1) helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) helpers.push_back(start(guarded));
  } catch (const std::system_error&) {
    // The helpers that started, or this thread alone, do the rest.
  } catch (const std::bad_alloc&) {
    // As above: no memory to start one more.
  }
  guarded();
  for (std::thread& helper : helpers) helper.join();
  if (first) std::rethrow_exception(first);
  return static_cast<int>(helpers.size()) + 1;
}

}  // namespace varnok
