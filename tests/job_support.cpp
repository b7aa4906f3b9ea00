/*
 * Runs a whole job inside the test process and returns what it wrote as strings, ready to compare
 * with another run's. The two streams are captured during the run; the result files are read back
 * afterwards and then deleted.
 */
#include "job_support.h"

#include <cstdio>

#include "golden_support.h"
#include "test_support.h"

namespace varnok::testing {

namespace {

std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  // An int holds each character, so that a byte 0xFF stays distinct from EOF.
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
  return text;
}

}  // namespace

JobOutputs runJobIn(const std::filesystem::path& folder, const RunSettings& settings) {
  const std::string network = (folder / "net.txt").string();
  std::FILE* errors = std::tmpfile();
  JobOutputs outputs;
  Collected out;
  outputs.status = runJob(network, (folder / "par.txt").string(), settings, out.out(), errors);
  outputs.out = out.text();
  outputs.err = readAll(errors);
  std::fclose(errors);
  // The result files' names extend the full network path, so they lie beside net.txt.
  outputs.report = withoutUsedTime(readFile(network + "_VARNOK_result.txt"));
  outputs.community = readFile(network + "_community.txt");
  std::filesystem::remove(network + "_VARNOK_result.txt");
  std::filesystem::remove(network + "_community.txt");
  return outputs;
}

RunSettings seededRun(std::optional<std::uint32_t> seed, int threads) {
  RunSettings settings;
  settings.options.seed = seed;
  settings.options.threads = threads;
  return settings;
}

}  // namespace varnok::testing
