// The library's many runs: which place takes which run, the deadline that
// all runs share, and a lost place that loses only the run it had.
#include "evolution/many_runs_plan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "evolution/edge_similarity.h"
#include "evolution/genetic_search.h"
#include "test_support.h"

namespace varnok {
namespace {

// Places that record what they ran; `lostPlace` is lost from the start.
class RecordingPlaces final : public RunPlaces {
 public:
  RecordingPlaces(int count, int lostPlace) : count_(count), lostPlace_(lostPlace) {}
  int count() const override { return count_; }
  bool lost(int place) const override { return place == lostPlace_; }
  bool stopped() const override { return stopAfter_ >= 0 && ran_ >= stopAfter_; }
  void run(int place, int index, std::optional<RunDeadline>) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_NE(place, lostPlace_);
    EXPECT_TRUE(indices.insert(index).second) << "run " << index << " twice";
    ++ran_;
  }
  void stopAfter(int runs) { stopAfter_ = runs; }

  std::set<int> indices;

 private:
  std::mutex mutex_;
  int count_;
  int lostPlace_;
  int stopAfter_ = -1;
  std::atomic<int> ran_{0};
};

ManyRunsPlan planOf(int runs, std::optional<double> timeLimit) {
  ManyRunsPlan plan;
  plan.runs = runs;
  plan.timeLimitSeconds = timeLimit;
  return plan;
}

TEST(ManyRunsPlan, PlacesTakeEveryRunOnceUntilTheDeadlineOrAStop) {
  struct Case {
    const char* name;
    int runs, places, lostPlace;
    std::optional<double> timeLimit;
    int stopAfter;
    int ran;
    bool deadlinePassed;
  };
  const Case cases[] = {
      {"all runs", 7, 3, -1, std::nullopt, -1, 7, false},
      {"more places than runs", 2, 4, -1, std::nullopt, -1, 2, false},
      {"a lost place's first run goes to another", 5, 3, 0, std::nullopt, -1, 5, false},
      {"every place's first run starts whatever the clock", 6, 2, -1, 0.0, -1, 2, true},
      {"a stop starts no more", 6, 1, -1, std::nullopt, 2, 2, false},
  };
  for (const Case& c : cases) {
    RecordingPlaces places(c.places, c.lostPlace);
    places.stopAfter(c.stopAfter);
    const ManyRunsTally tally = runMany(planOf(c.runs, c.timeLimit), places);
    EXPECT_EQ(static_cast<int>(places.indices.size()), c.ran) << c.name;
    EXPECT_EQ(tally.notStarted, c.runs - c.ran) << c.name;
    EXPECT_EQ(tally.deadlinePassed, c.deadlinePassed) << c.name;
    for (const int index : places.indices) EXPECT_TRUE(tally.started[static_cast<std::size_t>(index)]) << c.name;
  }
}

TEST(ManyRunsPlan, RequestsThatCannotBeRunNameTheirField) {
  struct Case {
    ManyRunsRequest request;
    const char* field;
  };
  const Case cases[] = {
      {{0, 1, std::nullopt, std::nullopt}, "runs"},           {{kMostRuns + 1, 1, std::nullopt, std::nullopt}, "runs"},
      {{3, 4294967294u, std::nullopt, std::nullopt}, "seed"}, {{2, 1, 0, std::nullopt}, "threads"},
      {{2, 1, kMostThreads + 1, std::nullopt}, "threads"},    {{2, 1, std::nullopt, -1.0}, "time_limit"},
  };
  for (const Case& c : cases) {
    try {
      checkManyRunsRequest(c.request);
      ADD_FAILURE() << c.field << " taken";
    } catch (const RunRequestError& error) {
      EXPECT_EQ(error.field(), c.field) << error.what();
    }
  }
  EXPECT_NO_THROW(checkManyRunsRequest({2, 4294967294u, 8, 0.0}));
  EXPECT_NO_THROW(checkManyRunsRequest({kMostRuns, 1, std::nullopt, std::nullopt}));
}

// The runs share one scaled-search table: it comes off the memory once,
// and the runs at once fit in the rest (at least one, even when nothing is
// left for it).
TEST(ManyRunsPlan, TheSharedTableIsCountedOnceNotPerRun) {
  struct Case {
    unsigned long long available, perRun, shared, runs;
  };
  const Case cases[] = {
      {1000, 300, 0, 3},   {1000, 300, 100, 3},  {1000, 300, 101, 2}, {1000, 300, 400, 2},  {1000, 300, 700, 1},
      {1000, 300, 999, 1}, {1000, 300, 5000, 1}, {1000, 2000, 0, 1},  {10000, 1000, 0, 10}, {10000, 1000, 1, 9},
  };
  for (const Case& c : cases) {
    const MemoryFit fit = fitRuns(c.available, c.perRun, c.shared);
    EXPECT_EQ(fit.runs, c.runs) << c.available << " bytes, " << c.perRun << " a run, " << c.shared << " shared";
    EXPECT_EQ(fit.forRuns(), c.available > c.shared ? c.available - c.shared : 0);
  }
  // Only the scaled search has the table, and its size is the table's; each
  // run holds its own mutation scratch.
  const Network network = testing::makeNetwork({{0, 1}, {1, 2}, {2, 0}, {2, 3}});
  Parameters parameters;
  parameters.populationSize = 10;
  const std::optional<MemoryFit> classic = memoryFit(parameters, network, 2, SearchKind::kClassic);
  const std::optional<MemoryFit> scaled = memoryFit(parameters, network, 2, SearchKind::kScaled);
  if (!classic || !scaled) GTEST_SKIP() << "the system does not say what memory is available";
  EXPECT_EQ(classic->shared, 0u);
  EXPECT_EQ(scaled->shared, edgeSimilarityBytes(network));
  EXPECT_EQ(scaled->perRun, classic->perRun + scaledMutationBytes(network));
}

// Address-space sanitizers reserve terabytes, so ulimit -v is not for them.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Under a limit of 400 MB more than the process has, the status that the
// plan's runs at once and their threads fit it (0), else what went wrong.
int planUnderUlimitV(const Network& network, const Parameters& parameters, SearchKind search) {
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "rb")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const unsigned long long used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{used + (400ULL << 20), RLIM_INFINITY};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  const ManyRunsPlan plan = resolveManyRunsPlan({8, 1, 8, std::nullopt, search}, 8, network, parameters);
  const std::optional<MemoryFit> ofARun = memoryFit(parameters, network, plan.threadsOfARun, search);
  if (!plan.memoryLimited || !ofARun) return 3;
  const unsigned long long shared = search == SearchKind::kClassic ? 0 : edgeSimilarityBytes(network);
  const unsigned long long need = static_cast<unsigned long long>(plan.atOnce) * ofARun->perRun + shared;
  std::fprintf(stderr, "%d at once, %d threads each: %llu MB of %llu MB\n", plan.atOnce, plan.threadsOfARun, need >> 20,
               plan.memoryLimited->available >> 20);
  return need <= plan.memoryLimited->available ? 0 : 1;
}

// Under ulimit -v, the runs at once and the threads that each then takes
// fit together: once fewer runs at once took all the threads, and with the
// threads' arenas no run of 8 fitted in the room said to hold 2.
TEST(ManyRunsPlanDeathTest, RunsAtOnceAndTheirThreadsFitUlimitV) {
  std::vector<std::pair<int, int>> ring;
  for (int v = 0; v < 100000; ++v) ring.emplace_back(v, (v + 1) % 100000);
  const Network network = testing::makeNetwork(ring);
  Parameters parameters;
  parameters.populationSize = 50;
  EXPECT_EXIT(std::_Exit(planUnderUlimitV(network, parameters, SearchKind::kClassic)), ::testing::ExitedWithCode(0),
              "");
}

// The scaled search's table of a dense network (330 nodes, all joined: a
// float for each of 35 million neighbour edges, 143 MB) leaves room for
// fewer runs than the classic search's three; counted per run, or not at
// all, the runs would not fit.
TEST(ManyRunsPlanDeathTest, ScaledRunsAndTheirSharedTableFitUlimitV) {
  std::vector<std::pair<int, int>> clique;
  for (int a = 0; a < 330; ++a)
    for (int b = a + 1; b < 330; ++b) clique.emplace_back(a, b);
  const Network network = testing::makeNetwork(clique);
  Parameters parameters;
  parameters.populationSize = 50;
  EXPECT_EXIT(std::_Exit(planUnderUlimitV(network, parameters, SearchKind::kScaled)), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace varnok
