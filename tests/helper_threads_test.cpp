// Work shared among helper threads goes on when the system starts fewer of
// them than asked (no memory for a stack, a thread limit): the failure is
// injected through the starter, as ulimit -v makes it happen for real.
#include "common/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "covers/cover_measures.h"

namespace varnok {
namespace {

// Starts `allowed` threads, then fails as the system does.
ThreadStarter startingAtMost(int allowed, bool asBadAlloc = false) {
  return [allowed, asBadAlloc, started = 0](std::function<void()> work) mutable {
    if (started == allowed) {
      if (asBadAlloc) throw std::bad_alloc();
      throw std::system_error(EAGAIN, std::generic_category(), "thread");
    }
    ++started;
    return std::thread(std::move(work));
  };
}

TEST(HelperThreads, TheWorkIsDoneOnTheThreadsThatStart) {
  struct Case {
    int asked;
    int allowed;
    bool asBadAlloc;
    int working;
  };
  for (const Case& c : std::vector<Case>{{4, 10, false, 4},
                                         {4, 2, false, 3},
                                         {4, 0, false, 1},
                                         {4, 0, true, 1},
                                         {1, 0, false, 1},
                                         {0, 0, false, 1}}) {
    constexpr int kItems = 1000;
    std::vector<std::atomic<int>> done(kItems);
    std::atomic<int> next{0};
    const auto work = [&] {
      for (int k; (k = next++) < kItems;) ++done[static_cast<std::size_t>(k)];
    };
    EXPECT_EQ(workOnThreads(c.asked, work, startingAtMost(c.allowed, c.asBadAlloc)), c.working)
        << c.asked << " asked, " << c.allowed << " allowed";
    for (const std::atomic<int>& count : done) ASSERT_EQ(count, 1) << c.asked << " asked, " << c.allowed << " allowed";
  }
}

TEST(HelperThreads, AnExceptionOfAnyThreadReachesTheCaller) {
  std::atomic<int> calls{0};
  const auto work = [&] {
    if (calls++ == 1) throw std::bad_alloc();
  };
  EXPECT_THROW(workOnThreads(3, work), std::bad_alloc);
  EXPECT_EQ(calls, 3);  // every thread ended before it was thrown on
}

TEST(HelperThreads, TheAgreementIsMeasuredWhenNoHelperStarts) {
  std::vector<Cover> covers{Cover{{{0, 1, 2}, {3, 4, 5}}}, Cover{{{0, 1}, {2, 3, 4, 5}}},
                            Cover{{{0, 3}, {1, 4}, {2, 5}}}, Cover{{{0, 1, 2, 3}, {4, 5}}}};
  const std::optional<double> alone = medianPairwiseNmi(covers, 6, 1);
  ASSERT_TRUE(alone);
  EXPECT_EQ(medianPairwiseNmi(covers, 6, 8, {}, startingAtMost(0)), alone);
  EXPECT_EQ(medianPairwiseNmi(covers, 6, 8, {}, startingAtMost(2)), alone);
}

}  // namespace
}  // namespace varnok
