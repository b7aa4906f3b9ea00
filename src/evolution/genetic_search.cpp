#include "evolution/genetic_search.h"

#include <chrono>
#include <limits>

#include "common/fatal_error.h"
#include "common/gbk_texts.h"
#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "evolution/variation.h"

namespace varnok {

namespace {

constexpr double kConvergence = 0.001;

// A millisecond tick count read as 32 bits; differences wrap correctly.
std::uint32_t tickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

bool keepsEvolving(const Parameters& parameters, int generation, double best, double worstParent) {
  if (parameters.terminationMode != 0) return best - worstParent > kConvergence;
  return generation < parameters.maxGenerations;
}

bool trialsCanChangePopulation(const Parameters& parameters) {
  // The smallest draw is 0, so a band can be hit exactly when its upper end
  // lies above 0 (a NaN end never does).
  const double mutationBand = parameters.mutationProbability;
  const double crossoverBandEnd = mutationBand + parameters.crossoverProbability;
  return parameters.populationSize >= 2 && (0.0 < mutationBand || 0.0 < crossoverBandEnd);
}

GeneticSearch::GeneticSearch(const Parameters& parameters, const Network& network, std::optional<std::uint32_t> seed,
                             int workers)
    : parameters_(parameters), network_(network), evaluator_(network), workers_(workers) {
  run(seed);
}

void GeneticSearch::run(std::optional<std::uint32_t> seed) {
  if (parameters_.populationSize < 1 || parameters_.populationSize > kLargestPopulation) {
    throw FatalError("the population size must be 1 to " + std::to_string(kLargestPopulation) + ", not " +
                     std::to_string(parameters_.populationSize));
  }
  if (!initPopulation(seed)) throw FatalError(FatalError::kReportedOnStandardOutput);
  evolve();
}

void GeneticSearch::evaluate(Individual& individual) {
  const std::optional<double> score = evaluator_.score(individual.genes(), parameters_.fitnessMethod, console());
  if (score) individual.setFitness(*score);
  ++evaluationCount_;
}

bool GeneticSearch::initPopulation(std::optional<std::uint32_t> seed) {
  const int size = 2 * parameters_.populationSize;
  if (seed)
    seedRandomWith(*seed);
  else
    seedRandom();
  population_.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    Individual individual;
    for (int e = 0; e < network_.edgeCount(); ++e) individual.appendGene(drawGene(network_, e));
    if (individual.geneCount() != network_.edgeCount()) {
      console().write(gbk::kPopulationInitFailed);
      return false;
    }
    evaluate(individual);
    population_.push_back(std::move(individual));
  }
  return true;
}

void GeneticSearch::evolve() {
  const int parents = parameters_.populationSize;
  const bool canChange = trialsCanChangePopulation(parameters_);
  startTick_ = tickCount();
  sortBestFirst(population_);
  generation_ = 0;
  while (true) {
    for (int trial = 0; trial < parents / 2; ++trial) runTrial();
    sortBestFirst(population_);
    ++generation_;
    console().write("this is ");
    console().writeInt(generation_);
    console().write(" generation\n");
    console().flush();  // the user watches the generations go by
    if (!keepsEvolving(parameters_, generation_, population_[0].getFitness(), population_[parents - 1].getFitness())) {
      break;
    }
    // In mode 0 the limit bounds the loop; convergence mode has no bound of
    // its own, so it stops where it can never converge or count further.
    if (parameters_.terminationMode == 0) continue;
    if (!canChange) {
      ending_ = SearchEnding::kCannotConverge;
      break;
    }
    if (generation_ == std::numeric_limits<int>::max()) {
      ending_ = SearchEnding::kCounterFull;
      break;
    }
  }
  endTick_ = tickCount();
  elapsedTime_ = static_cast<int>(endTick_ - startTick_);
}

// One trial: a mutation when the draw falls below the mutation probability,
// a crossover when it falls in the band of the crossover probability above
// it, nothing otherwise. Offspring go to the parent's place plus P.
void GeneticSearch::runTrial() {
  const int parents = parameters_.populationSize;
  const double draw = randomUnit();
  const double mutationBand = parameters_.mutationProbability;
  if (draw < mutationBand) {
    const int e = randomInt(0, parents - 1);
    Individual& child = population_[parents + e];
    copyIndividual(population_[e], child);
    mutate(child, network_);
    evaluate(child);
  } else if (draw < mutationBand + parameters_.crossoverProbability) {
    int f = 0;
    int e = 0;
    do {
      f = randomInt(0, parents - 1);
      e = randomInt(0, parents - 1);
    } while (f == e);
    Individual& first = population_[parents + f];
    Individual& second = population_[parents + e];
    copyIndividual(population_[f], first);
    copyIndividual(population_[e], second);
    crossover(first, second);
    evaluate(first);
    evaluate(second);
  }
}

}  // namespace varnok
