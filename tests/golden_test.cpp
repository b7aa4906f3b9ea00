// Whole seeded runs through the job entry point, compared byte for byte with
// the files in tests/golden: standard output, the report (its used-time line
// aside) and the community file, with one evaluation worker and with several.
// Standard output is kept gzipped: it is mostly the same trace over and over.
// VARNOK_WRITE_GOLDEN=1 writes the files instead, from the current build.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/output.h"
#include "driver/run.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;

struct GoldenCase {
  std::string name;
  std::string network;  // relative to the source folder
  std::string parameters;
  std::uint32_t seed = 0;
};

std::vector<GoldenCase> goldenCases() {
  std::ifstream list(VARNOK_SOURCE_DIR "/tests/golden/cases.txt");
  std::vector<GoldenCase> cases;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    GoldenCase c;
    fields >> c.name >> c.network;
    for (int i = 0; i < 6; ++i) {
      std::string value;
      fields >> value;
      c.parameters += value + "\n";
    }
    fields >> c.seed;
    cases.push_back(c);
  }
  return cases;
}

std::string withoutUsedTime(const std::string& report) {
  const std::size_t start = report.find("the used time: ");
  if (start == std::string::npos) return report;
  return report.substr(0, start) + report.substr(report.find('\n', start));
}

// Where two long texts part, to keep a failure readable.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "";
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at byte " + std::to_string(at) + ": expected ..." + expected.substr(from, 80) +
         "... got ..." + actual.substr(from, 80) + "...";
}

struct RunOutputs {
  int status = -1;
  std::string out, err, report, community;
};

RunOutputs runCase(const GoldenCase& c, int workers) {
  TempDir dir;
  const std::string network = dir.write("net.txt", readFile(std::string(VARNOK_SOURCE_DIR "/") + c.network));
  const std::string parameters = dir.write("par.txt", c.parameters);
  std::FILE* errors = std::tmpfile();
  RunOutputs outputs;
  {
    ConsoleCapture capture;
    outputs.status = runJob(network, parameters, RunSettings{c.seed, workers}, errors);
    outputs.out = capture.text();
  }
  std::rewind(errors);
  for (int ch; (ch = std::fgetc(errors)) != EOF;) outputs.err += static_cast<char>(ch);
  std::fclose(errors);
  outputs.report = withoutUsedTime(readFile(network + "_VARNOK_result.txt"));
  outputs.community = readFile(network + "_community.txt");
  return outputs;
}

std::string goldenPath(const GoldenCase& c, const std::string& what) {
  return std::string(VARNOK_SOURCE_DIR "/tests/golden/") + c.name + "." + what + (what == "stdout" ? ".gz" : "");
}

// Runs a shell command on the text, or collects what it prints.
void pipeInto(const std::string& command, const std::string& text) {
  std::FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  std::fwrite(text.data(), 1, text.size(), pipe);
  ASSERT_EQ(::pclose(pipe), 0) << command;
}

std::string pipeFrom(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  if (pipe == nullptr) return text;
  char chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
  ::pclose(pipe);
  return text;
}

void writeGolden(const std::string& path, const std::string& text) {
  if (path.ends_with(".gz"))
    pipeInto("gzip -9n >'" + path + "'", text);
  else
    std::ofstream(path, std::ios::binary) << text;
}

std::string readGolden(const std::string& path) {
  return path.ends_with(".gz") ? pipeFrom("gzip -dc '" + path + "'") : readFile(path);
}

class GoldenRun : public ::testing::TestWithParam<int> {};

TEST_P(GoldenRun, SameBytesAsTheGoldenFiles) {
  const std::vector<GoldenCase> cases = goldenCases();
  ASSERT_GE(cases.size(), 8u);
  const bool writing = std::getenv("VARNOK_WRITE_GOLDEN") != nullptr;
  for (const GoldenCase& c : cases) {
    const RunOutputs outputs = runCase(c, GetParam());
    EXPECT_EQ(outputs.status, 0) << c.name;
    EXPECT_EQ(outputs.err, "") << c.name;
    const std::pair<const char*, const std::string*> files[] = {
        {"stdout", &outputs.out}, {"report", &outputs.report}, {"community", &outputs.community}};
    for (const auto& [what, actual] : files) {
      if (writing) {
        writeGolden(goldenPath(c, what), *actual);
        continue;
      }
      const std::string expected = readGolden(goldenPath(c, what));
      ASSERT_FALSE(expected.empty()) << c.name << "." << what << " is missing";
      EXPECT_EQ(firstDifference(expected, *actual), "") << c.name << "." << what << " with " << GetParam()
                                                        << " workers";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, GoldenRun, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "workers";
                         });

}  // namespace
}  // namespace varnok
