// One run, resolved once and run by the same code whatever front end asked.
#include "evolution/run_plan.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "evolution/evaluation_pool.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::TempDir;

// Each test fills a RunRequest, has resolveRunPlan settle the workers, seed and resume point, and
// either checks the plan itself or hands it to runPlan and checks the RunOutcome. The network and
// parameters are passed to both calls, so a test must give the same ones twice. The resume test
// ties three runs together through one checkpoint file: its second run writes what the third
// reads, so their order matters.
const Network& triangles() {
  static const Network network =
      testing::makeNetwork({{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}, {5, 6}, {6, 0}});
  return network;
}

Parameters shortRun() {
  Parameters parameters;
  parameters.maxGenerations = 12;
  parameters.populationSize = 6;
  return parameters;
}

TEST(RunPlan, ThreadsAndSeedAreResolvedOnce) {
  RunRequest request;
  const RunPlan fitted = resolveRunPlan(request, 64, triangles(), shortRun());
  EXPECT_EQ(fitted.workers, usefulWorkers(64, triangles().edgeCount()));
  const std::time_t before = std::time(nullptr);
  // `before` is taken after the call, so the seed may already be a second older; the 2 seconds of
  // slack allow for that.
  EXPECT_GE(static_cast<std::time_t>(fitted.seed), before - 2);  // the clock, read in the call
  EXPECT_FALSE(fitted.checkpointPath);

  request.threads = 3;
  request.seed = 41;
  const RunPlan asked = resolveRunPlan(request, 64, triangles(), shortRun());
  // A thread count that is asked for stands as it is, neither raised to the 64 offered nor fitted
  // to the network's 9 edges.
  EXPECT_EQ(asked.workers, 3);
  EXPECT_EQ(asked.seed, 41u);
  EXPECT_FALSE(asked.resumeFrom);
}

TEST(RunPlan, AResumedPlanKeepsItsSeedAndEndsAsTheWholeRun) {
  const TempDir dir;
  const std::string checkpoint = (dir.path() / "run.ckpt").string();
  Output nowhere(nullptr);
  RunRequest whole;
  whole.seed = 7;
  whole.threads = 1;
  const RunOutcome uninterrupted =
      runPlan(resolveRunPlan(whole, 1, triangles(), shortRun()), triangles(), shortRun(), {}, nowhere);

  RunRequest stopping = whole;
  stopping.checkpointPath = checkpoint;
  stopping.checkpointEverySeconds = 0;
  RunHooks stopAtFive;
  // Stops at generation 5 of 12, which leaves 7 for the resumed run.
  stopAtFive.stop = [](const SearchProgress& progress) { return progress.generation >= 5; };
  const RunOutcome stopped =
      runPlan(resolveRunPlan(stopping, 1, triangles(), shortRun()), triangles(), shortRun(), stopAtFive, nowhere);
  EXPECT_EQ(stopped.stop, RunStop::kCaller);
  EXPECT_EQ(stopped.generation, 5);

  // Neither seed nor threads are set here, so the 7 expected below can only come from the
  // checkpoint.
  RunRequest resuming;
  resuming.resumePath = checkpoint;
  RunPlan plan = resolveRunPlan(resuming, 4, triangles(), shortRun());
  EXPECT_EQ(plan.seed, 7u);
  EXPECT_EQ(plan.firstGeneration, 5);
  EXPECT_EQ(plan.checkpointPath, checkpoint);  // saves go back where they came from
  // The plan is moved from, so its fields have to be checked before this call.
  const RunOutcome resumed = runPlan(std::move(plan), triangles(), shortRun(), {}, nowhere);
  EXPECT_EQ(resumed.stop, RunStop::kNone);
  EXPECT_EQ(resumed.generation, uninterrupted.generation);
  // The total includes the evaluations made before the stop, not just those since the resume.
  EXPECT_EQ(resumed.evaluations, uninterrupted.evaluations);
  EXPECT_EQ(std::vector<int>(resumed.best.genes().begin(), resumed.best.genes().end()),
            std::vector<int>(uninterrupted.best.genes().begin(), uninterrupted.best.genes().end()));
  EXPECT_EQ(resumed.decoded->communities.size(), uninterrupted.decoded->communities.size());

  // A seed that contradicts the checkpoint's 7 is refused rather than ignored.
  resuming.seed = 8;
  EXPECT_THROW(resolveRunPlan(resuming, 1, triangles(), shortRun()), FatalError);
}

TEST(RunPlan, TheTimeLimitIsTold) {
  RunRequest request;
  request.seed = 3;
  request.threads = 1;
  request.timeLimitSeconds = 0;
  Output nowhere(nullptr);
  const RunOutcome outcome =
      runPlan(resolveRunPlan(request, 1, triangles(), shortRun()), triangles(), shortRun(), {}, nowhere);
  EXPECT_EQ(outcome.stop, RunStop::kTimeLimit);
  EXPECT_EQ(outcome.generation, 1);  // the first generation always runs
}

}  // namespace
}  // namespace varnok
