#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../common/output.h"
#include "../evolution/evaluation_job.h"
#include "../evolution/individual.h"
#include "../evolution/parameters.h"
#include "../evolution/random.h"
#include "../evolution/scaled_variation.h"
#include "../evolution/search_types.h"
#include "../evolution/variation.h"
#include "../fitness/evaluator.h"
#include "../network/network.h"

namespace varnok {

class EvaluationPool;

// The genetic search, run to its end by the constructor: parameters, 2P
// random scored individuals, then generations until the stop rule says so.
// Costs 2P evaluations (each linear in the network plus its trace) to
// start, then at most P a generation and a sort of the 2P individuals;
// memory is searchMemoryBytes(): the population, a genome for each offspring
// that is built and not yet installed, and an evaluator per worker.
// The first P places are the parents and place P + i is the offspring slot
// of parent i; sorting all 2P best first after each generation makes the
// fittest P found so far the next parents.
class GeneticSearch {
 public:
  // The random stream starts at `seed`, or at the clock's seconds when there
  // is none; `controls` say how many threads score the genomes and what is
  // told, asked and resumed on the way (see SearchControls). Whatever the
  // number of threads, every byte written and every result is the same.
  // Progress lines, messages and the decoding trace go to `out`; a
  // discarding sink skips their formatting. A search resumed from a state
  // runs no initial population and goes on from that state's generation;
  // the seed is then unused. Its output continues exactly after that
  // generation's progress line, and it ends exactly as the uninterrupted
  // search would.
  GeneticSearch(const Parameters& parameters, const Network& network, std::optional<std::uint32_t> seed,
                SearchControls controls, Output& out);
  ~GeneticSearch();
  GeneticSearch(const GeneticSearch&) = delete;
  GeneticSearch& operator=(const GeneticSearch&) = delete;

  const Parameters& parameters() const { return parameters_; }
  const std::vector<Individual>& population() const { return population_; }
  const Individual& best() const { return population_.front(); }
  int generation() const { return generation_; }
  // Milliseconds of the generation loop (with a resumed search's earlier part).
  int elapsedTime() const { return static_cast<int>(elapsedTime_); }
  long long evaluationCount() const { return evaluationCount_; }
  SearchEnding ending() const { return ending_; }

 private:
  struct OffspringPlan {
    // Its kind, its parents' genomes (as planned: no genome that was a
    // parent in a generation is written before the generation after next,
    // whatever the sorts move, so they stay valid while the offspring is
    // built), their names and the child's, and a crossover's mask stream.
    GenomeRecipe recipe;
    double parentFitness = 0.0;
    std::vector<GeneChange> changes;  // a mutation's, which its recipe names
  };
  // The recipe names `changes` by address: growing the plans must move them
  // (keeping the buffer), never copy them.
  static_assert(std::is_nothrow_move_constructible_v<OffspringPlan>);
  // One generation's offspring, in trial order, with the places they go to
  // and the jobs that build and score them. Two of these take turns, so that
  // one generation's last evaluations can run beside the next one's. Plans,
  // jobs and scratch genomes are kept from one generation of the set to the
  // next, so that planning allocates nothing once the set has grown.
  struct Generation {
    // Scratch genomes: only the offspring that are built hold memory for
    // genes, taken from the spares when planned.
    std::vector<Individual> offspring;
    std::vector<int> places;           // one per offspring planned
    std::vector<OffspringPlan> plans;  // the first places.size() are this generation's
    std::vector<EvaluationJob> jobs;   // the first jobCount are this generation's
    std::size_t jobCount = 0;
    std::vector<int> kept;         // offspring that keep their place: the scores the sort needs
    std::vector<int> startOrder;   // those first, then the ones a later trial replaces
    std::vector<int> replaced;     // scratch for startOrder
    std::vector<char> placeTaken;  // scratch: the places a later offspring takes
    std::string trailingMessages;  // written after the generation's last evaluation

    std::span<EvaluationJob> queuedJobs() { return std::span(jobs).first(jobCount); }
  };
  void run(std::optional<std::uint32_t> seed);
  bool initPopulation(std::optional<std::uint32_t> seed);
  void resume(SearchState state);
  void evolve();
  bool goesOn(bool canChange);
  bool stopAsked();
  SearchProgress progressNow() const;
  long long loopMilliseconds() const;
  void reportBoundary(const RandomStream& atBoundary, bool last);
  void planGeneration(Generation& generation);
  void installKept(Generation& generation);
  void holdGenesIfBuilt(Individual& child, bool built);
  void runTrial(Generation& generation);
  OffspringPlan& newOffspring(Generation& generation, int place, int parent, GenomeRecipe::Kind kind);
  void buildOffspring(Generation& generation, std::size_t k, std::vector<int>& unpacked);
  Individual& sizedOffspring(Generation& generation, std::size_t k) const;
  void queueEvaluation(Generation& generation);
  void announceParents();
#if !defined(NDEBUG)
  void checkNoChildIsAParent(const Generation& generation) const;
#endif

  Parameters parameters_;
  const Network& network_;
  Evaluator evaluator_;
  SearchControls controls_;  // its scorers are handed to the pool when it starts
  Output& out_;
  bool packed_ = false;  // the genomes it holds are packed in 16 bits
  std::optional<RandomStream> random_;
  std::optional<ScaledMutation> scaledMutation_;  // the scaled search's, with its scratch
  std::vector<Individual> population_;
  Generation generations_[2];
  // Genomes that neither the population nor an offspring in flight holds,
  // to be built into: what an installed offspring displaced, or what a
  // slot whose offspring is not built gave back.
  std::vector<Individual> spareGenomes_;
  // What copying and mutating wrote since the last queued evaluation.
  std::string pendingMessages_;
  Output messageSink_{pendingMessages_};

  std::uint32_t startTick_ = 0;
  std::uint32_t endTick_ = 0;
  long long earlierElapsed_ = 0;  // a resumed search's loop time before it stopped
  long long elapsedTime_ = 0;
  int generation_ = 0;
  long long evaluationCount_ = 0;
  SearchEnding ending_ = SearchEnding::kFinished;
  std::uint64_t nextGenomeId_ = 1;  // genomes are named in the order they are made
  // For scorers elsewhere: the parents last announced, and the recipes of
  // the genomes made since (a mutation's changes stay in its plan until the
  // announcement after).
  std::unordered_set<std::uint64_t> formerParents_;
  std::unordered_map<std::uint64_t, GenomeRecipe> recipeOf_;
  // Those scorers (owned by the pool), told of each new parent.
  std::vector<GenomeScorer*> genomeMakers_;
  // Last, so that it goes first: its workers stop before the genomes and
  // jobs they may be using go.
  std::unique_ptr<EvaluationPool> pool_;
};

// What one worker's evaluator writes of its tables at most, in bytes: 28
// an edge and 24 a node, 12 and 8 more with a trace. Measured over the
// genomes either search draws, every method, on networks from sparse to a
// clique, a star and edges apart (tests/search_memory_test.cpp); resident,
// 20-25 bytes an edge at 10^6 and 10^7 edges on the benchmark network
// (bench/memory_bench.cpp). Constant time.
unsigned long long evaluatorTableBytes(const Network& network, bool tracing);

// A worker's share: its evaluator's tables, and 4 MiB for the partly used
// last huge page of each large one. Constant time.
unsigned long long workerMemoryBytes(const Network& network, bool tracing);

// The scaled search's mutation scratch (ScaledMutation), one a search: 12
// bytes an edge and its walk's path. Constant time.
unsigned long long scaledMutationBytes(const Network& network);

// The most memory a search holds, in bytes, known before it starts: the
// population (2P genomes, 4 bytes a gene, or 2 `packed`), the offspring in
// flight (at most P genomes, or 2P when a trace is written, since replaced
// offspring are then built too), each worker's evaluator
// (workerMemoryBytes) and, when packed, each worker's genome unpacked (4
// bytes an edge), the scaled search's mutation scratch
// (scaledMutationBytes), with a megabyte for the rest. The network and the
// scaled search's similarity table (shared by runs of one network) are not
// counted. Constant time.
unsigned long long searchMemoryBytes(const Parameters& parameters, const Network& network, int workers, bool tracing,
                                     bool packed = false, SearchKind search = SearchKind::kClassic);

// Whether a search asked for `asked` holds its genes packed: k16 always
// (throws FatalError where the network has an edge with too many neighbour
// edges, or where scorers elsewhere make genomes, since they are sent edge
// ids); kAuto only where the network allows it, nobody elsewhere makes
// genomes, and the search as edge ids would need more than `availableBytes`
// (0: not known, which packs nothing). Linear in the edges.
bool holdsGenesPacked(GeneWidth asked, const Parameters& parameters, const Network& network, int workers, bool tracing,
                      bool scorersElsewhere, unsigned long long availableBytes,
                      SearchKind search = SearchKind::kClassic);

// Whether the search runs another generation after `generation` generations,
// given the fitness at place 0 and at place P-1 of the sorted population.
bool keepsEvolving(const Parameters& parameters, int generation, double best, double worstParent);

// Whether a trial can ever change the population: there is at least one
// trial per generation, and a draw in [0, 1] can fall into the mutation band
// or the crossover band above it.
bool trialsCanChangePopulation(const Parameters& parameters);

}  // namespace varnok
