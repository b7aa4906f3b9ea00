#include "evolution/evaluation_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/evaluator.h"
#include "test_support.h"

namespace varnok {
namespace {

constexpr int kMethod = 2;

std::vector<std::vector<int>> randomGenomes(const Network& network, int count, std::uint32_t seed) {
  RandomStream random(seed);
  std::vector<std::vector<int>> genomes(static_cast<std::size_t>(count));
  for (std::vector<int>& genes : genomes) {
    for (int e = 0; e < network.edgeCount(); ++e) genes.push_back(drawGene(network, e, random));
  }
  return genomes;
}

// Jobs that tag their messages with `tag` and the job's index; the one at
// `failAt` throws while its genome is made.
std::vector<EvaluationJob> jobsFor(const std::vector<std::vector<int>>& genomes, const std::string& tag,
                                   int failAt = -1) {
  std::vector<EvaluationJob> jobs(genomes.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    jobs[j].messages = tag + std::to_string(j) + "\n";
    jobs[j].genome.make = [&genes = genomes[j], &genome = jobs[j].genome,
                           fails = static_cast<int>(j) == failAt](std::vector<int>&) {
      if (fails) throw std::runtime_error("cannot build");
      genome.genes = genes;
    };
  }
  return jobs;
}

// What scoring the first `count` genomes one by one writes.
std::string writtenInOrder(const Network& network, const std::vector<std::vector<int>>& genomes, const std::string& tag,
                           std::size_t count) {
  Evaluator evaluator(network);
  std::string text;
  Output out(text);
  for (std::size_t j = 0; j < count; ++j) {
    out.write(tag + std::to_string(j) + "\n");
    evaluator.score(genomes[j], kMethod, out);
  }
  out.flush();
  return text;
}

std::vector<int> reversed(std::size_t count) {
  std::vector<int> order;
  for (std::size_t k = count; k-- > 0;) order.push_back(static_cast<int>(k));
  return order;
}

struct Fixture {
  std::mt19937 random{5};
  Network network = testing::randomNetwork(random, 40, 90, 0.1);
  std::vector<std::vector<int>> first = randomGenomes(network, 12, 1);
  std::vector<std::vector<int>> second = randomGenomes(network, 12, 2);
};

// A second batch queued while the first is still being scored is written
// only after the first, and after what the caller wrote in between, however
// the workers take the jobs, for any worker count: whether the caller waits
// for scores of the older batch before queueing the newer one, or for
// scores of the newer one while the older is still queued.
TEST(EvaluationPool, BatchesAreWrittenInTurnWhateverTheStartOrder) {
  const Fixture f;
  const std::string expected =
      writtenInOrder(f.network, f.first, "a", 12) + "between\n" + writtenInOrder(f.network, f.second, "b", 12);
  for (const bool waitOnTheNewer : {false, true}) {
    for (const int workers : {1, 2, 4}) {
      Evaluator evaluator(f.network);
      EvaluationPool pool(evaluator, kMethod, workers);
      std::string text;
      Output console(text);
      std::vector<EvaluationJob> a = jobsFor(f.first, "a");
      std::vector<EvaluationJob> b = jobsFor(f.second, "b");
      pool.submit(a, reversed(a.size()), console);
      if (waitOnTheNewer) pool.submit(b, reversed(b.size()), console);
      const std::vector<int> needed{11, 3};
      ASSERT_TRUE(pool.awaitScores(needed));
      const std::vector<EvaluationJob>& waitedFor = waitOnTheNewer ? b : a;
      EXPECT_TRUE(waitedFor[11].score && waitedFor[3].score);
      if (!waitOnTheNewer) pool.submit(b, reversed(b.size()), console);
      pool.finishOldest();
      console.write("between\n");
      pool.finishOldest();
      console.flush();
      EXPECT_EQ(text, expected) << workers << " workers, waiting on the newer batch: " << waitOnTheNewer;
    }
  }
}

// A batch far larger than a generation (a population in the hundreds of
// thousands) is scored whole, written in queue order, and waiting for every
// score of it comes back with each one in, alone and with workers.
TEST(EvaluationPool, LargeBatchIsScoredWholeAndInOrder) {
  Network network;
  const std::vector<EdgeEnds> path{{0, 1}, {1, 2}};
  network.build(3, path);
  constexpr std::size_t kJobs = 200'000;
  const std::vector<std::vector<int>> genomes(kJobs, std::vector<int>{1, 0});
  const std::string expected = writtenInOrder(network, genomes, "j", kJobs);
  std::vector<int> everyJob(kJobs);
  for (std::size_t k = 0; k < kJobs; ++k) everyJob[k] = static_cast<int>(k);
  for (const int workers : {1, 4}) {
    Evaluator evaluator(network);
    EvaluationPool pool(evaluator, kMethod, workers);
    std::string text;
    Output console(text);
    std::vector<EvaluationJob> jobs = jobsFor(genomes, "j");
    pool.submit(jobs, reversed(kJobs), console);
    ASSERT_TRUE(pool.awaitScores(everyJob));
    EXPECT_TRUE(std::all_of(jobs.begin(), jobs.end(), [](const EvaluationJob& job) { return job.score.has_value(); }));
    pool.finishOldest();
    console.flush();
    EXPECT_TRUE(text == expected) << workers << " workers: the trace differs";
  }
}

// Every thread takes jobs from the first batch on: none waits to be let in.
TEST(EvaluationPool, EveryThreadScoresFromTheStart) {
  const Fixture f;
  for (int round = 0; round < 40; ++round) {
    Evaluator evaluator(f.network);
    EvaluationPool pool(evaluator, kMethod, 4);
    std::mutex mutex;
    std::set<std::thread::id> scorers;
    std::vector<std::vector<int>> genomes;
    for (int copy = 0; copy < 4; ++copy) genomes.insert(genomes.end(), f.first.begin(), f.first.end());
    std::vector<EvaluationJob> jobs = jobsFor(genomes, "j");
    for (EvaluationJob& job : jobs) {
      job.genome.make = [genes = job.genome.make, &mutex, &scorers](std::vector<int>& unpacked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // long enough for every thread to take some
        const std::lock_guard lock(mutex);
        scorers.insert(std::this_thread::get_id());
        genes(unpacked);
      };
    }
    Output nowhere(nullptr);
    pool.run(jobs, nowhere);
    EXPECT_EQ(scorers.size(), 4u) << "round " << round;
  }
}

// Workers that are all slow (their CPUs taken by others, here a sleep in
// each job they take) hold up every batch; the pool settles on fewer of
// them and still writes every batch whole and in order.
TEST(EvaluationPool, SlowWorkersAreLeftOutAndEveryBatchIsStillWritten) {
  const Fixture f;
  Evaluator evaluator(f.network);
  EvaluationPool pool(evaluator, kMethod, 4);
  const std::thread::id caller = std::this_thread::get_id();
  std::string text;
  Output console(text);
  std::string expected;
  // The governor first tries fewer threads a tenth of a second in, and keeps
  // them after a window: a busy machine (other tests beside this one) can
  // take longer than the 120 batches it usually needs, so go on until it has
  // settled, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int batch = 0; batch < 120 || (pool.workersInUse() > 2 && std::chrono::steady_clock::now() < deadline);
       ++batch) {
    std::string tag = "b";
    tag.append(std::to_string(batch)).append("-");
    std::vector<EvaluationJob> jobs = jobsFor(f.first, tag);
    for (EvaluationJob& job : jobs) {
      job.genome.make = [genes = job.genome.make, caller](std::vector<int>& unpacked) {
        if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        genes(unpacked);
      };
    }
    pool.submit(jobs, reversed(jobs.size()), console);
    pool.finishOldest();
    expected += writtenInOrder(f.network, f.first, tag, jobs.size());
  }
  console.flush();
  EXPECT_TRUE(text == expected) << "the batches were not written in order";
  EXPECT_LE(pool.workersInUse(), 2);
}

// Whatever number of threads each batch gets, and however it changes from
// one batch to the next, the bytes are those of one thread.
TEST(EvaluationPool, ChangingTheThreadCountChangesNoByte) {
  const Fixture f;
  const std::string expected =
      writtenInOrder(f.network, f.first, "a", 12) + writtenInOrder(f.network, f.second, "b", 12);
  for (int round = 0; round < 8; ++round) {
    Evaluator evaluator(f.network);
    EvaluationPool pool(evaluator, kMethod, 4);
    pool.forceWorkers([round](long long batch) { return 1 + static_cast<int>((batch * 5 + round) % 4); });
    std::string text;
    Output console(text);
    for (int repeat = 0; repeat < 20; ++repeat) {
      text.clear();
      std::vector<EvaluationJob> a = jobsFor(f.first, "a");
      std::vector<EvaluationJob> b = jobsFor(f.second, "b");
      pool.submit(a, reversed(a.size()), console);
      pool.submit(b, reversed(b.size()), console);
      pool.finishOldest();
      pool.finishOldest();
      console.flush();
      ASSERT_EQ(text, expected) << "round " << round << ", repeat " << repeat;
    }
    EXPECT_EQ(pool.workersInUse(), 1 + (39 * 5 + round) % 4) << "the forced count of the last batch";
  }
}

// A failed evaluation leaves once every job before it is written and no
// worker is busy; nothing after it is written, and a batch queued before it
// is finished whole first.
TEST(EvaluationPool, FailureLeavesAfterTheJobsBeforeIt) {
  const Fixture f;
  struct Case {
    int workers;
    bool discards;
    bool inSecondBatch;
  };
  for (const Case c : {Case{1, false, false}, Case{4, false, false}, Case{4, true, false}, Case{1, false, true},
                       Case{4, false, true}, Case{4, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, discarding " << c.discards << ", second batch "
                                      << c.inSecondBatch);
    Evaluator evaluator(f.network);
    EvaluationPool pool(evaluator, kMethod, c.workers);
    std::string text;
    Output console = c.discards ? Output(nullptr) : Output(text);
    std::vector<EvaluationJob> a = jobsFor(f.first, "a", c.inSecondBatch ? -1 : 5);
    std::vector<EvaluationJob> b = jobsFor(f.second, "b", c.inSecondBatch ? 3 : -1);
    pool.submit(a, reversed(a.size()), console);
    if (c.inSecondBatch) {
      pool.submit(b, reversed(b.size()), console);
      pool.finishOldest();
      console.flush();
      EXPECT_EQ(text, c.discards ? "" : writtenInOrder(f.network, f.first, "a", 12));
      EXPECT_THROW(pool.finishOldest(), std::runtime_error);
    } else {
      EXPECT_THROW(pool.finishOldest(), std::runtime_error);
    }
    console.flush();
    const std::string before =
        c.inSecondBatch ? writtenInOrder(f.network, f.first, "a", 12) + writtenInOrder(f.network, f.second, "b", 3)
                        : writtenInOrder(f.network, f.first, "a", 5);
    EXPECT_EQ(text, c.discards ? "" : before);
  }
}

// However fast the workers, no more traces are held than the bound allows
// (or one a worker, when the bound is smaller than that).
TEST(EvaluationPool, HeldTracesStayWithinTheBound) {
  const Fixture f;
  std::vector<std::vector<int>> genomes = randomGenomes(f.network, 60, 3);
  const std::string expected = writtenInOrder(f.network, genomes, "c", 60);
  for (const std::size_t traces : {1, 3, 8}) {
    Evaluator evaluator(f.network);
    // About 16 bytes per edge and node make a trace, until one is seen.
    const std::size_t perTrace = 16 * static_cast<std::size_t>(f.network.edgeCount() + f.network.nodeCount());
    EvaluationPool pool(evaluator, kMethod, 4, {}, {}, traces * perTrace);
    std::string text;
    Output console(text);
    std::vector<EvaluationJob> jobs = jobsFor(genomes, "c");
    pool.submit(jobs, reversed(jobs.size()), console);  // the last first: each must wait for the window
    pool.finishOldest();
    console.flush();
    EXPECT_EQ(text, expected);
    EXPECT_LE(pool.mostTracesHeld(), std::max<std::size_t>(traces, 4)) << traces << " traces";
    EXPECT_GE(pool.mostTracesHeld(), 1u);
  }
  // Unbounded, the reversed order makes the workers run far ahead.
  Evaluator evaluator(f.network);
  EvaluationPool pool(evaluator, kMethod, 4);
  std::string text;
  Output console(text);
  std::vector<EvaluationJob> jobs = jobsFor(genomes, "c");
  pool.submit(jobs, reversed(jobs.size()), console);
  pool.finishOldest();
  EXPECT_GT(pool.mostTracesHeld(), 8u);
}

}  // namespace
}  // namespace varnok
