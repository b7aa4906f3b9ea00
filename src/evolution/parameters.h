#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../common/output.h"

namespace varnok {

// The population holds 2P individuals, a count that must fit 32 bits.
inline constexpr int kLargestPopulation = (1 << 30) - 1;

// The six numbers of the parameter file, in file order.
struct Parameters {
  int terminationMode = 0;  // 0: run maxGenerations generations; other: run until converged
  int maxGenerations = 0;
  double crossoverProbability = 0.0;
  double mutationProbability = 0.0;
  int populationSize = 0;  // parents; the population holds twice as many
  int fitnessMethod = 0;   // 1, 2 or 3
};

// A digest of the six values (the doubles by their bits): equal for files
// that read the same.
std::uint64_t parametersDigest(const Parameters& parameters);

// What makes parameters unusable for the search (a population size outside
// 1..kLargestPopulation), as a message without the file's name; "" when
// nothing does.
std::string parameterProblem(const Parameters& parameters);

// The figures that decide whether a trial can change the population, for
// messages: "mutation probability M, crossover probability C, population size P".
std::string trialFigures(const Parameters& parameters);

// The message for an integer value (1-based position in the file) that does
// not fit 32 bits, without the file's name.
std::string integerTooLargeMessage(int position, std::string_view value);

// A parameter file as read: its six values and the values after them.
struct ParameterFile {
  Parameters parameters;
  std::vector<std::string> ignored;
  // Values that are no number as a whole (a comment's "#", a name), with
  // their 1-based places: the lenient reading takes them, but a person who
  // wrote them meant something else.
  std::vector<std::pair<int, std::string>> notNumbers;
};

// Reads six white-space-separated values, converted like atoi/atof, after a
// byte-order mark if there is one. Each value after the sixth writes
// "parafile read error!" to `messages` and is ignored. A file that cannot be
// read, holds fewer than six values, an integer that does not fit 32 bits or
// a population size outside 1..kLargestPopulation throws a FatalError.
ParameterFile readParameters(const std::string& path, Output& messages);

// The same for a file's content already in memory; `path` names it in messages.
ParameterFile parseParameters(std::string_view content, const std::string& path, Output& messages);

}  // namespace varnok
