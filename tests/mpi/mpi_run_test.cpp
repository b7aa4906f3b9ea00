// varnok-mpi run as users run it, under mpirun: the golden whole runs with
// 1, 2 and 4 ranks, byte for byte, and failures under 3 ranks reported once,
// with the tool's status, without a hang.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "../golden_support.h"
#include "../test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;

// The launcher: mpirun, or what VARNOK_TEST_MPIRUN names (the simulated
// cluster's, which spreads the ranks over several hosts).
std::string mpirunCommand() {
  const char* launcher = std::getenv("VARNOK_TEST_MPIRUN");
  return launcher != nullptr && *launcher != '\0' ? launcher : "mpirun";
}

// Two of the CPUs this process may use (one when it has only one): the
// machine's CPUs 0 and 1 may be another job's, or not ours at all.
std::string twoOfOurCpus() {
  cpu_set_t ours;
  CPU_ZERO(&ours);
  if (::sched_getaffinity(0, sizeof ours, &ours) != 0) return "0";
  std::string list;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &ours)) continue;
    if (taken++ > 0) list += ',';
    list += std::to_string(cpu);
  }
  return list;
}

// Standard error as varnok wrote it: the lines of varnok and varnok-mpi.
// What mpirun and the libraries under it add about the host (hwloc with no
// /sys, OpenMPI's warnings) is not theirs to compare; it goes to the log.
std::string varnokLines(const std::string& err) {
  std::string own;
  std::string host;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    const bool ours = line.rfind("varnok: ", 0) == 0 || line.rfind("varnok-mpi: ", 0) == 0;
    (ours ? own : host) += line;
    at = end;
  }
  if (!host.empty()) std::cerr << "the host's own lines on standard error, not compared:\n" << host;
  return own;
}

// mpirun, bounded so that a hang fails the test instead of stalling it,
// with varnok's lines of standard error. On two CPUs, unbound, each rank
// scores on one thread.
testing::ProcessResult mpiRun(int ranks, const std::vector<std::string>& arguments, const TempDir& folder,
                              bool onTwoCpus = false) {
  std::vector<std::string> words = {"timeout", "120", mpirunCommand(), "--allow-run-as-root", "--oversubscribe", "-q"};
  if (onTwoCpus) {
    words.insert(words.begin(), {"taskset", "-c", twoOfOurCpus()});
    words.insert(words.end(), {"--bind-to", "none"});
  }
  words.insert(words.end(), {"-np", std::to_string(ranks), VARNOK_MPI_EXECUTABLE});
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::string program = words.front();
  words.erase(words.begin());
  testing::ProcessResult result = testing::runProgram(program, words, folder.path());
  result.err = varnokLines(result.err);
  return result;
}

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class MpiGoldenRun : public ::testing::TestWithParam<int> {};

TEST_P(MpiGoldenRun, SameBytesAsTheGoldenFiles) {
  for (const testing::GoldenCase& c : testing::goldenCases()) {
    const TempDir folder;
    folder.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
    folder.write("par.txt", c.parameters);
    const auto run = mpiRun(GetParam(), {"--seed", std::to_string(c.seed), "net.txt", "par.txt"}, folder);
    const bool scoresNothing = c.name.find("invalid-method") != std::string::npos;
    EXPECT_EQ(run.status, scoresNothing ? 1 : 0) << c.name << ": " << run.err;
    EXPECT_EQ(testing::withoutSummary(run.err),
              scoresNothing ? "varnok: par.txt: fitness method 5 is not 1, 2 or 3: no evaluation scores anything, "
                              "every fitness stays 0\n"
                            : "")
        << c.name;
    const std::string report = testing::withoutUsedTime(readFile(folder.path() / "net.txt_VARNOK_result.txt"));
    const std::string community = readFile(folder.path() / "net.txt_community.txt");
    const std::pair<const char*, const std::string*> files[] = {
        {"stdout", &run.out}, {"report", &report}, {"community", &community}};
    for (const auto& [what, actual] : files) {
      EXPECT_EQ(testing::firstDifference(testing::readGolden(testing::goldenPath(c, what)), *actual), "")
          << c.name << "." << what << " with " << GetParam() << " ranks";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, MpiGoldenRun, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ranks";
                         });

// Long runs, where the ranks make hundreds of generations of offspring from
// the parents they were told of: the same files (and, with the trace, the
// same output) as varnok's.
TEST(MpiRun, LongRunsGiveVarnoksBytes) {
  const struct {
    const char* network;
    const char* parameters;
    int ranks;
    bool discard;
    const char* search = "classic";
  } cases[] = {
      {"tests/golden/hub.txt", "0\n300\n0.8\n0.2\n10\n3\n", 3, true},
      {"tests/golden/hub.txt", "0\n150\n0.6\n0.4\n40\n2\n", 4, false},
      {"examples/karate.txt", "0\n200\n0.5\n0.5\n30\n1\n", 2, false},
      // The scaled search's first genomes travel as genes, its offspring as recipes.
      {"tests/golden/hub.txt", "0\n150\n0.8\n0.2\n20\n1\n", 3, false, "scaled"},
      {"examples/karate.txt", "0\n100\n0.5\n0.5\n30\n3\n", 2, true, "scaled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.network) + " with " + std::to_string(c.ranks) + " ranks, " + c.search);
    const TempDir alone;
    const TempDir spread;
    for (const TempDir* folder : {&alone, &spread}) {
      folder->write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
      folder->write("par.txt", c.parameters);
    }
    std::vector<std::string> arguments = {"--seed", "77", "--search", c.search, "net.txt", "par.txt"};
    std::vector<std::string> aloneArguments = arguments;
    if (c.discard) {
      aloneArguments.insert(aloneArguments.begin(), "--quiet");
      arguments.insert(arguments.begin(), "--discard-output");
    }
    const auto expected = testing::runVarnok(aloneArguments, alone.path());
    // One thread a rank, so that a generation's jobs outnumber the places
    // the ranks offer and are handed out over its whole length.
    const auto actual = mpiRun(c.ranks, arguments, spread, true);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_EQ(actual.status, 0) << actual.err;
    EXPECT_EQ(testing::firstDifference(expected.out, actual.out), "");
    for (const char* file : {"net.txt_VARNOK_result.txt", "net.txt_community.txt"}) {
      EXPECT_EQ(testing::firstDifference(testing::withoutUsedTime(readFile(alone.path() / file)),
                                         testing::withoutUsedTime(readFile(spread.path() / file))),
                "")
          << file;
    }
  }
}

TEST(MpiRun, FailuresAreReportedOnceWithTheToolsStatus) {
  const TempDir folder;
  folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  folder.write("par.txt", "0\n2\n0.8\n0.2\n4\n1\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  // A folder where the report would go cannot be opened as a file.
  std::filesystem::create_directory(folder.path() / "net.txt_VARNOK_result.txt");
  const Case cases[] = {
      {"missing network", {"absent.txt", "par.txt"}},
      {"missing parameters", {"net.txt", "absent.par"}},
      {"unwritable report", {"net.txt", "par.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto alone = testing::runVarnok(c.arguments, folder.path());
    std::vector<std::string> seeded = {"--seed", "5"};
    seeded.insert(seeded.end(), c.arguments.begin(), c.arguments.end());
    const auto spread = mpiRun(3, seeded, folder);
    EXPECT_EQ(spread.status, alone.status);
    EXPECT_EQ(spread.err, alone.err);
    // What varnok prints before it stops (a message, or a warning after the
    // trace) is printed once.
    const std::string last = alone.out.substr(alone.out.rfind('\n', alone.out.size() - 2) + 1);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(countOf(spread.out, last), 1u) << last;
  }
}

// Rank 0 saves the search, and a resumed run over other ranks goes on to the
// golden result.
TEST(MpiRun, StoppedOnTimeAndResumedOverRanksGivesTheGoldenRun) {
  for (const testing::GoldenCase& c : testing::goldenCases()) {
    if (c.name != "karate-density" && c.name != "hub-density-balance") continue;
    const TempDir folder;
    folder.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
    folder.write("par.txt", c.parameters);
    const auto stopped = mpiRun(2,
                                {"--discard-output", "--seed", std::to_string(c.seed), "--time-limit", "0",
                                 "--checkpoint", "run.ckpt", "net.txt", "par.txt"},
                                folder);
    EXPECT_EQ(stopped.status, 0) << c.name << ": " << stopped.err;
    EXPECT_NE(stopped.err.find("stopped on time after generation 1; go on with --resume run.ckpt"), std::string::npos)
        << stopped.err;
    const auto resumed = mpiRun(3, {"--resume", "run.ckpt", "net.txt", "par.txt"}, folder);
    EXPECT_EQ(resumed.status, 0) << c.name << ": " << resumed.err;
    EXPECT_EQ(testing::withoutUsedTime(readFile(folder.path() / "net.txt_VARNOK_result.txt")),
              testing::readGolden(testing::goldenPath(c, "report")))
        << c.name;
    // The resumed output goes on after generation 1's progress line.
    const std::string golden = testing::readGolden(testing::goldenPath(c, "stdout"));
    const std::string first = "this is 1 generation\n";
    EXPECT_EQ(resumed.out, golden.substr(golden.find(first) + first.size())) << c.name;
  }
}

// A shell loop that waits, up to a minute, until `condition` (a shell
// command) holds, however long a busy machine takes to get there.
std::string waitUntil(const std::string& condition) {
  return "for _ in $(seq 600); do " + condition + " && break; sleep 0.1; done\n";
}

// The history file `history` has the row of generation 1: the search is
// under way on every rank.
const char* const kGeneration1Done = "grep -q '^1,' history 2>/dev/null";

// mpirun ends with status 1 after a SIGTERM of its own, whatever the ranks
// return; it hands SIGUSR1 on and ends with rank 0's status, so that is the
// stop a batch script can tell from a failure.
TEST(MpiRun, SigusrToMpirunStopsCleanlyWithTheStopsStatus) {
  const TempDir folder;
  folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/tests/golden/hub.txt"));
  folder.write("par.txt", "0\n100000000\n0.8\n0.2\n20\n1\n");
  std::string script = "'";
  script.append(mpirunCommand()).append("'");
  script += " --allow-run-as-root --oversubscribe -q -np 3 '" VARNOK_MPI_EXECUTABLE
            "' --discard-output --history history net.txt par.txt >out.log 2>err.log &\n"
            "launcher=$!\n";
  script += waitUntil(kGeneration1Done);
  script += "sleep 1\nkill -USR1 $launcher\nwait $launcher\necho $? >status\n";
  folder.write("stop.sh", script);
  ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && timeout 120 bash stop.sh").c_str()), 0);
  EXPECT_EQ(readFile(folder.path() / "status"), "138\n");
  const std::string err = readFile(folder.path() / "err.log");
  EXPECT_NE(err.find("varnok: stopped by SIGUSR1 after generation "), std::string::npos) << err;
  EXPECT_NE(readFile(folder.path() / "net.txt_VARNOK_result.txt").find("each of the size of clusters"),
            std::string::npos);
}

// A script that runs varnok-mpi on 3 ranks with `arguments` (its output in
// out.log and err.log, its status in the file status) and sends `signal` to
// rank 1 `seconds` after it is under way: once rank 1 has started and
// `underWay` (a shell command) holds.
// Rank 1 is found by the rank number that mpirun puts in its environment,
// and by the folder that the script puts there (not by its working folder,
// which reads otherwise from another mount namespace, as on a simulated
// host), so that other jobs on the machine (other tests run at the same
// time) are left alone.
std::string losingRank1(const std::string& arguments, const char* signal, int seconds,
                        const std::string& underWay = "true") {
  std::string script =
      "folder=$(pwd -P)\n"
      "(VARNOK_TEST_FOLDER=$folder timeout 120 '" +
      mpirunCommand() +
      "' --allow-run-as-root --oversubscribe -q -x VARNOK_TEST_FOLDER -np 3 '" VARNOK_MPI_EXECUTABLE "' " + arguments +
      " >out.log 2>err.log; echo $? >status) &\n"
      "rank1() {\n"
      "  for p in $(pgrep -f varnok-mpi || true); do\n"
      "    own=$(tr '\\0' '\\n' 2>/dev/null </proc/$p/environ || true)\n"
      "    if grep -qx OMPI_COMM_WORLD_RANK=1 <<<\"$own\" && grep -qxF \"VARNOK_TEST_FOLDER=$folder\" <<<\"$own\"; "
      "then\n"
      "      echo $p\n"
      "    fi\n"
      "  done\n"
      "}\n" +
      waitUntil("[ -n \"$(rank1)\" ]") + waitUntil(underWay);
  script += "sleep " + std::to_string(seconds) + "\nkill -" + signal + " $(rank1)\nwait\n";
  return script;
}

// A rank that is lost is named: one that is stopped (not killed) is not
// waited for for ever, and one that is killed, which makes mpirun end the
// others, is named by rank 0 before it goes. Either way the best of the
// last finished generation is written first, as a clean stop writes it.
TEST(MpiRun, ALostRankIsNamedAndEndsTheJob) {
  const struct {
    const char* signal;
    const char* message;
  } cases[] = {
      {"STOP", "varnok-mpi: rank 1 has sent no answer for "},
      {"KILL", "varnok-mpi: rank 1 did not answer after the SIGTERM: it was lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const TempDir folder;
    folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/tests/golden/hub.txt"));
    folder.write("par.txt", "0\n100000000\n0.8\n0.2\n20\n1\n");
    folder.write("lose-rank-1.sh", losingRank1("--rank-timeout 2 --discard-output --history history net.txt par.txt",
                                               c.signal, 1, kGeneration1Done));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && bash lose-rank-1.sh").c_str()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_NE(readFile(folder.path() / "status"), "0\n");
    const std::string err = readFile(folder.path() / "err.log");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(countOf(err, c.message), 1u) << err;
    EXPECT_NE(err.find("wrote the best of generation "), std::string::npos) << err;
    const std::string report = readFile(folder.path() / "net.txt_VARNOK_result.txt");
    EXPECT_NE(report.find("each of the size of clusters is as followed(Node):\n"), std::string::npos) << report;
    EXPECT_FALSE(readFile(folder.path() / "net.txt_community.txt").empty());
  }
}

// Whole runs handed to the ranks, rank 0 taking its share: every run's
// files are those of varnok with its seed alone, and the consensus is the
// golden one of varnok --runs.
TEST(MpiRun, RunsOverRanksGiveVarnoksRunsAndItsConsensus) {
  const std::string golden = std::string(VARNOK_SOURCE_DIR) + "/tests/golden/karate-3-runs";
  const TempDir alone;
  alone.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  alone.write("par.txt", "0 5 0.8 0.2 10 1\n");
  for (const int ranks : {2, 3}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const TempDir folder;
    folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
    folder.write("par.txt", "0 5 0.8 0.2 10 1\n");
    const auto run = mpiRun(ranks, {"--threads", "1", "--runs", "3", "--seed", "40", "net.txt", "par.txt"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("varnok: 3 runs, seeds 40 to 42"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder.path() / "net.txt_consensus.txt"), readFile(golden + ".consensus"));
    EXPECT_EQ(readFile(folder.path() / "net.txt_consensus_table.tsv"), readFile(golden + ".table"));
    for (const int seed : {40, 41, 42}) {
      ASSERT_EQ(testing::runVarnok({"--seed", std::to_string(seed), "net.txt", "par.txt"}, alone.path()).status, 0);
      const std::filesystem::path own = folder.path() / "net.txt_runs" / ("seed-" + std::to_string(seed));
      EXPECT_EQ(testing::withoutUsedTime(readFile(own / "net.txt_VARNOK_result.txt")),
                testing::withoutUsedTime(readFile(alone.path() / "net.txt_VARNOK_result.txt")))
          << seed;
      EXPECT_EQ(readFile(own / "net.txt_community.txt"), readFile(alone.path() / "net.txt_community.txt")) << seed;
    }
  }
  // The scaled search's runs are told so on every rank.
  {
    const TempDir folder;
    folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
    folder.write("par.txt", "0 20 0.8 0.2 10 1\n");
    alone.write("par.txt", "0 20 0.8 0.2 10 1\n");
    const auto run = mpiRun(
        3, {"--threads", "1", "--runs", "3", "--seed", "40", "--search", "scaled", "net.txt", "par.txt"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const int seed : {40, 41, 42}) {
      ASSERT_EQ(
          testing::runVarnok({"--seed", std::to_string(seed), "--search", "scaled", "net.txt", "par.txt"}, alone.path())
              .status,
          0);
      const std::filesystem::path own = folder.path() / "net.txt_runs" / ("seed-" + std::to_string(seed));
      EXPECT_EQ(readFile(own / "net.txt_community.txt"), readFile(alone.path() / "net.txt_community.txt")) << seed;
    }
  }
  // Each rank would keep its saves on its own host: refused before anything runs.
  const TempDir folder;
  folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  folder.write("par.txt", "0 5 0.8 0.2 10 1\n");
  for (const char* option : {"--checkpoint", "--history"}) {
    const auto refused = mpiRun(2, {"--runs", "2", option, "saved", "net.txt", "par.txt"}, folder);
    EXPECT_EQ(refused.status, 2) << option;
    EXPECT_NE(refused.err.find("--runs over ranks takes no --checkpoint, --resume or --history"), std::string::npos)
        << refused.err;
  }
}

// A rank that stops answering in the middle of its run is named once its
// patience is out; the runs that ended are written, with their consensus,
// before the job ends with a failure.
TEST(MpiRun, ALostRankLosesOnlyItsOwnRun) {
  const TempDir folder;
  folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/tests/golden/hub.txt"));
  folder.write("par.txt", "0\n100000000\n0.8\n0.2\n20\n1\n");
  folder.write("lose-rank-1.sh",
               losingRank1("--rank-timeout 2 --threads 1 --runs 3 --seed 9 --time-limit 5 net.txt par.txt", "STOP", 2));
  ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && bash lose-rank-1.sh").c_str()), 0);
  EXPECT_NE(readFile(folder.path() / "status"), "0\n");
  const std::string err = readFile(folder.path() / "err.log");
  EXPECT_EQ(countOf(err, "rank 1 sent nothing for 2 s, so its run is lost"), 1u) << err;
  EXPECT_NE(err.find("varnok: 2 of 3 runs, seeds 9 to 11"), std::string::npos) << err;
  EXPECT_NE(err.find("varnok-mpi: a rank was lost, so the job ends here"), std::string::npos) << err;
  int written = 0;
  for (const int seed : {9, 10, 11}) {
    const std::filesystem::path own = folder.path() / "net.txt_runs" / ("seed-" + std::to_string(seed));
    written += std::filesystem::exists(own / "net.txt_VARNOK_result.txt");
  }
  EXPECT_EQ(written, 2);
  EXPECT_FALSE(readFile(folder.path() / "net.txt_consensus.txt").empty());
}

// A run of --runs has been written: every rank has runs under way.
const char* const kFirstRunWritten = "compgen -G 'net.txt_runs/seed-*/net.txt_VARNOK_result.txt' >/dev/null";

// More runs than places, and rank 1 stopped (lost) or sent SIGTERM alone
// in the middle: it loses only the runs it had, the other places take the
// rest, and a run cut short by its rank's own signal is neither written nor
// taken into the consensus. The status says that some runs did not end.
TEST(MpiRun, RunsOfARankLostOrSignalledAloneAreTheOnlyOnesMissing) {
  constexpr int kRuns = 24;
  const struct {
    const char* signal;
    const char* missing;  // what is said of each run that is not written
  } cases[] = {
      {"STOP", "so its run is lost"},
      {"TERM", "stopped by a signal where it ran, after generation "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const TempDir folder;
    folder.write("net.txt", readFile(VARNOK_SOURCE_DIR "/tests/golden/hub.txt"));
    folder.write("par.txt", "0\n2000\n0.8\n0.2\n20\n1\n");
    folder.write("lose-rank-1.sh", losingRank1("--rank-timeout 2 --threads 1 --runs " + std::to_string(kRuns) +
                                                   " --seed 9 net.txt par.txt",
                                               c.signal, 0, kFirstRunWritten));
    ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && bash lose-rank-1.sh").c_str()), 0);
    EXPECT_NE(readFile(folder.path() / "status"), "0\n");
    const std::string err = readFile(folder.path() / "err.log");
    const std::size_t missing = countOf(err, c.missing);
    EXPECT_GE(missing, 1u) << err;
    EXPECT_EQ(err.find("never started"), std::string::npos) << err;
    EXPECT_EQ(err.find("stopped on time"), std::string::npos) << err;
    int written = 0;
    for (int seed = 9; seed < 9 + kRuns; ++seed) {
      const std::filesystem::path own = folder.path() / "net.txt_runs" / ("seed-" + std::to_string(seed));
      written += std::filesystem::exists(own / "net.txt_VARNOK_result.txt");
    }
    EXPECT_EQ(written + static_cast<int>(missing), kRuns) << err;
    EXPECT_NE(err.find("varnok: " + std::to_string(written) + " of " + std::to_string(kRuns) + " runs"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace varnok
