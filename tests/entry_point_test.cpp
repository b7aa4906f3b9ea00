/*
 * Runs the whole program through `runVarnok` in a fresh temporary directory and judges it from
 * outside: exit status, standard output, standard error and the files left behind. Most tests
 * write a network and a parameter file, start one run and compare the outcome, often to the byte.
 * Across them, status 2 means the command line was refused, 1 that a run failed or stopped short,
 * and 0 that it completed. The tests also pin the order of work: arguments are checked first, then
 * the network is read, then the parameters, and only then does the search start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "driver/run.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::runVarnok;
using testing::TempDir;

TEST(EntryPoint, OutputNamesExtendTheNetworkPathAsTyped) {
  // The suffix goes after the whole name: the directory and the `.txt` extension both stay, so
  // results land beside the network file.
  EXPECT_EQ(resultFileName("data/net.txt"), "data/net.txt_VARNOK_result.txt");
  EXPECT_EQ(communityFileName("data/net.txt"), "data/net.txt_community.txt");
}

TEST(EntryPoint, UsageAndArgumentErrors) {
  TempDir dir;
  const auto none = runVarnok({}, dir.path());
  EXPECT_EQ(none.status, 2);
  // `rfind(text, 0)` can match only at position 0, so comparing it with 0 is a prefix test; the
  // usage text may go on after this line.
  EXPECT_EQ(none.err.rfind("usage: varnok [OPTIONS] NETWORK_FILE PARAMETER_FILE\n", 0), 0u) << none.err;
  EXPECT_EQ(none.out, "");

  // `net.txt` does not exist yet, so status 2 rather than 1 shows that the missing second argument
  // is noticed before any file is opened.
  const auto one = runVarnok({"net.txt"}, dir.path());
  EXPECT_EQ(one.status, 2);

  // A mistyped option after the two files stops the run before anything is
  // read, with the usage; a plain word there is only noted (see below).
  dir.write("net.txt", "0\t1\n");
  // Both files are valid, which leaves the mistyped option as the only reason to stop.
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  const auto mistyped = runVarnok({"net.txt", "par.txt", "--time-limt", "0.2"}, dir.path());
  EXPECT_EQ(mistyped.status, 2);
  EXPECT_EQ(mistyped.err.rfind("varnok: unknown option --time-limt\n", 0), 0u) << mistyped.err;
  EXPECT_EQ(mistyped.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_VARNOK_result.txt"));

  // Requested help goes to standard output with status 0, whereas the usage shown for a wrong
  // command line goes to standard error.
  for (const char* flag : {"--help", "-h"}) {
    const auto help = runVarnok({flag}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: varnok"), std::string::npos);
  }
  const auto version = runVarnok({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "varnok " VARNOK_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// A network that cannot be searched ends the run before anything is written.
TEST(EntryPoint, NetworksThatCannotBeSearched) {
  struct Case {
    const char* name;
    const char* network;  // nullptr: no file
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"missing", nullptr, "inputfile net.txt does not exist!", "varnok: the network file net.txt does not exist\n"},
      {"a self-loop", "0\t1\n1\t1\n", "", "varnok: net.txt:2: the line joins node 1 to itself\n"},
      {"no edges", "\n\n", "finish reading txt\n", "varnok: net.txt: the network has no edges\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.network != nullptr) dir.write("net.txt", c.network);
    dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
    const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_VARNOK_result.txt")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_community.txt")) << c.name;
  }
}

}  // namespace
}  // namespace varnok

namespace varnok {
namespace {

using testing::filesIn;
using testing::readFile;

TEST(EntryPoint, CompleteRunWritesBothFilesAfresh) {
  TempDir dir;
  // A triangle 0-1-2 with the tail 2-3-4: the 5 nodes and 5 edges the report must name.
  dir.write("net.txt", "0\t1\n1\t2\n0\t2\n2\t3\n3\t4\n");
  // The leading 0 asks for a fixed number of generations and the 3 after it is that number, which
  // the trace and the report must both show.
  dir.write("par.txt", "0\n3\n0.8\n0.2\n4\n1\n");
  dir.write("net.txt_community.txt", "stale content that must go\n");
  const auto result = runVarnok({"net.txt", "par.txt", "ignored"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing::withoutSummary(result.err),
            "varnok: ignoring what follows the two files: ignored (no option of varnok)\n");
  EXPECT_EQ(result.out.rfind("finish reading txt\n", 0), 0u);
  EXPECT_NE(result.out.find("this is 3 generation\n"), std::string::npos);
  const std::string report = readFile(dir.path() / "net.txt_VARNOK_result.txt");
  EXPECT_NE(report.find("the network has 5 nodes and 5 edges.\n"), std::string::npos);
  EXPECT_NE(report.find("the running generation: 3\n"), std::string::npos);
  const std::string communities = readFile(dir.path() / "net.txt_community.txt");
  EXPECT_EQ(communities.find("stale"), std::string::npos);
  // Without this check, a run that merely emptied the old file would pass the one above.
  EXPECT_FALSE(communities.empty());
}

TEST(EntryPoint, UnwritableReportEndsWithStatusOne) {
  TempDir dir;
  dir.write("net.txt", "0\t1\n1\t2\n");
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  // A directory under the report's name makes opening it for writing fail even for a privileged
  // user, whom file permissions would not stop.
  std::filesystem::create_directory(dir.path() / "net.txt_VARNOK_result.txt");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  const std::string warning = "Warning: Can not open the output file!\n";
  // Must be an ASSERT: with a shorter output the unsigned subtraction below would wrap round and
  // `substr` would throw.
  ASSERT_GE(result.out.size(), warning.size());
  EXPECT_EQ(result.out.substr(result.out.size() - warning.size()), warning);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_community.txt"));
}

// A report whose listing and size line are both there.
bool isCompleteReport(const std::string& report) {
  // The prefix test has to come first: it fails on an empty report, so `back()` is never called on
  // one.
  return report.rfind("\n\n ------------result solution:", 0) == 0 &&
         report.find("each of the size of clusters is as followed(Node):\n") != std::string::npos &&
         report.back() == '\n';
}

TEST(EntryPoint, StandardOutputFailuresLoseOnlyTheTrace) {
  if (!testing::canRedirectLikeAShell())
    GTEST_SKIP() << "a closed, full or broken standard output needs a POSIX shell and /dev/full";
  struct Case {
    const char* redirection;
    int status;
    const char* err;
  };
  // `head` leaves after 100 bytes, so later writes meet a closed pipe. Expecting a message and
  // status 1 means the program must outlive that write instead of being killed by SIGPIPE.
  const Case cases[] = {
      {">&-", 0, ""},  // nothing to fail: the trace goes nowhere
      {">/dev/full", 1, "varnok: cannot write standard output: No space left on device\n"},
      {"| head -c 100 >/dev/null", 1, "varnok: cannot write standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
    dir.write("par.txt", "0\n10\n0.8\n0.2\n10\n1\n");
    const auto result = runVarnok({"net.txt", "par.txt"}, dir.path(), c.redirection);
    EXPECT_EQ(result.status, c.status) << c.redirection;
    EXPECT_EQ(testing::withoutSummary(result.err), c.err) << c.redirection;
    EXPECT_TRUE(isCompleteReport(readFile(dir.path() / "net.txt_VARNOK_result.txt"))) << c.redirection;
    EXPECT_FALSE(readFile(dir.path() / "net.txt_community.txt").empty()) << c.redirection;
    // Comparing the full listing also catches stray files. The order is by byte value, so
    // `_VARNOK` comes before `_community`.
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"net.txt", "net.txt_VARNOK_result.txt", "net.txt_community.txt", "par.txt"}));
  }
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer needs far more address space than any of these limits
TEST(EntryPoint, RunningOutOfMemoryAnywhereEndsCleanly) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "limits on address space need a POSIX shell (ulimit -v)";
  TempDir dir;
  std::string edges;
  // A path through all 20,000 nodes gives 19,999 edges; the 80,000 added below bring the total to
  // the 99,999 named in the advice.
  for (int v = 0; v + 1 < 20'000; ++v) edges += std::to_string(v) + "\t" + std::to_string(v + 1) + "\n";
  for (int i = 0; i < 80'000; ++i) {
    const int source = i % 20'000;
    // The offset from the source runs from 1 to 19,999, so modulo 20,000 it cannot come back to
    // it. For i = 3, 23,757 % 19,999 is 3,758 and the target is 3,762. The largest product, 79,999
    // * 7,919, is about 634 million and fits an `int`.
    const int target = (source + 1 + (i * 7919) % 19'999) % 20'000;  // never the source
    edges += std::to_string(source) + "\t" + std::to_string(target) + "\n";
  }
  dir.write("net.txt", edges);
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  // A network this large makes a classic run say, once, that the scaled
  // search is made for it: past loading, before anything else.
  const std::string advice = "varnok: the network has 99999 edges, more than 10000: ";
  // Takes off the first line only if it is the advice, since a run under a tight limit may fail
  // before printing it.
  const auto withoutAdvice = [&](const std::string& err) {
    return err.rfind(advice, 0) == 0 ? err.substr(err.find('\n') + 1) : err;
  };
  int completed = 0;
  int outOfMemory = 0;
  // Address-space limits from below what loading needs to above what the run
  // needs, so that some fail while loading, searching or reporting.
  // Steps of a quarter: worker threads take stacks and evaluators of their own.
  for (int limitKiB = 8'000; limitKiB <= 1'000'000; limitKiB += limitKiB / 4) {
    const auto result =
        runVarnok({"net.txt", "par.txt"}, dir.path(), ">/dev/null", "ulimit -v " + std::to_string(limitKiB));
    // Listed before the files of a completed run are removed. The directory serves every limit, so
    // without that removal a later failing run would seem to have left results behind.
    const std::vector<std::string> left = filesIn(dir.path());
    if (result.status == 0) {
      EXPECT_EQ(result.err.rfind(advice, 0), 0u) << limitKiB;
      EXPECT_EQ(testing::withoutSummary(withoutAdvice(result.err)), "") << limitKiB;
      EXPECT_TRUE(isCompleteReport(readFile(dir.path() / "net.txt_VARNOK_result.txt"))) << limitKiB;
      std::filesystem::remove(dir.path() / "net.txt_VARNOK_result.txt");
      std::filesystem::remove(dir.path() / "net.txt_community.txt");
      ++completed;
      continue;
    }
    EXPECT_EQ(result.status, 1) << limitKiB;
    EXPECT_EQ(withoutAdvice(result.err), "varnok: out of memory\n") << limitKiB;
    EXPECT_EQ(left, (std::vector<std::string>{"net.txt", "par.txt"})) << limitKiB;
    ++outOfMemory;
  }
  // Both outcomes must occur, or the limits missed one side and half of the checks above never
  // ran.
  EXPECT_GT(completed, 0);
  EXPECT_GT(outOfMemory, 0);
}
#endif

TEST(EntryPoint, ConvergenceThatCannotHappenEndsAfterOneGeneration) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  // The leading 1 asks for a run until convergence; with both probabilities 0 the population can
  // never change. The run must notice this instead of looping for ever, and still write a complete
  // report despite status 1.
  dir.write("par.txt", "1\n0\n0\n0\n10\n1\n");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(testing::withoutSummary(result.err),
            "varnok: par.txt: no trial can ever change the population (mutation probability 0, crossover probability "
            "0, population size 10), so it cannot converge; stopped after generation 1\n");
  EXPECT_NE(result.out.find("this is 1 generation\n"), std::string::npos);
  EXPECT_EQ(result.out.find("this is 2 generation\n"), std::string::npos);
  EXPECT_TRUE(isCompleteReport(readFile(dir.path() / "net.txt_VARNOK_result.txt")));
}

TEST(EntryPoint, ParameterProblemsStopBeforeTheSearch) {
  TempDir dir;
  dir.write("net.txt", "0\t1\n1\t2\n");
  // Three values, so the fourth is the first one missing. Spaces separate values here and newlines
  // elsewhere; both are accepted.
  dir.write("short.txt", "0 1 0.8\n");
  dir.write("nobody.txt", "0 1 0.8 0.2 0 1\n");
  // 1073741824 is 2^30, one more than the largest size allowed, so this tests the exact limit.
  dir.write("huge.txt", "0 1 0.8 0.2 1073741824 1\n");
  const auto missing = runVarnok({"net.txt", "none.txt"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "varnok: cannot read parameter file none.txt: No such file or directory\n");
  const auto shortFile = runVarnok({"net.txt", "short.txt"}, dir.path());
  EXPECT_EQ(shortFile.status, 1);
  EXPECT_NE(shortFile.err.find("value 4 (mutation probability) is missing"), std::string::npos);
  const auto noParents = runVarnok({"net.txt", "nobody.txt"}, dir.path());
  EXPECT_EQ(noParents.status, 1);
  EXPECT_NE(noParents.err.find("population size (value 5) must be at least 1"), std::string::npos);
  const auto huge = runVarnok({"net.txt", "huge.txt"}, dir.path());
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "varnok: huge.txt: the population size (value 5) must be at most 1073741823, not 1073741824\n");
  for (const auto& result : {missing, shortFile, noParents, huge}) {
    // The network's message is there even when the parameter file is missing, so the network is
    // loaded first.
    EXPECT_EQ(result.out, "finish reading txt\n");
    EXPECT_EQ(result.out.find("generation"), std::string::npos);
  }
  // All four runs share the directory, so one check at the end covers them.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_VARNOK_result.txt"));
}

}  // namespace
}  // namespace varnok
