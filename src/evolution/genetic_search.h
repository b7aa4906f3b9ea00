#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/output.h"
#include "evolution/evaluation_pool.h"
#include "evolution/individual.h"
#include "evolution/parameters.h"
#include "evolution/random.h"
#include "evolution/variation.h"
#include "fitness/evaluator.h"
#include "network/network.h"

namespace varnok {

// Where a search stands after a generation, for whoever shows progress.
struct SearchProgress {
  int generation = 0;
  double best = 0.0;  // fitness at place 0
  double gap = 0.0;   // best minus the worst parent's fitness
  long long evaluations = 0;
};
using ProgressObserver = std::function<void(const SearchProgress&)>;

// Why the generation loop stopped.
enum class SearchEnding {
  kFinished,        // the generation limit was reached, or the population converged
  kCannotConverge,  // convergence asked for, but no trial can ever change the population
  kCounterFull,     // convergence asked for, and the generation counter reached its largest value
};

// The genetic search, run to its end by the constructor: parameters, 2P
// random scored individuals, then generations until the stop rule says so.
// The first P places are the parents and place P + i is the offspring slot
// of parent i; sorting all 2P best first after each generation makes the
// fittest P found so far the next parents.
class GeneticSearch {
 public:
  // The random stream starts at `seed`, or at the clock's seconds when there
  // is none. `workers` threads score the genomes (1: the calling thread);
  // whatever their number, every byte written and every result is the same.
  // `observer`, when given, is called after every generation, on this
  // thread, after the progress line; if it throws, the search stops and the
  // exception leaves the constructor. Progress lines, messages and the
  // decoding trace go to `out`; a discarding sink skips their formatting.
  // `remoteScorers` score genomes elsewhere, beside the local workers.
  GeneticSearch(const Parameters& parameters, const Network& network, std::optional<std::uint32_t> seed,
                int workers = 1, ProgressObserver observer = {}, Output& out = console(),
                GenomeScorers remoteScorers = {});

  const Parameters& parameters() const { return parameters_; }
  const std::vector<Individual>& population() const { return population_; }
  const Individual& best() const { return population_.front(); }
  int generation() const { return generation_; }
  int elapsedTime() const { return elapsedTime_; }  // milliseconds of the generation loop
  long long evaluationCount() const { return evaluationCount_; }
  SearchEnding ending() const { return ending_; }
  Evaluator& evaluator() { return evaluator_; }

 private:
  struct OffspringPlan {
    // kBuilt: built while planning (a crossed pair whose copy failed).
    enum Kind { kMutated, kCrossed, kBuilt } kind = kMutated;
    // The parents' genomes as planned. No genome that was a parent in a
    // generation is written before the generation after next, whatever the
    // sorts move, so these stay valid while the offspring is built.
    std::span<const int> parent;
    std::span<const int> otherParent;  // a crossover's
    double parentFitness = 0.0;
    bool copies = true;               // false: the parent's genome has another length
    std::vector<GeneChange> changes;  // a mutation's
    RandomStream mask{0};             // a crossover's
  };
  // One generation's offspring, in trial order, with the places they go to
  // and the jobs that build and score them. Two of these take turns, so that
  // one generation's last evaluations can run beside the next one's.
  struct Generation {
    std::vector<Individual> offspring;  // scratch genomes
    std::vector<int> places;
    std::vector<OffspringPlan> plans;
    std::vector<EvaluationJob> jobs;
    std::vector<int> kept;         // offspring that keep their place: the scores the sort needs
    std::vector<int> startOrder;   // those first, then the ones a later trial replaces
    std::string trailingMessages;  // written after the generation's last evaluation
  };

  void run(std::optional<std::uint32_t> seed);
  bool initPopulation(std::optional<std::uint32_t> seed);
  void evolve();
  bool goesOn(bool canChange);
  void planGeneration(Generation& generation);
  void installKept(Generation& generation);
  void runTrial(Generation& generation);
  void newOffspring(Generation& generation, int place, int parent, OffspringPlan::Kind kind);
  void buildOffspring(Generation& generation, std::size_t k);
  void buildPairNow(Generation& generation, std::size_t first);
  Individual& sizedOffspring(Generation& generation, std::size_t k) const;
  void copyParent(const OffspringPlan& plan, Individual& child) const;
  void queueEvaluation(Generation& generation);

  Parameters parameters_;
  const Network& network_;
  Evaluator evaluator_;
  int workers_ = 1;
  ProgressObserver observer_;
  Output& out_;
  GenomeScorers remoteScorers_;  // handed to the pool when it starts
  std::optional<RandomStream> random_;
  std::vector<Individual> population_;
  Generation generations_[2];
  // What copying and mutating wrote since the last queued evaluation.
  std::string pendingMessages_;
  Output messageSink_{pendingMessages_};

  std::uint32_t startTick_ = 0;
  std::uint32_t endTick_ = 0;
  int elapsedTime_ = 0;
  int generation_ = 0;
  long long evaluationCount_ = 0;
  SearchEnding ending_ = SearchEnding::kFinished;
  // Last, so that it goes first: its workers stop before the genomes and
  // jobs they may be using go.
  std::unique_ptr<EvaluationPool> pool_;
};

// Whether the search runs another generation after `generation` generations,
// given the fitness at place 0 and at place P-1 of the sorted population.
bool keepsEvolving(const Parameters& parameters, int generation, double best, double worstParent);

// Whether a trial can ever change the population: there is at least one
// trial per generation, and a draw in [0, 1] can fall into the mutation band
// or the crossover band above it.
bool trialsCanChangePopulation(const Parameters& parameters);

}  // namespace varnok
