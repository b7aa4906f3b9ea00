#pragma once

// The plain types around a search: what it tells, what it is asked, what a
// caller gives it and why it ended, without the search and its workers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "../evolution/genome_scorer.h"
#include "../evolution/individual.h"

namespace varnok {

class EdgeSimilarity;

// How the search draws its first genomes and varies its offspring:
// `kClassic` as the tool always has, `kScaled` along similar edges, with
// moves that merge fragments (see scaled_variation.h), for networks past a
// few thousand edges. The loop, the scoring and the checkpoints are shared.
enum class SearchKind { kClassic, kScaled };

// How a search holds its genomes' genes: as edge ids (32 bits), packed in 16
// bits (see packed_genes.h), or packed only where the memory would not hold
// them as edge ids (kAuto). Every result is the same either way.
enum class GeneWidth { kAuto, k16, k32 };

// The names every front end takes for them ("classic", "scaled"; "auto",
// "16", "32"); none for any other text. Each front end words its own refusal.
inline std::optional<SearchKind> searchKindNamed(std::string_view name) {
  if (name == "classic") return SearchKind::kClassic;
  if (name == "scaled") return SearchKind::kScaled;
  return std::nullopt;
}
inline std::optional<GeneWidth> geneWidthNamed(std::string_view name) {
  if (name == "auto") return GeneWidth::kAuto;
  if (name == "16") return GeneWidth::k16;
  if (name == "32") return GeneWidth::k32;
  return std::nullopt;
}

// Where a search stands after a generation, for whoever shows progress.
struct SearchProgress {
  int generation = 0;
  double best = 0.0;  // fitness at place 0
  double gap = 0.0;   // best minus the worst parent's fitness
  long long evaluations = 0;
  int workers = 1;  // threads of this machine scoring now (the pool's choice)
};
using ProgressObserver = std::function<void(const SearchProgress&)>;
// Asked at every generation boundary where the stop rule lets the search go
// on: true ends it there, with the population as it stands.
using StopCondition = std::function<bool(const SearchProgress&)>;

// Where a search stands between two generations: all it needs to go on
// exactly as it would have (a checkpoint holds one of these).
struct SearchState {
  int generation = 0;
  long long evaluations = 0;
  long long elapsedMs = 0;             // of the generation loop so far
  std::uint32_t randomState = 0;       // the stream before the next generation's first draw
  std::vector<Individual> population;  // all 2P, sorted best first, their genes held either way
};

// The same at a boundary, the population borrowed from the search.
struct SearchBoundary {
  int generation = 0;
  long long evaluations = 0;
  long long elapsedMs = 0;
  std::uint32_t randomState = 0;
  const std::vector<Individual>& population;
  bool last = false;  // the search ends here
  int workers = 1;    // threads of this machine scoring now
};
using BoundaryObserver = std::function<void(const SearchBoundary&)>;

// What a caller may add to a search besides its parameters.
struct SearchControls {
  int workers = 1;  // threads that score (1: the calling thread)
  // After each generation's progress line, on the search's thread; what it
  // throws stops the search and leaves the constructor.
  ProgressObserver observer = {};
  StopCondition stop = {};  // see StopCondition
  // At every boundary: before the first generation (the initial population,
  // or the state a resumed search starts from), then after each
  // generation's observer call.
  BoundaryObserver boundary = {};
  // Called while the search waits for scores (at least every 100 ms or so,
  // and between evaluations on one thread); what it throws ends the search.
  std::function<void()> interruption = {};
  GenomeScorers remoteScorers = {};  // scorers elsewhere, beside the local workers
  // For tests: the threads that score each batch (see
  // EvaluationPool::forceWorkers), in place of the pool's own choice.
  std::function<int(long long batch)> forcedWorkers = {};
  std::optional<SearchState> resumeFrom = {};  // go on from here instead of drawing a population
  // Set: the scaled search, drawing along this network's similarities;
  // null: the classic one.
  std::shared_ptr<const EdgeSimilarity> similarity = {};
  // Hold the genomes in 16 bits (packed_genes.h): half the population's
  // memory, an unpacking pass before each evaluation, the same results.
  // The network must allow it, and no remote scorer may make genomes.
  bool packedGenes = false;
};

// Why the generation loop stopped.
enum class SearchEnding {
  kFinished,        // the generation limit was reached, or the population converged
  kCannotConverge,  // convergence asked for, but no trial can ever change the population
  kCounterFull,     // convergence asked for, and the generation counter reached its largest value
  kStopped,         // the caller's stop condition ended it early
};

}  // namespace varnok
