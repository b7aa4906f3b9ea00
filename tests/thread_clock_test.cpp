// The pool's governor reads its own threads' CPU time: another search of the
// same process, busy on its own threads, is not counted as the pool's.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "common/platform.h"

namespace varnok {
namespace {

#if !defined(_WIN32)
double ownThreadSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

TEST(ThreadsCpuClock, CountsItsThreadsAndNotTheOthersOfTheProcess) {
  constexpr double kBusy = 0.1;  // CPU seconds of the busy thread, however long they take to get
  std::atomic<bool> busyDone{false};
  std::atomic<bool> release{false};
  std::atomic<double> busySeconds{0.0};
  // The busy thread stands for another search's worker in this process.
  std::thread busy([&] {
    volatile unsigned spin = 0;
    while (ownThreadSeconds() < kBusy) spin = spin + 1;
    busySeconds = ownThreadSeconds();
    busyDone = true;
    while (!release) std::this_thread::yield();
  });
  const auto mine = threadsCpuSeconds({});
  const auto withBusy = threadsCpuSeconds({busy.native_handle()});
  const double mineBefore = mine();
  while (!busyDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double mineGrew = mine() - mineBefore;
  const double withBusyNow = withBusy();
  release = true;
  busy.join();
  EXPECT_LT(mineGrew, busySeconds / 2) << "the calling thread mostly slept";
  EXPECT_GE(withBusyNow, busySeconds * 0.9);
  EXPECT_GE(processCpuSeconds(), busySeconds.load());
}
#endif

}  // namespace
}  // namespace varnok
