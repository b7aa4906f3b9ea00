// The command's options and messages as a person meets them: results in a
// folder of one's choice, no standard output, a time budget, a failure seen
// whatever standard output is, and signals that stop a run cleanly.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/version.h"
#include "evolution/genome_scorer.h"
#include "golden_support.h"
#include "job_support.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::filesIn;
using testing::readFile;
using testing::runVarnok;
using testing::TempDir;
using testing::withoutSummary;

const std::string kKarate = readFile(VARNOK_SOURCE_DIR "/examples/karate.txt");

bool isCompleteReport(const std::string& report) {
  return report.rfind("\n\n ------------result solution:", 0) == 0 &&
         report.find("each of the size of clusters is as followed(Node):\n") != std::string::npos &&
         report.back() == '\n';
}

int reportedGenerations(const std::string& report) {
  const std::string label = "the running generation: ";
  return std::stoi(report.substr(report.find(label) + label.size()));
}

TEST(RunOptions, OutputFolderTakesBothResults) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  std::filesystem::create_directories(dir.path() / "out");
  dir.write("data/net.txt", kKarate);
  dir.write("par.txt", "0\n3\n0.8\n0.2\n6\n1\n");
  const auto result =
      runVarnok({"--output-dir", "out", "--seed", "9", "data/net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(filesIn(dir.path() / "data"), std::vector<std::string>{"net.txt"});
  EXPECT_EQ(filesIn(dir.path() / "out"),
            (std::vector<std::string>{"net.txt_VARNOK_result.txt", "net.txt_community.txt"}));
  EXPECT_EQ(result.err.find("varnok: 3 generations, best fitness "), 0u) << result.err;
  const std::string inOut = (std::filesystem::path("out") / "net.txt").string();
  EXPECT_NE(result.err.find(", seed 9; wrote " + inOut + "_VARNOK_result.txt and " + inOut + "_community.txt in "),
            std::string::npos)
      << result.err;
  // The same run beside the network file has the same report.
  runVarnok({"--seed", "9", "data/net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(testing::withoutUsedTime(readFile(dir.path() / "out/net.txt_VARNOK_result.txt")),
            testing::withoutUsedTime(readFile(dir.path() / "data/net.txt_VARNOK_result.txt")));

  // A missing folder is made (with the folders above it); a file is no folder.
  const auto missing = runVarnok({"-q", "--output-dir", "new/out", "data/net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_EQ(filesIn(dir.path() / "new/out"),
            (std::vector<std::string>{"net.txt_VARNOK_result.txt", "net.txt_community.txt"}));
  const auto notAFolder = runVarnok({"--output-dir", "par.txt", "data/net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(notAFolder.status, 1);
  EXPECT_EQ(notAFolder.err, "varnok: --output-dir par.txt is not a folder\n");
  EXPECT_EQ(notAFolder.out, "");
  const auto noCheckpointFolder = runVarnok({"--checkpoint", "gone/run.ckpt", "data/net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(noCheckpointFolder.status, 1);
  EXPECT_EQ(noCheckpointFolder.err,
            "varnok: cannot write the checkpoint gone/run.ckpt: its folder gone does not exist\n");
}

TEST(RunOptions, NetworkFromAPipeNeedsAnOutputFolder) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "pipes need a POSIX shell";
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n2\n0.8\n0.2\n4\n1\n");
  std::filesystem::create_directories(dir.path() / "out");
  // Refused before anything opens the pipe, so nothing may wait to write into it.
  const auto refused = runVarnok({"pipe", "par.txt"}, dir.path(), ">/dev/null", "mkfifo pipe");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "varnok: pipe is not a regular file (a pipe or a device), so there is no folder beside it for the results; "
            "name one with --output-dir DIR\n");
  std::filesystem::remove(dir.path() / "pipe");
  const auto read = runVarnok({"--output-dir", "out", "pipe", "par.txt"}, dir.path(), ">/dev/null",
                              "mkfifo pipe && (cat net.txt > pipe &)");
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_TRUE(isCompleteReport(readFile(dir.path() / "out/pipe_VARNOK_result.txt")));
}

// Each failure that standard output carries is said on standard error too,
// so that a run with its output discarded still shows it.
TEST(RunOptions, FailuresAndWarningsReachStandardError) {
  struct Case {
    std::string name, network, parameters;
    bool resultIsAFolder;
    int status;
    std::string err;  // the summary line left out
    bool writes;      // the results, with the summary line
  };
  const std::string par = "0\n2\n0.8\n0.2\n4\n1\n";
  const Case cases[] = {
      {"missing network", "", par, false, 1, "varnok: the network file net.txt does not exist\n", false},
      {"a seventh value", kKarate, par + "7 x\n", false, 0,
       "varnok: par.txt: 2 values after the sixth are ignored: '7' 'x'\n"
       "varnok: par.txt: value 8 'x' is not a number: the file takes six bare numbers separated by white space, "
       "with no comments or names (varnok --help shows them)\n",
       true},
      {"a weight column", "0\t1\t0.5\n1\t2\t2\n2\t0\n", par, false, 0,
       "varnok: net.txt: columns after the two node ids are not used (varnok reads no weights): 2 lines, the first "
       "line 1\n",
       true},
      {"a method that scores nothing", kKarate, "0\n2\n0.8\n0.2\n4\n7\n", false, 1,
       "varnok: par.txt: fitness method 7 is not 1, 2 or 3: no evaluation scores anything, every fitness stays 0\n",
       true},
      // A commented file reads leniently as the format says, but is no answer.
      {"comments among the values", kKarate, "0 # termination mode\n2\n0.8\n0.2\n4\n1\n", false, 1,
       "varnok: par.txt: 3 values after the sixth are ignored: '0.2' '4' '1'\n"
       "varnok: par.txt: value 2 '#' is not a number: the file takes six bare numbers separated by white space, "
       "with no comments or names (varnok --help shows them)\n"
       "varnok: par.txt: fitness method 0 is not 1, 2 or 3: no evaluation scores anything, every fitness stays 0\n",
       true},
      {"an unopenable report", kKarate, par, true, 1,
       "varnok: cannot open the result file net.txt_VARNOK_result.txt for writing: Is a directory\n", false},
      {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + "\x03\xab", par, false, 1,
       "varnok: net.txt: the file is gzip-compressed; decompress it (gunzip), or convert it with varnok-tools prepare, "
       "which reads gzip\n",
       false},
      {"UTF-16",
       std::string("0\0\t\0"
                   "1\0\n\0",
                   8),
       par, false, 1,
       "varnok: net.txt:1: a NUL byte: the file is not plain text (UTF-16, or a binary file?); save it as ASCII or "
       "UTF-8 text, as varnok-tools prepare writes it\n",
       false},
  };
  for (const Case& c : cases) {
    for (const bool quiet : {false, true}) {
      TempDir dir;
      if (!c.network.empty()) dir.write("net.txt", c.network);
      dir.write("par.txt", c.parameters);
      if (c.resultIsAFolder) std::filesystem::create_directory(dir.path() / "net.txt_VARNOK_result.txt");
      std::vector<std::string> arguments = {"net.txt", "par.txt"};
      if (quiet) arguments.insert(arguments.begin(), "--quiet");
      const auto result = runVarnok(arguments, dir.path(), quiet ? "" : ">/dev/null");
      EXPECT_EQ(result.status, c.status) << c.name;
      EXPECT_EQ(withoutSummary(result.err), c.err) << c.name << (quiet ? " (quiet)" : "");
      EXPECT_EQ(result.err.find("; wrote ") != std::string::npos, c.writes) << c.name;
      if (quiet) {
        EXPECT_EQ(result.out, "") << c.name;
      }
    }
  }
}

// A scorer that fails with something other than a standard exception (a
// library of someone else's, say) still ends the run with a message and a
// failure status.
TEST(RunOptions, AnyFailureOfAScorerEndsTheRunWithAMessage) {
  class Failing : public GenomeScorer {
   public:
    std::optional<double> score(std::span<const int>, int, Output&) override { throw 42; }
  };
  TempDir dir;
  dir.write("net.txt", kKarate);
  // Long enough that the failing scorer's thread takes some genome, however
  // much of the work the calling thread does itself.
  dir.write("par.txt", "0\n100000\n0.8\n0.2\n20\n1\n");
  RunSettings settings = testing::seededRun(1, 1);
  settings.remoteScorers = [](const Network&, const Parameters&) {
    GenomeScorers scorers;
    scorers.push_back(std::make_unique<Failing>());
    return scorers;
  };
  const testing::JobOutputs job = testing::runJobIn(dir.path(), settings);
  EXPECT_EQ(job.status, 1);
  EXPECT_EQ(job.err, "varnok: internal error\n");
}

TEST(RunOptions, QuietWritesNothingOnStandardOutputAndTheSameResults) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n5\n0.8\n0.2\n8\n3\n");
  const auto loud = runVarnok({"--seed", "77", "net.txt", "par.txt"}, dir.path());
  const std::string report = testing::withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt"));
  const auto quiet = runVarnok({"-q", "--seed", "77", "net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_GT(loud.out.size(), 1000u);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(testing::withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt")), report);
}

TEST(RunOptions, TimeLimitEndsAtAGenerationBoundaryWithTheBestSoFar) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n100000000\n0.8\n0.2\n10\n1\n");
  const auto atOnce = runVarnok({"--time-limit", "0", "net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(atOnce.status, 0);
  EXPECT_EQ(withoutSummary(atOnce.err), "varnok: stopped on time after generation 1\n");
  EXPECT_EQ(reportedGenerations(readFile(dir.path() / "net.txt_VARNOK_result.txt")), 1);

  // Convergence mode too (rare mutations keep the parents apart for many
  // seconds), with a checkpoint to go on from.
  dir.write("par.txt", "1\n0\n0\n0.01\n50\n1\n");
  const auto later =
      runVarnok({"--time-limit=0.3", "--checkpoint", "run.ckpt", "net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(later.status, 0);
  const std::string report = readFile(dir.path() / "net.txt_VARNOK_result.txt");
  ASSERT_TRUE(isCompleteReport(report));
  const int generations = reportedGenerations(report);
  EXPECT_EQ(withoutSummary(later.err), "varnok: stopped on time after generation " + std::to_string(generations) +
                                           "; go on with --resume run.ckpt\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "run.ckpt"));
}

// The rows of a history, each without its last two fields (the
// milliseconds and the threads, which depend on the machine).
std::vector<std::string> historyRows(const std::string& csv) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find('\n', start);
    const std::string line = csv.substr(start, end - start);
    const bool comment = line.rfind("#", 0) == 0;
    rows.push_back(comment ? line.substr(0, line.rfind(',')) : line.substr(0, line.rfind(',', line.rfind(',') - 1)));
    start = end + 1;
  }
  return rows;
}

TEST(RunOptions, HistoryHasARowPerGenerationAndGoesOnAfterAResume) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n12\n0.8\n0.2\n10\n3\n");
  const auto plain = runVarnok({"--seed", "6", "net.txt", "par.txt"}, dir.path());
  const std::string report = testing::withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt"));
  const auto traced = runVarnok({"--seed", "6", "--history", "h.csv", "net.txt", "par.txt"}, dir.path());
  // The history changes nothing else.
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(testing::withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt")), report);
  std::vector<std::string> rows = historyRows(readFile(dir.path() / "h.csv"));
  // What run it is, then the header, the initial population and a row per generation.
  ASSERT_EQ(rows.size(), 1u + 1u + 1u + 12u);
  EXPECT_EQ(rows[0], "# varnok " VARNOK_VERSION " seed 6 parameters 0 12 0.8 0.2 10 3");
  rows.erase(rows.begin());
  EXPECT_EQ(rows[0], "generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations");
  for (int generation = 0; generation <= 12; ++generation) {
    EXPECT_EQ(rows[1 + generation].rfind(std::to_string(generation) + ",", 0), 0u) << rows[1 + generation];
    if (generation > 0) {
      EXPECT_NE(plain.out.find("this is " + std::to_string(generation) + " generation\n"), std::string::npos);
    }
  }
  EXPECT_NE(rows[1].find(",20"), std::string::npos);  // 2P evaluations before the first generation
  // The last row's best is the report's fitness.
  char reported[32];
  std::snprintf(reported, sizeof reported, "%10.6f", std::stod(rows.back().substr(rows.back().find(',') + 1)));
  EXPECT_NE(report.find(std::string(" the evaluation value is ") + reported), std::string::npos) << reported;

  // Stopped on time, then resumed twice: the rows go on, none repeated or lost.
  runVarnok({"--seed", "6", "--time-limit", "0", "--checkpoint", "c.ckpt", "--history", "s.csv", "net.txt", "par.txt"},
            dir.path(), ">/dev/null");
  EXPECT_EQ(historyRows(readFile(dir.path() / "s.csv")).size(), 4u);
  runVarnok({"--resume", "c.ckpt", "--time-limit", "0", "--history", "s.csv", "net.txt", "par.txt"}, dir.path(),
            ">/dev/null");
  runVarnok({"--resume", "c.ckpt", "--history", "s.csv", "net.txt", "par.txt"}, dir.path(), ">/dev/null");
  std::vector<std::string> resumed = historyRows(readFile(dir.path() / "s.csv"));
  ASSERT_FALSE(resumed.empty());
  resumed.erase(resumed.begin());
  EXPECT_EQ(resumed, rows);
}

#if !defined(_WIN32)
TEST(RunOptions, FileSizeLimitIsAFailedWrite) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n2\n0.8\n0.2\n4\n1\n");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path(), ">/dev/null", "ulimit -f 1");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "varnok: cannot write net.txt_VARNOK_result.txt: File too large\n");
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"net.txt", "par.txt"}));
}

struct Signalled {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

// Starts the command, sends it `signal` after `delay` (and again after
// `again`, when set) and waits for it. With `ready`, the delay counts from
// when ready(child) first holds (asked every millisecond, for a minute at
// most), so that however busy the machine the signal comes where meant.
Signalled runAndSignal(const TempDir& dir, std::chrono::microseconds delay, int signal,
                       std::optional<std::chrono::microseconds> again = std::nullopt,
                       std::vector<std::string> arguments = {"net.txt", "par.txt"},
                       const std::function<bool(pid_t)>& ready = {}) {
  std::vector<char*> argv{const_cast<char*>(VARNOK_EXECUTABLE)};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string errPath = (dir.path() / "err.log").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 1);
    ::dup2(err, 2);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(VARNOK_EXECUTABLE, argv.data());
    ::_exit(127);
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ready && !ready(child) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(delay);
  ::kill(child, signal);
  if (again) {
    std::this_thread::sleep_for(*again);
    ::kill(child, signal);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  Signalled result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.err = readFile(errPath);
  std::filesystem::remove(errPath);
  return result;
}

TEST(RunOptions, FirstSignalStopsCleanlyASecondAtOnce) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n100000000\n0.8\n0.2\n20\n1\n");
  const std::string oldReport = "an earlier report\n";
  const std::string oldCommunities = "an earlier community file\n";
  std::mt19937 random(5);
  int stoppedCleanly = 0;
  for (int round = 0; round < 12; ++round) {
    dir.write("net.txt_VARNOK_result.txt", oldReport);
    dir.write("net.txt_community.txt", oldCommunities);
    // Each signal once alone and once twice over.
    const int signals[] = {SIGTERM, SIGINT, SIGUSR1};
    const int signal = signals[(round / 3) % 3];
    const auto delay = std::chrono::microseconds(random() % 150'000);
    const bool twice = round % 3 == 2;
    // A third of the rounds wait for the search to be under way, so that
    // some stop in it on the busiest machine; the others may come earlier.
    const bool inTheSearch = round % 3 == 1;
    const auto historyStarted = [&dir](pid_t) {
      return readFile(dir.path() / "history.csv").find("\n0,") != std::string::npos;
    };
    Signalled run;
    if (twice) {
      run = runAndSignal(dir, delay, signal, std::chrono::microseconds(random() % 2'000));
    } else if (inTheSearch) {
      run = runAndSignal(dir, delay, signal, std::nullopt, {"--history", "history.csv", "net.txt", "par.txt"},
                         historyStarted);
    } else {
      run = runAndSignal(dir, delay, signal);
    }
    std::filesystem::remove(dir.path() / "history.csv");
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    // Never a temporary left, never a new file beside an old one.
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"net.txt", "net.txt_VARNOK_result.txt", "net.txt_community.txt", "par.txt"}));
    const std::string report = readFile(dir.path() / "net.txt_VARNOK_result.txt");
    const std::string communities = readFile(dir.path() / "net.txt_community.txt");
    EXPECT_EQ(report == oldReport, communities == oldCommunities) << "round " << round;
    const std::string name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGUSR1";
    if (report == oldReport) {
      // Stopped before the search: nothing to save, so at once (silently
      // when the signal came before the process could say so).
      const std::string early = "varnok: stopped by " + name + " before the search started\n";
      EXPECT_TRUE(run.err.empty() || run.err == early) << "round " << round << ": " << run.err;
      EXPECT_FALSE(inTheSearch) << "round " << round << " was signalled in the search";
      continue;
    }
    ASSERT_TRUE(isCompleteReport(report)) << "round " << round;
    // A second signal may end the process after the results are in but
    // before its last lines: only a single signal is sure to leave them.
    if (twice) continue;
    EXPECT_EQ(withoutSummary(run.err),
              "varnok: stopped by " + name + " after generation " + std::to_string(reportedGenerations(report)) + "\n");
    ++stoppedCleanly;
  }
  EXPECT_GE(stoppedCleanly, 4);
}

// Whether the process (varnok by now, not the child before its exec) sleeps
// in an open(2). Linux tells in /proc/PID; elsewhere, after a third of a
// second.
bool blockedInOpen(pid_t process) {
  const std::filesystem::path proc = "/proc/" + std::to_string(process);
  std::string call;
  if (!(std::ifstream(proc / "syscall") >> call)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  std::error_code unreadable;
  const std::string stat = readFile(proc / "stat");
  const std::size_t state = stat.rfind(") ");
  return call == std::to_string(SYS_openat) && state != std::string::npos && stat.compare(state, 3, ") S") == 0 &&
         std::filesystem::read_symlink(proc / "exe", unreadable) ==
             std::filesystem::weakly_canonical(VARNOK_EXECUTABLE);
}

// A parameter file or a checkpoint that is a FIFO nobody writes to blocks
// the open: the first signal must end the run there, not wait for ever.
TEST(RunOptions, FirstSignalBeforeTheSearchEndsABlockedOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"parameter FIFO", {"net.txt", "fifo"}},
      {"checkpoint FIFO", {"--resume", "fifo", "net.txt", "par.txt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("net.txt", kKarate);
    dir.write("par.txt", "0\n2\n0.8\n0.2\n4\n1\n");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    for (const int signal : {SIGTERM, SIGINT}) {
      const Signalled run =
          runAndSignal(dir, std::chrono::milliseconds(10), signal, std::nullopt, c.arguments, blockedInOpen);
      const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
      EXPECT_EQ(run.status, 128 + signal) << c.name;
      EXPECT_EQ(run.err, "varnok: stopped by " + name + " before the search started\n") << c.name;
      EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"fifo", "net.txt", "par.txt"})) << c.name;
    }
  }
}
#endif

}  // namespace
}  // namespace varnok
