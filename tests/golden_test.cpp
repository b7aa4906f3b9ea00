// Whole seeded runs compared byte for byte with the files in tests/golden:
// standard output, the report (its used-time line aside) and the community
// file, through the job entry point with one evaluation worker and with
// several, and through the command with --seed. Standard output is kept
// gzipped: it is mostly the same trace over and over.
// VARNOK_WRITE_GOLDEN=1 writes the files instead, from the current build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "common/output.h"
#include "driver/run.h"
#include "golden_support.h"
#include "job_support.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::firstDifference;
using testing::GoldenCase;
using testing::goldenCases;
using testing::goldenPath;
using testing::readFile;
using testing::readGolden;
using testing::TempDir;
using testing::withoutUsedTime;
using testing::writeGolden;

using RunOutputs = testing::JobOutputs;

RunOutputs runCase(const TempDir& dir, const GoldenCase& c, int workers) {
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
  dir.write("par.txt", c.parameters);
  return testing::runJobIn(dir.path(), testing::seededRun(c.seed, workers));
}

void expectGolden(const GoldenCase& c, const RunOutputs& outputs, const std::string& how) {
  const bool writing = std::getenv("VARNOK_WRITE_GOLDEN") != nullptr;
  const std::pair<const char*, const std::string*> files[] = {
      {"stdout", &outputs.out}, {"report", &outputs.report}, {"community", &outputs.community}};
  for (const auto& [what, actual] : files) {
    if (writing) {
      writeGolden(goldenPath(c, what), *actual);
      continue;
    }
    const std::string expected = readGolden(goldenPath(c, what));
    ASSERT_FALSE(expected.empty()) << c.name << "." << what << " is missing";
    EXPECT_EQ(firstDifference(expected, *actual), "") << c.name << "." << what << " " << how;
  }
}

std::string generationsOf(const std::string& report) {
  const std::string label = "the running generation: ";
  const std::size_t at = report.find(label);
  return at == std::string::npos ? "" : report.substr(at + label.size(), report.find('\n', at) - at - label.size());
}

class GoldenRun : public ::testing::TestWithParam<std::tuple<GoldenCase, int>> {};

TEST_P(GoldenRun, SameBytesAsTheGoldenFiles) {
  const auto& [c, workers] = GetParam();
  TempDir dir;
  const RunOutputs outputs = runCase(dir, c, workers);
  // A method that scores nothing writes its files and fails.
  const bool scoresNothing = c.name.find("invalid-method") != std::string::npos;
  EXPECT_EQ(outputs.status, scoresNothing ? 1 : 0);
  expectGolden(c, outputs, "with " + std::to_string(workers) + " workers");
  // Standard error: a warning for a method that scores nothing, then the
  // summary with the generations and the seed.
  EXPECT_EQ(outputs.err.find("fitness method 5 is not 1, 2 or 3") != std::string::npos, scoresNothing) << outputs.err;
  const std::string generations = generationsOf(outputs.report);
  const std::string summary =
      "varnok: " + generations + (generations == "1" ? " generation" : " generations") + ", best fitness ";
  EXPECT_NE(outputs.err.find(summary), std::string::npos) << outputs.err;
  EXPECT_NE(outputs.err.find(", seed " + std::to_string(c.seed) + "; wrote " + (dir.path() / "net.txt").string() +
                             "_VARNOK_result.txt and "),
            std::string::npos)
      << outputs.err;
}

// The pool changes how many threads score as the machine allows; forced to
// change it at every batch, the bytes are still the golden ones.
TEST(GoldenRuns, SameBytesWhenTheThreadCountChangesMidRun) {
  if (std::getenv("VARNOK_WRITE_GOLDEN") != nullptr) GTEST_SKIP() << "writing the golden files";
  constexpr int kWorkers = 4;
  for (const GoldenCase& c : goldenCases()) {
    TempDir dir;
    dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
    dir.write("par.txt", c.parameters);
    RunSettings settings = testing::seededRun(c.seed, kWorkers);
    settings.forcedWorkers = [](long long batch) { return 1 + static_cast<int>((batch * 3 + 1) % kWorkers); };
    expectGolden(c, testing::runJobIn(dir.path(), settings), "with the threads changing at every batch");
  }
}

// The command's --seed is the clock reading the golden runs were made with.
TEST_P(GoldenRun, CommandWithTheSeedOptionGivesTheSameBytes) {
  const auto& [c, workers] = GetParam();
  TempDir dir;
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
  dir.write("par.txt", c.parameters);
  const auto result = testing::runVarnok(
      {"--seed", std::to_string(c.seed), "--threads", std::to_string(workers), "net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, c.name.find("invalid-method") != std::string::npos ? 1 : 0) << result.err;
  RunOutputs outputs;
  outputs.out = result.out;
  outputs.report = withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt"));
  outputs.community = readFile(dir.path() / "net.txt_community.txt");
  if (std::getenv("VARNOK_WRITE_GOLDEN") != nullptr) return;
  expectGolden(c, outputs, "from the command");
  // With nothing on standard output, offspring that nothing reads are not
  // scored at all; the result files are still the same.
  const auto quiet = testing::runVarnok(
      {"--quiet", "--seed", std::to_string(c.seed), "--threads", std::to_string(workers), "net.txt", "par.txt"},
      dir.path());
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt")), outputs.report) << c.name;
  EXPECT_EQ(readFile(dir.path() / "net.txt_community.txt"), outputs.community) << c.name;
}

// With the genes held in 16 bits every byte is the same, traced or quiet.
TEST_P(GoldenRun, SixteenBitGenesGiveTheSameBytes) {
  if (std::getenv("VARNOK_WRITE_GOLDEN") != nullptr) GTEST_SKIP() << "writing the golden files";
  const auto& [c, workers] = GetParam();
  TempDir dir;
  dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
  dir.write("par.txt", c.parameters);
  for (const bool quiet : {false, true}) {
    std::vector<std::string> arguments = {
        "--genes", "16", "--seed", std::to_string(c.seed), "--threads", std::to_string(workers), "net.txt", "par.txt"};
    if (quiet) arguments.insert(arguments.begin(), "-q");
    const auto result = testing::runVarnok(arguments, dir.path());
    EXPECT_EQ(result.status, c.name.find("invalid-method") != std::string::npos ? 1 : 0) << result.err;
    RunOutputs outputs;
    outputs.out = quiet ? readGolden(goldenPath(c, "stdout")) : result.out;
    if (quiet) {
      EXPECT_EQ(result.out, "");
    }
    outputs.report = withoutUsedTime(readFile(dir.path() / "net.txt_VARNOK_result.txt"));
    outputs.community = readFile(dir.path() / "net.txt_community.txt");
    expectGolden(c, outputs, quiet ? "with --genes 16 -q" : "with --genes 16");
  }
}

std::string caseName(const ::testing::TestParamInfo<GoldenRun::ParamType>& info) {
  std::string name = std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param)) + "workers";
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun,
                         ::testing::Combine(::testing::ValuesIn(goldenCases()), ::testing::Values(1, 4)), caseName);

}  // namespace
}  // namespace varnok
