#pragma once

#include <string>

namespace varnok {

// The six numbers of the parameter file, in file order.
struct Parameters {
  int terminationMode = 0;  // 0: run maxGenerations generations; other: run until converged
  int maxGenerations = 0;
  double crossoverProbability = 0.0;
  double mutationProbability = 0.0;
  int populationSize = 0;  // parents; the population holds twice as many
  int fitnessMethod = 0;   // 1, 2 or 3
};

// Reads six white-space-separated values, converted like atoi/atof. Each value
// after the sixth prints "parafile read error!" and is ignored. A file that
// cannot be read, holds fewer than six values, an integer that does not fit
// 32 bits or a population size below 1 throws a FatalError.
Parameters readParameters(const std::string& path);

}  // namespace varnok
