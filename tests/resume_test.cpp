// A run stopped at a generation boundary and resumed from its checkpoint is
// the same run: the same result files as the uninterrupted run of the same
// seed, and standard output that goes on exactly after the saved
// generation. Also the checkpoints that must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_lock.h"
#include "common/output.h"
#include "driver/run.h"
#include "evolution/genetic_search.h"
#include "golden_support.h"
#include "job_support.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::withoutUsedTime;

using testing::JobOutputs;

JobOutputs runIn(const TempDir& dir, const RunSettings& settings) { return testing::runJobIn(dir.path(), settings); }

std::string edgeLines(const Network& network) {
  std::string text;
  for (int e = 0; e < network.edgeCount(); ++e)
    text += std::to_string(network.edge(e).source) + "\t" + std::to_string(network.edge(e).target) + "\n";
  return text;
}

RunSettings seeded(std::optional<std::uint32_t> seed, int workers) { return testing::seededRun(seed, workers); }

// What the job says on standard error, without the seconds it took.
std::string withoutSeconds(const std::string& err) {
  std::string text = err;
  for (std::size_t at = text.find(" in "); at != std::string::npos; at = text.find(" in ", at + 1)) {
    const std::size_t end = text.find(" s\n", at);
    if (end == std::string::npos) break;
    if (text.find_first_not_of("0123456789.", at + 4) == end) text.erase(at, end + 2 - at);
  }
  return text;
}

// The three runs of one comparison: uninterrupted, stopped, resumed.
struct ThreeRuns {
  SearchKind search = SearchKind::kClassic;
  GeneWidth genes[3] = {GeneWidth::kAuto, GeneWidth::kAuto, GeneWidth::kAuto};
  int workers[3] = {1, 1, 1};
};

RunSettings legOf(const ThreeRuns& runs, int leg, std::optional<std::uint32_t> seed) {
  RunSettings settings = seeded(seed, runs.workers[leg]);
  settings.options.search = runs.search;
  settings.options.genes = runs.genes[leg];
  return settings;
}

// Stops the run of `seed` after generation `stopAt`, resumes it, and checks
// both against the uninterrupted run, which ran `generations`.
void expectResumedLikeUninterrupted(const TempDir& dir, std::uint32_t seed, const ThreeRuns& runs, int stopAt,
                                    const JobOutputs& uninterrupted, int generations) {
  const std::string checkpoint = (dir.path() / "run.ckpt").string();
  RunSettings stopping = legOf(runs, 1, seed);
  stopping.options.checkpointPath = checkpoint;
  stopping.stopWhen = [stopAt](const SearchProgress& p) { return p.generation >= stopAt; };
  const JobOutputs stopped = runIn(dir, stopping);
  EXPECT_TRUE(std::filesystem::exists(checkpoint));
  if (stopAt < generations) {
    // Stopped as asked before its end: whatever ends the whole run later
    // has not happened yet.
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_NE(stopped.err.find("stopped as asked after generation " + std::to_string(stopAt)), std::string::npos)
        << stopped.err;
  } else {
    EXPECT_EQ(stopped.status, uninterrupted.status) << stopped.err;
    EXPECT_EQ(withoutSeconds(stopped.err), withoutSeconds(uninterrupted.err));
  }

  RunSettings resuming = legOf(runs, 2, std::nullopt);
  resuming.options.resumePath = checkpoint;
  const JobOutputs resumed = runIn(dir, resuming);
  EXPECT_EQ(resumed.status, uninterrupted.status) << resumed.err;
  EXPECT_EQ(withoutSeconds(resumed.err), withoutSeconds(uninterrupted.err));
  EXPECT_EQ(resumed.report, uninterrupted.report);
  EXPECT_EQ(resumed.community, uninterrupted.community);
  EXPECT_NE(resumed.err.find(", seed " + std::to_string(seed) + ";"), std::string::npos) << resumed.err;
  // The stopped run's output up to its last boundary, then the resumed
  // run's, is the uninterrupted output.
  ASSERT_GE(uninterrupted.out.size(), resumed.out.size());
  const std::size_t split = uninterrupted.out.size() - resumed.out.size();
  EXPECT_EQ(uninterrupted.out.substr(split), resumed.out);
  EXPECT_EQ(stopped.out.substr(0, split), uninterrupted.out.substr(0, split));
  if (stopAt > 0) {
    const std::string line = "this is " + std::to_string(stopAt) + " generation\n";
    EXPECT_EQ(uninterrupted.out.substr(0, split).substr(split - line.size()), line);
  }
}

int generationsOf(const JobOutputs& run) { return std::stoi(run.report.substr(run.report.find("generation: ") + 12)); }

// Rounds of stopping and resuming random short runs of one search; how many
// could be compared (a converging run may stop on its own first). With
// `mixedGenes` each of the three runs holds its genes in 16 or 32 bits at
// random.
int resumedLikeUninterrupted(SearchKind search, std::uint32_t streamSeed, int rounds, bool mixedGenes = false) {
  std::mt19937 random(streamSeed);
  int compared = 0;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    const bool converging = round % 3 == 2;
    dir.write("net.txt", edgeLines(testing::randomNetwork(random, 30, 70, round % 2 == 0 ? 0.0 : 0.3)));
    const int population = 1 + static_cast<int>(random() % (converging ? 5 : 10));
    const std::string parameters = std::to_string(converging ? 1 : 0) + "\n" + std::to_string(1 + random() % 9) + "\n" +
                                   std::to_string((random() % 11) / 10.0) + "\n" +
                                   std::to_string((random() % 11) / 10.0) + "\n" + std::to_string(population) + "\n" +
                                   std::to_string(1 + random() % 3) + "\n";
    dir.write("par.txt", parameters);
    const std::uint32_t seed = static_cast<std::uint32_t>(random());
    ThreeRuns runs;
    runs.search = search;
    for (int& workers : runs.workers) workers = 1 + static_cast<int>(random() % 2) * 3;
    if (mixedGenes) {
      for (GeneWidth& width : runs.genes) width = random() % 2 == 0 ? GeneWidth::k16 : GeneWidth::k32;
    }

    RunSettings whole = legOf(runs, 0, seed);
    whole.stopWhen = [](const SearchProgress& p) { return p.generation >= 400; };  // a converging run may not
    const JobOutputs uninterrupted = runIn(dir, whole);
    if (uninterrupted.err.find("stopped as asked") != std::string::npos) continue;
    const int generations = generationsOf(uninterrupted);
    const int stopAt = static_cast<int>(random() % static_cast<unsigned>(generations + 1));
    SCOPED_TRACE("round " + std::to_string(round) + ", stopped at " + std::to_string(stopAt) + " of " +
                 std::to_string(generations) + ", parameters " + parameters + ", genes " +
                 std::to_string(static_cast<int>(runs.genes[0])) + std::to_string(static_cast<int>(runs.genes[1])) +
                 std::to_string(static_cast<int>(runs.genes[2])));
    expectResumedLikeUninterrupted(dir, seed, runs, stopAt, uninterrupted, generations);
    ++compared;
  }
  return compared;
}

// Runs that end at their first boundaries, stopped before or at their end:
// a run that cannot converge says so after its one generation, resumed or
// not.
TEST(Resume, RunsThatEndEarlyResumeToTheSameEnd) {
  struct Case {
    const char* what;
    const char* parameters;
    int stopAt;
  };
  const Case cases[] = {
      {"cannot converge, stopped before its one generation", "1\n5\n0\n0\n4\n1\n", 0},
      {"cannot converge, stopped at its end", "1\n5\n0\n0\n4\n2\n", 1},
      {"a lone parent, stopped before its one generation", "1\n5\n0.5\n0.5\n1\n3\n", 0},
      {"one generation asked, stopped before it", "0\n1\n0.8\n0.2\n6\n1\n", 0},
  };
  std::mt19937 random(2029);
  for (const SearchKind search : {SearchKind::kClassic, SearchKind::kScaled}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (search == SearchKind::kScaled ? ", scaled" : ", classic"));
      TempDir dir;
      dir.write("net.txt", edgeLines(testing::randomNetwork(random, 30, 70, 0.0)));
      dir.write("par.txt", c.parameters);
      ThreeRuns runs;
      runs.search = search;
      const JobOutputs uninterrupted = runIn(dir, legOf(runs, 0, 2029));
      const int generations = generationsOf(uninterrupted);
      ASSERT_EQ(generations, 1) << uninterrupted.err;
      expectResumedLikeUninterrupted(dir, 2029, runs, c.stopAt, uninterrupted, generations);
    }
  }
  // The ending that the first two cases are about, as the whole run says it.
  TempDir dir;
  dir.write("net.txt", edgeLines(testing::randomNetwork(random, 30, 70, 0.0)));
  dir.write("par.txt", cases[0].parameters);
  const JobOutputs whole = runIn(dir, seeded(2029, 1));
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("so it cannot converge; stopped after generation 1"), std::string::npos) << whole.err;
}

TEST(Resume, StoppedAndResumedRunIsTheUninterruptedRun) {
  EXPECT_GE(resumedLikeUninterrupted(SearchKind::kClassic, 2027, 30), 20);
}

TEST(Resume, StoppedAndResumedScaledRunIsTheUninterruptedRun) {
  EXPECT_GE(resumedLikeUninterrupted(SearchKind::kScaled, 2028, 15), 10);
}

// Genes held in 16 bits give the same bytes, and a checkpoint (edge ids
// either way) resumes with either storage.
TEST(Resume, RunsWithGenesIn16Or32BitsAreTheSameAndResumeEachOther) {
  EXPECT_GE(resumedLikeUninterrupted(SearchKind::kClassic, 2031, 20, true), 13);
  EXPECT_GE(resumedLikeUninterrupted(SearchKind::kScaled, 2032, 12, true), 8);
}

// The golden runs, stopped at every generation and resumed.
// A checkpoint that cannot be saved is said once, not at every generation,
// and once more when saving works again; a killed save's leftover is
// replaced by the next save, so none stays behind.
TEST(Resume, FailingSavesAreSaidOnceAndLeaveNoTemporaries) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  dir.write("par.txt", "0\n30\n0.8\n0.2\n6\n1\n");
  const std::filesystem::path checkpoint = dir.path() / "run.ckpt";
  std::filesystem::create_directory(checkpoint);  // no file can take its name
  dir.write("run.ckpt.partial", "what a killed save left");
  RunSettings settings = seeded(4, 1);
  settings.options.checkpointPath = checkpoint.string();
  settings.options.checkpointEverySeconds = 0;
  settings.stopWhen = [&](const SearchProgress& p) {
    if (p.generation == 10) std::filesystem::remove(checkpoint);
    return false;
  };
  const JobOutputs run = runIn(dir, settings);
  EXPECT_EQ(run.status, 1);
  const std::string cannot = "varnok: cannot write " + checkpoint.string();
  const std::size_t first = run.err.find(cannot);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(cannot, first + 1), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("varnok: saved the checkpoint " + checkpoint.string() + " again\n"), std::string::npos)
      << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(checkpoint));
  EXPECT_EQ(testing::filesIn(dir.path()), (std::vector<std::string>{"net.txt", "par.txt", "run.ckpt"}));
}

// Two runs saving to one checkpoint: the second is told at its start which
// path another run holds, instead of failing its saves in turn; a lock file
// that a dead run left holds nothing.
TEST(Resume, ACheckpointThatAnotherRunHoldsIsRefusedAtTheStart) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  dir.write("par.txt", "0\n5\n0.8\n0.2\n6\n1\n");
  const std::string checkpoint = (dir.path() / "run.ckpt").string();
  RunSettings settings = seeded(4, 1);
  settings.options.checkpointPath = checkpoint;
  {
    const FileLock other(checkpointLockPath(checkpoint), checkpoint);
    const JobOutputs run = runIn(dir, settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("varnok: another run holds " + checkpoint + ".lock (it is saving to " + checkpoint + ")"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
    EXPECT_THROW(FileLock(checkpointLockPath(checkpoint), checkpoint), FatalError);  // one holder in a process too
  }
  dir.write("run.ckpt.lock", "");  // as a killed run leaves it
  // Held for the whole run, and free again after it.
  int refusedWhileRunning = 0;
  settings.stopWhen = [&](const SearchProgress&) {
    try {
      const FileLock during(checkpointLockPath(checkpoint), checkpoint);
    } catch (const FatalError&) {
      ++refusedWhileRunning;
    }
    return false;
  };
  const JobOutputs run = runIn(dir, settings);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(refusedWhileRunning, 5);
  EXPECT_TRUE(std::filesystem::is_regular_file(checkpoint));
  EXPECT_FALSE(std::filesystem::exists(checkpoint + ".lock"));
}

TEST(Resume, GoldenRunsResumeFromEveryGeneration) {
  for (const testing::GoldenCase& c : testing::goldenCases()) {
    if (c.name.rfind("karate-density", 0) != 0 && c.name != "hub-converge") continue;
    TempDir dir;
    dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
    dir.write("par.txt", c.parameters);
    const std::string expected = testing::readGolden(testing::goldenPath(c, "report"));
    const std::string checkpoint = (dir.path() / "run.ckpt").string();
    for (int stopAt = 0; stopAt <= 20; stopAt += 4) {
      RunSettings stopping = seeded(c.seed, 4);
      stopping.options.checkpointPath = checkpoint;
      stopping.stopWhen = [stopAt](const SearchProgress& p) { return p.generation >= stopAt; };
      runIn(dir, stopping);
      RunSettings resuming = seeded(std::nullopt, 1);
      resuming.options.resumePath = checkpoint;
      const JobOutputs resumed = runIn(dir, resuming);
      EXPECT_EQ(resumed.report, expected) << c.name << " stopped at " << stopAt;
    }
  }
}

TEST(Resume, RefusesCheckpointsThatDoNotFit) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  dir.write("par.txt", "0\n4\n0.8\n0.2\n6\n1\n");
  const std::string checkpoint = (dir.path() / "run.ckpt").string();
  RunSettings saving = seeded(5, 1);
  saving.options.checkpointPath = checkpoint;
  saving.stopWhen = [](const SearchProgress& p) { return p.generation >= 2; };
  ASSERT_EQ(runIn(dir, saving).status, 0);
  const std::string saved = readFile(checkpoint);
  ASSERT_GT(saved.size(), 100u);

  const std::string prefix = "varnok: cannot resume from " + checkpoint + ": ";
  std::string otherVersion = saved;
  otherVersion[8] = 2;
  std::string flipped = saved;
  flipped[saved.size() / 2] ^= 0x10;
  struct Case {
    std::string name;
    std::string checkpoint, network, parameters;
    std::string message;
    SearchKind search = SearchKind::kClassic;  // the resuming run's
  };
  const std::string karate = readFile(VARNOK_SOURCE_DIR "/examples/karate.txt");
  const Case cases[] = {
      {"another network", saved, karate + "0\t33\n", "0\n4\n0.8\n0.2\n6\n1\n",
       "it was made on another network (34 nodes and 78 edges; this one has 34 nodes and 79 edges)"},
      {"the same size, other edges", saved, "1\t0\n" + karate.substr(karate.find('\n') + 1), "0\n4\n0.8\n0.2\n6\n1\n",
       "it was made on another network (34 nodes and 78 edges; this one has 34 nodes and 78 edges, other edges)"},
      {"other parameters", saved, karate, "0\n5\n0.8\n0.2\n6\n1\n", "it was made with other parameters"},
      {"the other search", saved, karate, "0\n4\n0.8\n0.2\n6\n1\n", "it was made with --search classic",
       SearchKind::kScaled},
      {"the other search, other parameters", saved, karate, "0\n5\n0.8\n0.2\n6\n1\n",
       "it was made with other parameters", SearchKind::kScaled},
      {"truncated", saved.substr(0, saved.size() - 9), karate, "0\n4\n0.8\n0.2\n6\n1\n",
       "the file is truncated (" + std::to_string(saved.size() - 9) + " of " + std::to_string(saved.size()) +
           " bytes)"},
      {"too short for a header", saved.substr(0, 40), karate, "0\n4\n0.8\n0.2\n6\n1\n",
       "the file is truncated (40 bytes)"},
      {"corrupt", flipped, karate, "0\n4\n0.8\n0.2\n6\n1\n",
       "the file is corrupt (its checksum does not match its content)"},
      {"another format version", otherVersion, karate, "0\n4\n0.8\n0.2\n6\n1\n",
       "it has format version 2, and this varnok reads version 1"},
      {"not a checkpoint", "0\t1\n", karate, "0\n4\n0.8\n0.2\n6\n1\n", "not a varnok checkpoint"},
  };
  for (const Case& c : cases) {
    dir.write("run.ckpt", c.checkpoint);
    dir.write("net.txt", c.network);
    dir.write("par.txt", c.parameters);
    RunSettings resuming;
    resuming.options.resumePath = checkpoint;
    resuming.options.search = c.search;
    const JobOutputs refused = runIn(dir, resuming);
    EXPECT_EQ(refused.status, 1) << c.name;
    EXPECT_EQ(refused.err, prefix + c.message + "\n") << c.name;
    EXPECT_EQ(refused.out, "") << c.name;
    EXPECT_EQ(refused.report, "") << c.name;
    EXPECT_EQ(readFile(checkpoint), c.checkpoint) << c.name;
  }
#if defined(__linux__)
  // A refused file is closed: a process that keeps trying (Python, say)
  // does not run out of descriptors.
  const auto openDescriptors = [] {
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
  };
  dir.write("run.ckpt", saved.substr(0, 40));
  const auto before = openDescriptors();
  for (int attempt = 0; attempt < 20; ++attempt) {
    RunSettings resuming;
    resuming.options.resumePath = checkpoint;
    runIn(dir, resuming);
  }
  EXPECT_EQ(openDescriptors(), before);
#endif
  RunSettings missing;
  missing.options.resumePath = (dir.path() / "none.ckpt").string();
  dir.write("net.txt", karate);
  EXPECT_EQ(runIn(dir, missing).err,
            "varnok: cannot resume from " + *missing.options.resumePath + ": No such file or directory\n");
}

}  // namespace
}  // namespace varnok
