// What a run may write, checked before it reads a byte: no output over an
// input or over another output, folders that take files, and the traps a
// new user falls into (options after the files, a network on standard
// input, a resume typed with the seed it started from).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "test_support.h"

namespace varnok {
namespace {

using testing::filesIn;
using testing::readFile;
using testing::runVarnok;
using testing::TempDir;

const std::string kKarate = readFile(VARNOK_SOURCE_DIR "/examples/karate.txt");
const std::string kParameters = "0\n3\n0.8\n0.2\n6\n1\n";

std::string clash(const std::string& output, const std::string& other) {
  return "varnok: " + output + " is the same file as " + other +
         ", which writing it would destroy; give it a name of its own\n";
}

TEST(OutputPaths, AnOutputOverAnInputOrAnotherOutputIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"history over the network",
       {"--history", "net.txt", "net.txt", "par.txt"},
       clash("--history net.txt", "the network file net.txt")},
      {"history over a link to the network",
       {"--history", "link", "net.txt", "par.txt"},
       clash("--history link", "the network file net.txt")},
      {"checkpoint over the parameters",
       {"--checkpoint", "./par.txt", "net.txt", "par.txt"},
       clash("--checkpoint ./par.txt", "the parameter file par.txt")},
      {"history over the checkpoint it resumes",
       {"--history", "run.ckpt", "--resume", "run.ckpt", "net.txt", "par.txt"},
       clash("--history run.ckpt", "--resume run.ckpt")},
      {"history over the community file",
       {"--history", "net.txt_community.txt", "net.txt", "par.txt"},
       clash("--history net.txt_community.txt", "the community file net.txt_community.txt")},
      {"history over the checkpoint",
       {"--checkpoint", "a.ckpt", "--history", "out/../a.ckpt", "net.txt", "par.txt"},
       clash("--history out/../a.ckpt", "--checkpoint a.ckpt")},
      {"results over the parameters",
       {"--output-dir", ".", "net.txt", "net.txt_community.txt"},
       clash("the community file " + (std::filesystem::path(".") / "net.txt_community.txt").string(),
             "the parameter file net.txt_community.txt")},
      // Every file of many runs is in the list, the runs' own ones once
      // their seeds are known.
      {"checkpoint over the node table",
       {"--runs", "2", "--checkpoint", "net.txt_consensus_nodes.tsv", "net.txt", "par.txt"},
       clash("--checkpoint net.txt_consensus_nodes.tsv", "the node table net.txt_consensus_nodes.tsv")},
      {"consensus table over the parameters",
       {"--runs", "2", "net.txt", "net.txt_consensus_table.tsv"},
       clash("the consensus table net.txt_consensus_table.tsv", "the parameter file net.txt_consensus_table.tsv")},
      {"node table over the parameters",
       {"--runs", "2", "net.txt", "net.txt_consensus_nodes.tsv"},
       clash("the node table net.txt_consensus_nodes.tsv", "the parameter file net.txt_consensus_nodes.tsv")},
      {"checkpoint over the runs folder's run list",
       {"--runs", "2", "--checkpoint", "net.txt_runs/runs.txt", "net.txt", "par.txt"},
       clash("--checkpoint net.txt_runs/runs.txt",
             "the run list " + (std::filesystem::path("net.txt_runs") / "runs.txt").string())},
      {"a run's history over the list of runs",
       {"--runs", "2", "--seed", "1", "--history", "c.ckpt", "--checkpoint", "c.seed-1.ckpt", "net.txt", "par.txt"},
       clash("the history of seed 1 c.seed-1.ckpt", "--checkpoint c.seed-1.ckpt")},
      {"a run's history over the list of runs resumed",
       {"--runs", "2", "--history", "m.ckpt", "--resume", "m.seed-5.ckpt", "net.txt", "par.txt"},
       clash("the history of seed 5 m.seed-5.ckpt", "--resume m.seed-5.ckpt")},
      {"a run's folder over the checkpoint",
       {"--runs", "2", "--seed", "1", "--checkpoint", "net.txt_runs/seed-2", "net.txt", "par.txt"},
       clash("the folder of seed 2 " + (std::filesystem::path("net.txt_runs") / "seed-2").string(),
             "--checkpoint net.txt_runs/seed-2")},
      {"history over the checkpoint's lock",
       {"--history", "c.ckpt.lock", "--checkpoint", "c.ckpt", "net.txt", "par.txt"},
       clash("--history c.ckpt.lock", "--checkpoint's lock file c.ckpt.lock")},
      {"history over the checkpoint's temporary",
       {"--history", "c.ckpt.partial", "--checkpoint", "c.ckpt", "net.txt", "par.txt"},
       clash("--history c.ckpt.partial", "--checkpoint's temporary file c.ckpt.partial")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("net.txt", kKarate);
    dir.write("par.txt", kParameters);
    dir.write("net.txt_community.txt", kParameters);
    dir.write("net.txt_consensus_table.tsv", kParameters);
    dir.write("net.txt_consensus_nodes.tsv", kParameters);
    dir.write("run.ckpt", "a checkpoint\n");
    dir.write("m.seed-5.ckpt", "# varnok runs: each run's checkpoint lies beside this file\nruns 2 seed 5\n");
    std::filesystem::create_directory(dir.path() / "out");
#if !defined(_WIN32)
    std::filesystem::create_symlink("net.txt", dir.path() / "link");
#else
    if (c.arguments[1] == "link") continue;
#endif
    const std::vector<std::string> before = filesIn(dir.path());
    const auto result = runVarnok(c.arguments, dir.path());
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    // Nothing was touched.
    EXPECT_EQ(readFile(dir.path() / "net.txt"), kKarate) << c.name;
    EXPECT_EQ(readFile(dir.path() / "par.txt"), kParameters) << c.name;
    EXPECT_EQ(readFile(dir.path() / "run.ckpt"), "a checkpoint\n") << c.name;
    EXPECT_EQ(readFile(dir.path() / "net.txt_consensus_nodes.tsv"), kParameters) << c.name;
    EXPECT_EQ(filesIn(dir.path()), before) << c.name;
  }
}

TEST(OutputPaths, ResumingSavesToTheCheckpointItReadAndTakesItsOwnSeed) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", "0\n4\n0.8\n0.2\n6\n1\n");
  // Stopped after the first generation, then resumed with the seed retyped,
  // as people add --resume to the command they ran.
  ASSERT_EQ(runVarnok({"-q", "--seed", "8", "--checkpoint", "run.ckpt", "--time-limit", "0", "net.txt", "par.txt"},
                      dir.path())
                .status,
            0);
  const auto other = runVarnok({"-q", "--resume", "run.ckpt", "--seed", "9", "net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err,
            "varnok: --seed 9 is not the seed of run.ckpt (8): a resumed run keeps the seed it started with\n");
  const auto resumed = runVarnok({"-q", "--resume", "run.ckpt", "net.txt", "par.txt", "--seed", "8"}, dir.path());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(readFile(dir.path() / "net.txt_VARNOK_result.txt").find("the running generation: 4\n"), std::string::npos);
}

#if !defined(_WIN32)
TEST(OutputPaths, NetworkFromStandardInputNeedsAnOutputFolder) {
  TempDir dir;
  dir.write("net.txt", kKarate);
  dir.write("par.txt", kParameters);
  const auto fromFile = runVarnok({"-q", "--seed", "3", "--output-dir", "file", "net.txt", "par.txt"}, dir.path());
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const auto piped = testing::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" -q --seed 3 --output-dir piped - par.txt < net.txt", VARNOK_EXECUTABLE},
      dir.path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(filesIn(dir.path() / "piped"),
            (std::vector<std::string>{"stdin_VARNOK_result.txt", "stdin_community.txt"}));
  EXPECT_EQ(readFile(dir.path() / "piped/stdin_community.txt"), readFile(dir.path() / "file/net.txt_community.txt"));
  const auto nowhere =
      testing::runProgram("/bin/sh", {"-c", "exec \"$0\" -q - par.txt < net.txt", VARNOK_EXECUTABLE}, dir.path());
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "varnok: the network comes from standard input (-), so there is no folder beside it for the results; "
            "name one with --output-dir DIR\n");
}

// As an ordinary user: a folder that takes no files is found before the
// search, not after it.
TEST(OutputPaths, ReadOnlyFoldersAreFoundBeforeTheSearch) {
  const bool root = ::geteuid() == 0;
  if (root && !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::create_directory(dir.path() / "ro");
  dir.write("ro/net.txt", kKarate);
  dir.write("par.txt", kParameters);
  std::filesystem::permissions(dir.path() / "ro",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"ro/net.txt", "par.txt"}, "varnok: cannot write the results into ro: Permission denied\n"},
      {{"--output-dir", "ro", "ro/net.txt", "par.txt"},
       "varnok: cannot write the results into ro: Permission denied\n"},
      {{"--output-dir", "ro/new", "ro/net.txt", "par.txt"},
       "varnok: cannot make the folder --output-dir ro/new: Permission denied\n"},
      {{"--checkpoint", "ro/run.ckpt", "--output-dir", "out", "ro/net.txt", "par.txt"},
       "varnok: cannot write the checkpoint ro/run.ckpt into its folder ro: Permission denied\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "-q");
    testing::ProcessResult result;
    if (root) {
      arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", VARNOK_EXECUTABLE});
      result = testing::runProgram("/usr/bin/setpriv", arguments, dir.path());
    } else {
      result = runVarnok(arguments, dir.path());
    }
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(filesIn(dir.path() / "ro"), std::vector<std::string>{"net.txt"});
  }
}
#endif

}  // namespace
}  // namespace varnok
