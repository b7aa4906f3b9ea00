#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace varnok::testing {

// One whole seeded run pinned in tests/golden (listed in cases.txt).
struct GoldenCase {
  std::string name;
  std::string network;  // relative to the source folder
  std::string parameters;
  std::uint32_t seed = 0;
};

std::vector<GoldenCase> goldenCases();

// How a failing test shows its case.
inline void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

// The report with the used-time line emptied: the one line that differs
// from run to run.
std::string withoutUsedTime(const std::string& report);

// Where two long texts part ("" when they do not), to keep a failure readable.
std::string firstDifference(const std::string& expected, const std::string& actual);

// The golden file of a case: "stdout" (kept gzipped), "report" or "community".
std::string goldenPath(const GoldenCase& c, const std::string& what);
std::string readGolden(const std::string& path);
void writeGolden(const std::string& path, const std::string& text);

}  // namespace varnok::testing
