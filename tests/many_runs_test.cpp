// Many runs of one command: each run's files are those of the same seed run
// alone, the consensus is that of the files the runs wrote, and runs that
// were stopped (or never started) resume into the same files.
#include "driver/many_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "covers/consensus_files.h"
#include "golden_support.h"
#include "job_support.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::withoutUsedTime;

// Run i of a job takes seed kFirstSeed + i. Tests below also spell the seeds out as text (seeds 20
// to 23, seed-20, seed-21), so a new value here must be carried over there.
constexpr std::uint32_t kFirstSeed = 20;

void writeInputs(const TempDir& dir) {
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt"));
  dir.write("par.txt", "0 30 0.8 0.2 10 1\n");
}

RunSettings manyRuns(int runs, int threads) {
  RunSettings settings = testing::seededRun(kFirstSeed, threads);
  settings.options.runs = runs;
  return settings;
}

// Runs the job on DIR/net.txt and DIR/par.txt: its status and standard error.
std::pair<int, std::string> runCapturing(const TempDir& dir, const RunSettings& settings) {
  // The job writes its messages to a FILE*, so a temporary file collects them, and the rewind is
  // needed to go from writing to reading. The result files stay in the folder after this call,
  // which lets a caller check which of them exist.
  std::FILE* errors = std::tmpfile();
  Output nowhere(nullptr);
  const int status =
      runJob((dir.path() / "net.txt").string(), (dir.path() / "par.txt").string(), settings, nowhere, errors);
  std::rewind(errors);
  std::string err;
  // ch is an int because fgetc returns EOF outside the range of a byte; held in a char, a 0xff
  // byte could pass for the end.
  for (int ch; (ch = std::fgetc(errors)) != EOF;) err += static_cast<char>(ch);
  std::fclose(errors);
  return {status, err};
}

struct ManyOutputs {
  int status = -1;
  std::string err;
  std::vector<std::string> reports, communities;  // by seed
  std::string consensus, table, nodes;
};

// Runs the job, reads back what it wrote, then deletes it, so that a second job in the same folder
// is not judged by the files of the first. The inputs stay, and so does a checkpoint such as
// runs.ckpt, which lies outside the removed paths.
ManyOutputs runManyIn(const TempDir& dir, const RunSettings& settings, int runs) {
  const std::string network = (dir.path() / "net.txt").string();
  ManyOutputs outputs;
  std::tie(outputs.status, outputs.err) = runCapturing(dir, settings);
  const ManyRunPaths paths = manyRunPaths(network, std::nullopt);
  for (int i = 0; i < runs; ++i) {
    // The folder is named from kFirstSeed, not from the seed in settings, so reports[i] and
    // communities[i] belong to run i of a job that starts at that seed.
    const ResultPaths files = resultPaths(network, runFolder(paths, kFirstSeed + i));
    outputs.reports.push_back(withoutUsedTime(readFile(files.report)));
    outputs.communities.push_back(readFile(files.community));
  }
  outputs.consensus = readFile(paths.consensus);
  outputs.table = readFile(paths.table);
  outputs.nodes = readFile(paths.nodes);
  std::filesystem::remove_all(paths.runsFolder);
  for (const std::string& file : {paths.consensus, paths.table, paths.nodes}) std::filesystem::remove(file);
  return outputs;
}

// A community file read back, its ids numbered in the order met.
void readCover(const std::string& text, std::vector<std::vector<std::vector<int>>>& covers,
               std::vector<std::string>& names) {
  // Adds one cover, with one community per line. The calls share names, so an id keeps its number
  // in every cover: with names empty, a line of 5 and 2 becomes 0 and 1, and a later file's line
  // of 2 and 9 becomes 1 and 2.
  auto& cover = covers.emplace_back();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    auto& community = cover.emplace_back();
    std::istringstream ids(line);
    for (std::string id; std::getline(ids, id, '\t');) {
      const auto known = std::find(names.begin(), names.end(), id);
      // For an id not met before, known is the end of names, so the difference equals the current
      // size, which is the index the id gets when it is pushed. The push has to come last because
      // it can invalidate known.
      community.push_back(static_cast<int>(known - names.begin()));
      if (known == names.end()) names.push_back(id);
    }
  }
}

// For each search (the scaled one's runs share one similarity table).
class ManyRunsOfEachSearch : public ::testing::TestWithParam<SearchKind> {};

TEST_P(ManyRunsOfEachSearch, EachRunIsItsSeedAloneAndTheConsensusIsTheirs) {
  const TempDir dir;
  writeInputs(dir);
  constexpr int kRuns = 4;
  // Four threads here against one thread for the single runs below: a result that depended on the
  // thread count, or on the other runs of the job, would show as a difference.
  RunSettings settings = manyRuns(kRuns, 4);
  settings.options.search = GetParam();
  const ManyOutputs many = runManyIn(dir, settings, kRuns);
  ASSERT_EQ(many.status, 0) << many.err;
  std::vector<std::vector<std::vector<int>>> covers;
  std::vector<std::string> names;
  for (int i = 0; i < kRuns; ++i) {
    RunSettings one = testing::seededRun(kFirstSeed + i, 1);
    one.options.search = GetParam();
    const testing::JobOutputs alone = testing::runJobIn(dir.path(), one);
    EXPECT_EQ(many.reports[i], alone.report) << "seed " << kFirstSeed + i;
    EXPECT_EQ(many.communities[i], alone.community) << "seed " << kFirstSeed + i;
    // The covers go in by seed, and names grows in that same order; both lists then feed the
    // expected consensus.
    readCover(many.communities[i], covers, names);
  }
  const ConsensusFiles expected = consensusFiles(covers, names, {}, false);
  EXPECT_EQ(many.consensus, expected.cover);
  EXPECT_EQ(many.table, expected.table);
  EXPECT_EQ(many.nodes, expected.nodes);
  // Four runs from seed 20 end at 20 + 4 - 1 = 23. The next check cuts its word at "communit" so
  // that it matches one community as well as several.
  EXPECT_NE(many.err.find("varnok: 4 runs, seeds 20 to 23"), std::string::npos) << many.err;
  EXPECT_NE(many.err.find("the consensus keeps " + std::to_string(expected.kept) + " communit"), std::string::npos)
      << many.err;
}

INSTANTIATE_TEST_SUITE_P(Searches, ManyRunsOfEachSearch, ::testing::Values(SearchKind::kClassic, SearchKind::kScaled));

// The consensus of seeds 40 to 42 on the karate club, as the golden files
// hold it, on one thread and on several; Python's test reads the same files.
TEST(ManyRuns, TheConsensusIsTheGoldenOneOnAnyThreads) {
  const TempDir dir;
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt"));
  dir.write("par.txt", "0 5 0.8 0.2 10 1\n");
  const std::string golden = std::string(VARNOK_SOURCE_DIR) + "/tests/golden/karate-3-runs";
  // Both passes use the same folder. runManyIn clears the results after each, so the second pass
  // compares files that it made itself.
  for (const int threads : {1, 4}) {
    RunSettings settings = testing::seededRun(40, threads);
    settings.options.runs = 3;
    const ManyOutputs many = runManyIn(dir, settings, 3);
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.consensus, readFile(golden + ".consensus")) << threads << " threads";
    EXPECT_EQ(many.table, readFile(golden + ".table")) << threads << " threads";
  }
}

TEST(ManyRuns, StoppedAndUnstartedRunsResumeIntoTheSameFiles) {
  const TempDir dir;
  writeInputs(dir);
  constexpr int kRuns = 3;
  const ManyOutputs whole = runManyIn(dir, manyRuns(kRuns, 1), kRuns);
  ASSERT_EQ(whole.status, 0) << whole.err;

  // One thread: the first run stops at generation 5, the others never start.
  const std::string checkpoint = (dir.path() / "runs.ckpt").string();
  RunSettings stopping = manyRuns(kRuns, 1);
  stopping.options.checkpointPath = checkpoint;
  stopping.stopWhen = [](const SearchProgress& progress) { return progress.generation >= 5; };
  // Stopping is not a failure in itself: the first run got past a generation, so the status is 0.
  // The test further down that stops before the first generation expects 1.
  EXPECT_EQ(runCapturing(dir, stopping).first, 0);
  // perRunFile turns runs.ckpt into runs.seed-20.ckpt and runs.seed-21.ckpt. Only a run that
  // started has such a file.
  EXPECT_TRUE(std::filesystem::exists(perRunFile(checkpoint, kFirstSeed)));
  EXPECT_FALSE(std::filesystem::exists(perRunFile(checkpoint, kFirstSeed + 1)));

  // The job began on one thread and goes on with two, so the comparisons also show that a
  // checkpoint does not depend on the thread count.
  RunSettings resuming = manyRuns(kRuns, 2);
  resuming.options.seed.reset();  // the checkpoint knows the seeds
  resuming.options.resumePath = checkpoint;
  // The stopped job's result files are still in the folder, since runCapturing removes nothing.
  // The resumed job therefore has to replace them to match the uninterrupted one.
  const ManyOutputs resumed = runManyIn(dir, resuming, kRuns);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.reports, whole.reports);
  EXPECT_EQ(resumed.communities, whole.communities);
  EXPECT_EQ(resumed.consensus, whole.consensus);
  EXPECT_EQ(resumed.table, whole.table);
}

TEST(ManyRuns, RefusesWhatCannotBeRun) {
  const TempDir dir;
  writeInputs(dir);
  // This checkpoint stands for 5 runs from seed 7. The second case below clashes with its run
  // count and the third with its seed, while other.ckpt lacks the heading line altogether.
  dir.write("runs.ckpt", "# varnok runs: each run's checkpoint lies beside this file\nruns 5 seed 7\n");
  dir.write("other.ckpt", "not a checkpoint of runs\n");
  // In the first case, 3 runs from 4294967294 would need 4294967294 + 2 = 4294967296 as the last
  // seed, one more than 32 bits hold. A null resume starts afresh, and an empty seed names none on
  // the command's side.
  struct Case {
    const char* name;
    int runs;
    std::optional<std::uint32_t> seed;
    const char* resume;
    const char* message;
  } cases[] = {
      {"past the largest seed", 3, 4294967294u, nullptr, "would go past the largest seed, 4294967295"},
      {"other run count", 4, std::nullopt, "runs.ckpt", "holds 5 runs, not --runs 4"},
      {"other first seed", 5, 8, "runs.ckpt", "--seed 8 is not the first seed of"},
      {"not a checkpoint of runs", 5, std::nullopt, "other.ckpt", "is not the checkpoint of many runs"},
  };
  // A single run's resume points to the runs the file holds.
  RunSettings single = testing::seededRun(std::nullopt, 1);
  single.options.resumePath = (dir.path() / "runs.ckpt").string();
  const auto [singleStatus, singleErr] = runCapturing(dir, single);
  EXPECT_EQ(singleStatus, 1);
  EXPECT_NE(singleErr.find("is the checkpoint of 5 runs: go on with all of them with --runs 5"), std::string::npos)
      << singleErr;
  for (const Case& c : cases) {
    RunSettings settings = manyRuns(c.runs, 1);
    // This also clears the seed that manyRuns set: a leftover 20 would disagree with the
    // checkpoint's 7 and could bring up another message than the one the case is about.
    settings.options.seed = c.seed;
    if (c.resume) settings.options.resumePath = (dir.path() / c.resume).string();
    const auto [status, err] = runCapturing(dir, settings);
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_consensus.txt")) << c.name;
  }
}

// A run stopped with its initial population alone is no answer of its own:
// its files are written, as a single run's are, but the consensus leaves it out.
TEST(ManyRuns, ARunStoppedBeforeItsFirstGenerationIsLeftOutOfTheConsensus) {
  const TempDir dir;
  writeInputs(dir);
  RunSettings settings = manyRuns(2, 1);
  // The condition ignores the progress it is given, so it holds the first time it is asked, when
  // the run has only its initial population.
  settings.stopWhen = [](const SearchProgress&) { return true; };
  const auto [status, err] = runCapturing(dir, settings);
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("run 1 of 2, seed 20: stopped before its first generation, so the consensus leaves it out"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("no run ended after a generation or more, so there is no consensus to write"), std::string::npos)
      << err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_consensus.txt"));
  // The run's own files are there although the job as a whole failed; only the consensus is
  // withheld.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "net.txt_runs/seed-20/net.txt_community.txt"));
}

// Every run's folder is made before the first search, and a name that is
// taken is told with its path escaped.
TEST(ManyRuns, RunFoldersAreMadeBeforeTheSearches) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes no control characters in file names, so no such name can reach a message";
#endif
  const TempDir dir;
  // The name holds the control characters ESC and BEL, which a terminal would act on if a message
  // printed them raw. The checks below want them as the visible text \x1b and \x07.
  const std::string network = "e\x1b]2;t\x07";
  dir.write(network, readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt"));
  dir.write("par.txt", "0 30 0.8 0.2 10 1\n");
  std::filesystem::create_directories(dir.path() / (network + "_runs"));
  // A plain file sits where the second run's folder (seed 20 + 1) has to go, so making that folder
  // fails.
  dir.write(network + "_runs/seed-21", "");
  std::FILE* errors = std::tmpfile();
  Output nowhere(nullptr);
  const int status =
      runJob((dir.path() / network).string(), (dir.path() / "par.txt").string(), manyRuns(2, 1), nowhere, errors);
  std::rewind(errors);
  std::string err;
  for (int ch; (ch = std::fgetc(errors)) != EOF;) err += static_cast<char>(ch);
  std::fclose(errors);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("cannot make the folder "), std::string::npos) << err;
  EXPECT_NE(err.find("e\\x1b]2;t\\x07_runs"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.find("internal error"), std::string::npos) << err;
  // With one thread, seed 20 would have been searched before seed 21 was reached. That it left no
  // community file shows that the folders come before the first search.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / (network + "_runs/seed-20/" + network + "_community.txt")));
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer needs far more address space than this limit
// The memory fit counts what `ulimit -v` leaves, not only what the machine has free.
TEST(ManyRuns, RunsAtOnceFitTheAddressSpaceLimit) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "limits on address space need a POSIX shell (ulimit -v)";
  const TempDir dir;
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt"));
  dir.write("par.txt", "0 0 0.8 0.2 5000 1\n");  // about 7 MB a run
  // Twelve runs at about 7 MB need some 84 MB, more than the whole limit even before the program's
  // own share, so they cannot all go at once. ulimit -v counts in KiB, hence 80 * 1024 = 81920
  // below.
  constexpr int kLimitMiB = 80;
  const auto result = testing::runVarnok({"-q", "--runs", "12", "--threads", "12", "--seed", "1", "net.txt", "par.txt"},
                                         dir.path(), "", "ulimit -v " + std::to_string(kLimitMiB * 1024));
  const std::string said = " at a time, as many as the memory available holds (";
  const std::size_t at = result.err.find(said);
  // This has to be an ASSERT: the number is read from an offset based on at, which means nothing
  // when the text was not found.
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_LT(std::stoi(result.err.substr(at + said.size())), kLimitMiB) << result.err;
}
#endif

TEST(ManyRuns, PerRunFilesAreNamedAfterTheirSeed) {
  using Path = std::filesystem::path;  // compared by component, whatever the separator
  // The seed goes before the extension, or at the end when there is none; the dot in the folder
  // name d.x is left alone.
  EXPECT_EQ(Path(perRunFile("a/run.ckpt", 7)), Path("a/run.seed-7.ckpt"));
  EXPECT_EQ(Path(perRunFile("history", 7)), Path("history.seed-7"));
  EXPECT_EQ(Path(perRunFile("d.x/h.csv", 12)), Path("d.x/h.seed-12.csv"));
  // An output folder takes the place of the network's own: data/ is dropped and only the file name
  // net.txt carries over.
  const ManyRunPaths paths = manyRunPaths("data/net.txt", std::string("out"));
  EXPECT_EQ(Path(paths.consensus), Path("out/net.txt_consensus.txt"));
  EXPECT_EQ(Path(runFolder(paths, 3)), Path("out/net.txt_runs/seed-3"));
}

}  // namespace
}  // namespace varnok
