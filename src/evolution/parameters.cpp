/*
 * Turns the text of a parameter file into six typed values, and supplies the check, the digest and
 * the message texts that go with them. readParameters loads the file and hands its content to
 * parseParameters, which assigns each token by its position and then runs parameterProblem on the
 * result. Values the search cannot use end in a FatalError that names the path, while surplus
 * tokens and tokens that are no numbers are kept in the returned ParameterFile.
 */
#include "evolution/parameters.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "common/digest.h"
#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/lenient_number.h"
#include "common/output.h"
#include "common/read_file.h"

namespace varnok {

namespace {

// Indexed by the 1-based position minus one, so the order must match the cases in parseParameters.
constexpr const char* kFieldNames[] = {"termination mode",     "generation limit", "crossover probability",
                                       "mutation probability", "population size",  "fitness method"};

int readInteger(const std::string& value, int position, const std::string& path) {
  const std::optional<int> number = parseLenientInt(value);
  if (!number) throw FatalError(escapedPath(path) + ": " + integerTooLargeMessage(position, value));
  return *number;
}

// The whole value reads as a number (an integer field's "2.9" included).
bool isBareNumber(const std::string& value) {
  // strtod leaves `end` at the first character it did not use: "12abc" stops at the 'a' and fails,
  // "1e3" is used up and passes.
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return end != value.c_str() && *end == '\0';
}

}  // namespace

std::string integerTooLargeMessage(int position, std::string_view value) {
  return "value " + std::to_string(position) + " (" + kFieldNames[position - 1] + ") " + quotedExcerpt(value) +
         " does not fit a 32-bit integer";
}

std::string trialFigures(const Parameters& parameters) {
  char figures[160];
  // %g keeps six significant digits, so two probabilities that differ later than that print alike.
  std::snprintf(figures, sizeof figures, "mutation probability %g, crossover probability %g, population size %d",
                parameters.mutationProbability, parameters.crossoverProbability, parameters.populationSize);
  return figures;
}

std::uint64_t parametersDigest(const Parameters& parameters) {
  // Checkpoints store this value and are refused when it differs, so changing what is fed in here
  // can shut out files saved before.
  Digest digest;
  digest.addU32(static_cast<std::uint32_t>(parameters.terminationMode));
  digest.addU32(static_cast<std::uint32_t>(parameters.maxGenerations));
  digest.addDouble(parameters.crossoverProbability);
  digest.addDouble(parameters.mutationProbability);
  digest.addU32(static_cast<std::uint32_t>(parameters.populationSize));
  digest.addU32(static_cast<std::uint32_t>(parameters.fitnessMethod));
  return digest.value();
}

std::string parameterProblem(const Parameters& parameters) {
  // The search needs at least one parent, and counts the 2P places in 32 bits.
  if (parameters.populationSize < 1)
    return "the population size (value 5) must be at least 1, not " + std::to_string(parameters.populationSize);
  // The limit 1073741823 doubles to 2147483646, which still fits a signed 32-bit integer.
  if (parameters.populationSize > kLargestPopulation)
    return "the population size (value 5) must be at most " + std::to_string(kLargestPopulation) + ", not " +
           std::to_string(parameters.populationSize);
  return "";
}

ParameterFile readParameters(const std::string& path, Output& messages) {
  return parseParameters(readWholeFile(path, "parameter file"), path, messages);
}

ParameterFile parseParameters(std::string_view text, const std::string& path, Output& messages) {
  std::istringstream content{std::string(withoutByteOrderMark(text))};

  ParameterFile file;
  Parameters& parameters = file.parameters;
  int position = 0;
  std::string value;
  while (content >> value) {
    ++position;
    // Runs before the switch and for surplus tokens too, so one token can land in both notNumbers
    // and ignored.
    if (!isBareNumber(value)) file.notNumbers.emplace_back(position, value);
    switch (position) {
      case 1:
        parameters.terminationMode = readInteger(value, position, path);
        break;
      case 2:
        parameters.maxGenerations = readInteger(value, position, path);
        break;
      case 3:
        parameters.crossoverProbability = parseLenientDouble(value);
        break;
      case 4:
        parameters.mutationProbability = parseLenientDouble(value);
        break;
      case 5:
        parameters.populationSize = readInteger(value, position, path);
        break;
      case 6:
        parameters.fitnessMethod = readInteger(value, position, path);
        break;
      default:
        messages.write("parafile read error!\n");
        file.ignored.push_back(value);
    }
  }
  // `position` now counts the tokens read, and as a 0-based index it names the first missing
  // field: after 4 tokens the message asks for value 5 (population size).
  if (position < 6) {
    throw FatalError(escapedPath(path) + ": the parameter file holds " + std::to_string(position) +
                     " values; six are needed, value " + std::to_string(position + 1) + " (" + kFieldNames[position] +
                     ") is missing");
  }
  if (const std::string problem = parameterProblem(parameters); !problem.empty())
    throw FatalError(escapedPath(path) + ": " + problem);
  return file;
}

}  // namespace varnok
