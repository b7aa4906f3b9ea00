#include "evolution/history_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/version.h"

namespace varnok {

namespace {

constexpr const char* kHeader =
    "generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations,search_ms,workers\n";

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw FatalError("cannot write the history " + escapedPath(path) + ": " + std::strerror(error != 0 ? error : EIO));
}

std::string runLine(std::uint32_t seed, const Parameters& parameters) {
  char line[256];
  std::snprintf(line, sizeof line, "# varnok %s seed %u parameters %d %d %.15g %.15g %d %d\n", VARNOK_VERSION,
                static_cast<unsigned>(seed), parameters.terminationMode, parameters.maxGenerations,
                parameters.crossoverProbability, parameters.mutationProbability, parameters.populationSize,
                parameters.fitnessMethod);
  return line;
}

// What a resumed run keeps of an earlier history: the header and the rows
// up to its generation; anything after was written past the checkpoint and
// comes again.
std::string rowsUpTo(const std::string& path, int generation, const std::string& runLine) {
  std::ifstream in(path, std::ios::binary);
  std::string kept = runLine + kHeader;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("generation,", 0) == 0) continue;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos || in.eof()) break;  // a row cut short
    if (std::atoll(line.substr(0, comma).c_str()) > generation) break;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace

HistoryFile::HistoryFile(const std::string& path, std::optional<int> resumedFrom, std::uint32_t seed,
                         const Parameters& parameters)
    : path_(path), resumedFrom_(resumedFrom) {
  const std::string run = runLine(seed, parameters);
  const std::string kept = resumedFrom ? rowsUpTo(path, *resumedFrom, run) : run + kHeader;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) cannotWrite(path, errno);
  if (std::fputs(kept.c_str(), file_) == EOF || std::fflush(file_) != 0) failure_ = errno != 0 ? errno : EIO;
}

HistoryFile::~HistoryFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void HistoryFile::record(const SearchBoundary& boundary, int parents) {
  if (resumedFrom_ && boundary.generation <= *resumedFrom_) return;  // the earlier run's row
  if (failure_ != 0) return;
  const HistoryRow r = historyRow(boundary, parents);
  char row[256];
  std::snprintf(row, sizeof row, "%d,%.17g,%.17g,%.17g,%lld,%lld,%d\n", r.generation, r.best, r.worstParent,
                r.medianParent, r.evaluations, r.searchMs, r.workers);
  errno = 0;
  if (std::fputs(row, file_) == EOF || std::fflush(file_) != 0) failure_ = errno != 0 ? errno : EIO;
}

HistoryRow historyRow(const SearchBoundary& boundary, int parents) {
  const std::vector<Individual>& population = boundary.population;
  return {boundary.generation,
          population[0].getFitness(),
          population[static_cast<std::size_t>(parents - 1)].getFitness(),
          medianParentFitness(population, parents),
          boundary.evaluations,
          boundary.elapsedMs,
          boundary.workers};
}

}  // namespace varnok
