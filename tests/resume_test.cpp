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
    const int workers[] = {1 + static_cast<int>(random() % 2) * 3, 1 + static_cast<int>(random() % 2) * 3,
                           1 + static_cast<int>(random() % 2) * 3};
    GeneWidth genes[] = {GeneWidth::kAuto, GeneWidth::kAuto, GeneWidth::kAuto};
    if (mixedGenes) {
      for (GeneWidth& width : genes) width = random() % 2 == 0 ? GeneWidth::k16 : GeneWidth::k32;
    }

    RunSettings whole = seeded(seed, workers[0]);
    whole.options.search = search;
    whole.options.genes = genes[0];
    whole.stopWhen = [](const SearchProgress& p) { return p.generation >= 400; };  // a converging run may not
    const JobOutputs uninterrupted = runIn(dir, whole);
    if (uninterrupted.err.find("stopped as asked") != std::string::npos) continue;
    const std::string generationText = uninterrupted.report.substr(uninterrupted.report.find("generation: ") + 12);
    const int generations = std::stoi(generationText);
    const int stopAt = static_cast<int>(random() % static_cast<unsigned>(generations + 1));
    SCOPED_TRACE("round " + std::to_string(round) + ", stopped at " + std::to_string(stopAt) + " of " +
                 std::to_string(generations) + ", parameters " + parameters + ", genes " +
                 std::to_string(static_cast<int>(genes[0])) + std::to_string(static_cast<int>(genes[1])) +
                 std::to_string(static_cast<int>(genes[2])));

    const std::string checkpoint = (dir.path() / "run.ckpt").string();
    RunSettings stopping = seeded(seed, workers[1]);
    stopping.options.search = search;
    stopping.options.genes = genes[1];
    stopping.options.checkpointPath = checkpoint;
    stopping.stopWhen = [stopAt](const SearchProgress& p) { return p.generation >= stopAt; };
    const JobOutputs stopped = runIn(dir, stopping);
    EXPECT_EQ(stopped.status, uninterrupted.status);
    EXPECT_TRUE(std::filesystem::exists(checkpoint));
    if (stopAt < generations) {
      EXPECT_NE(stopped.err.find("stopped as asked after generation " + std::to_string(stopAt)), std::string::npos)
          << stopped.err;
    }

    RunSettings resuming = seeded(std::nullopt, workers[2]);
    resuming.options.search = search;
    resuming.options.genes = genes[2];
    resuming.options.resumePath = checkpoint;
    const JobOutputs resumed = runIn(dir, resuming);
    EXPECT_EQ(resumed.status, uninterrupted.status) << resumed.err;
    EXPECT_EQ(resumed.report, uninterrupted.report);
    EXPECT_EQ(resumed.community, uninterrupted.community);
    EXPECT_NE(resumed.err.find(", seed " + std::to_string(seed) + ";"), std::string::npos) << resumed.err;
    // The stopped run's output up to its last boundary, then the resumed
    // run's, is the uninterrupted output.
    EXPECT_GE(uninterrupted.out.size(), resumed.out.size());
    if (uninterrupted.out.size() < resumed.out.size()) continue;
    const std::size_t split = uninterrupted.out.size() - resumed.out.size();
    EXPECT_EQ(uninterrupted.out.substr(split), resumed.out);
    EXPECT_EQ(stopped.out.substr(0, split), uninterrupted.out.substr(0, split));
    if (stopAt > 0) {
      const std::string line = "this is " + std::to_string(stopAt) + " generation\n";
      EXPECT_EQ(uninterrupted.out.substr(0, split).substr(split - line.size()), line);
    }
    ++compared;
  }
  return compared;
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
