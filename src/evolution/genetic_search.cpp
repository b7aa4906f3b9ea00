#include "evolution/genetic_search.h"

#include <algorithm>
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
                             int workers, ProgressObserver observer, Output& out, GenomeScorers remoteScorers)
    : parameters_(parameters),
      network_(network),
      evaluator_(network),
      workers_(workers),
      observer_(std::move(observer)),
      out_(out),
      remoteScorers_(std::move(remoteScorers)) {
  run(seed);
}

void GeneticSearch::run(std::optional<std::uint32_t> seed) {
  if (const std::string problem = parameterProblem(parameters_); !problem.empty()) throw FatalError(problem);
  const int workers = std::max(1, std::min(workers_, 2 * parameters_.populationSize));
  pool_ = std::make_unique<EvaluationPool>(evaluator_, parameters_.fitnessMethod, workers, std::move(remoteScorers_));
  offspring_.reserve(static_cast<std::size_t>(parameters_.populationSize));
  if (!initPopulation(seed)) throw FatalError(FatalError::kReportedOnStandardOutput);
  evolve();
}

bool GeneticSearch::initPopulation(std::optional<std::uint32_t> seed) {
  const int size = 2 * parameters_.populationSize;
  const int edgeCount = network_.edgeCount();
  const RandomStream random = seed ? RandomStream(*seed) : RandomStream::fromClock();
  // A genome takes one draw per edge that has a neighbour edge, so each
  // genome's part of the stream is known in advance, and the workers draw
  // the genomes as well as scoring them.
  std::uint64_t drawsPerGenome = 0;
  for (int e = 0; e < edgeCount; ++e) drawsPerGenome += network_.adjacentCount(e) > 0;
  population_.resize(static_cast<std::size_t>(size));
  std::vector<EvaluationJob> jobs(population_.size());
  for (int i = 0; i < size; ++i) {
    // Reserved here, untouched, so that workers do not grow their own heaps
    // for it; cleared and drawn by the worker that scores it, side by side
    // with the others.
    population_[i].reserveGenes(edgeCount);
    jobs[i].prepare = [this, &individual = population_[i], &job = jobs[i],
                       stream = random.after(drawsPerGenome * i)]() mutable {
      individual.resizeGenes(network_.edgeCount());
      for (int e = 0; e < network_.edgeCount(); ++e) individual.setGene(e, drawGene(network_, e, stream));
      job.genes = individual.genes();
    };
  }
  scoreInOrder(jobs);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].score) population_[i].setFitness(*jobs[i].score);
  }
  random_ = random.after(drawsPerGenome * static_cast<std::uint64_t>(size));
  // Kept for the day a genome could come out short: it never does here.
  if (population_.back().geneCount() != edgeCount) {
    out_.write(gbk::kPopulationInitFailed);
    return false;
  }
  return true;
}

void GeneticSearch::scoreInOrder(std::span<EvaluationJob> jobs) {
  pool_->run(jobs, out_);
  evaluationCount_ += static_cast<long long>(jobs.size());
}

void GeneticSearch::evolve() {
  const int parents = parameters_.populationSize;
  const bool canChange = trialsCanChangePopulation(parameters_);
  startTick_ = tickCount();
  sortBestFirst(population_);
  generation_ = 0;
  while (true) {
    runGeneration();
    sortBestFirst(population_);
    ++generation_;
    out_.write("this is ");
    out_.writeInt(generation_);
    out_.write(" generation\n");
    out_.flush();  // the user watches the generations go by
    if (observer_) {
      observer_({generation_, population_[0].getFitness(),
                 population_[0].getFitness() - population_[parents - 1].getFitness(), evaluationCount_});
    }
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

// A generation in two steps. The trials draw everything first, in stream
// order, and only plan each offspring: which parent (or pair) it copies and
// what changes. The workers then build each offspring in a scratch genome
// of its own and score it. A later trial may reuse an offspring place that
// an earlier one filled; the earlier genome is still scored and printed, and
// the places take their offspring in trial order, so the last one stays.
void GeneticSearch::runGeneration() {
  offspringPlaces_.clear();
  plans_.clear();
  jobs_.clear();
  pendingMessages_.clear();
  for (int trial = 0; trial < parameters_.populationSize / 2; ++trial) runTrial();
  for (std::size_t k = 0; k < offspringPlaces_.size(); ++k) jobs_[k].prepare = [this, k] { buildOffspring(k); };
  scoreInOrder(jobs_);
  messageSink_.flush();
  out_.write(pendingMessages_);
  for (std::size_t k = 0; k < offspringPlaces_.size(); ++k) {
    Individual& child = offspring_[k];
    if (jobs_[k].score) child.setFitness(*jobs_[k].score);
    std::swap(population_[offspringPlaces_[k]], child);
  }
}

// Offspring k, with one gene per edge: it takes that length the first time
// it is built (its memory was reserved when it was planned).
Individual& GeneticSearch::sizedOffspring(std::size_t k) {
  Individual& child = offspring_[k];
  if (child.geneCount() != network_.edgeCount()) child.resizeGenes(network_.edgeCount());
  return child;
}

// The child takes the parent's genes and fitness, when they copy.
void GeneticSearch::copyParent(const OffspringPlan& plan, Individual& child) const {
  if (!plan.copies) return;
  child.copyGenesFrom(population_[plan.parent]);
  child.setFitness(population_[plan.parent].getFitness());
}

// Runs on a worker, just before the offspring is scored. Parents are never
// changed during a generation, so any number of workers may read them, and
// each child of a crossed pair is built by its own job. Offspring genomes
// get their length here, in the first generation.
void GeneticSearch::buildOffspring(std::size_t k) {
  const OffspringPlan& plan = plans_[k];
  Individual& child = sizedOffspring(k);
  const Individual& parent = population_[plan.parent];
  switch (plan.kind) {
    case OffspringPlan::kMutated:
      copyParent(plan, child);
      applyMutation(child, plan.changes);
      break;
    case OffspringPlan::kCrossed: {
      child.setFitness(parent.getFitness());
      RandomStream mask = plan.mask;
      crossInto(parent, population_[plan.otherParent], child, mask);
      break;
    }
    case OffspringPlan::kBuilt:
      break;
  }
  jobs_[k].genes = child.genes();
}

// A crossed pair of which a parent's genome could not be copied: a child
// then keeps the genome it had and the pair exchanges genes as one, built
// here since neither job could build its child alone.
void GeneticSearch::buildPairNow(std::size_t first) {
  for (const std::size_t k : {first, first + 1}) {
    copyParent(plans_[k], sizedOffspring(k));
    plans_[k].kind = OffspringPlan::kBuilt;
  }
  RandomStream mask = plans_[first].mask;
  crossover(offspring_[first], offspring_[first + 1], mask);
}

void GeneticSearch::newOffspring(int place, int parent, OffspringPlan::Kind kind) {
  const std::size_t k = offspringPlaces_.size();
  if (k == offspring_.size()) {
    offspring_.emplace_back();  // sized where it is built
    offspring_.back().reserveGenes(network_.edgeCount());
  }
  offspringPlaces_.push_back(place);
  plans_.emplace_back();
  plans_.back().kind = kind;
  plans_.back().parent = parent;
  // A genome of another length is refused, as a copy of it would be (every
  // offspring genome is as long as the network has edges).
  plans_.back().copies = population_[parent].geneCount() == network_.edgeCount();
  if (!plans_.back().copies) messageSink_.write(gbk::kGeneCopyFailed);
}

// Closes the next job: what was written since the last one goes with it.
void GeneticSearch::queueEvaluation() {
  messageSink_.flush();
  jobs_.emplace_back();
  jobs_.back().messages.swap(pendingMessages_);
  pendingMessages_.clear();
}

// One trial: a mutation when the draw falls below the mutation probability,
// a crossover when it falls in the band of the crossover probability above
// it, nothing otherwise. Offspring go to the parent's place plus P.
void GeneticSearch::runTrial() {
  const int parents = parameters_.populationSize;
  RandomStream& random = *random_;
  const double draw = random.unit();
  const double mutationBand = parameters_.mutationProbability;
  if (draw < mutationBand) {
    const int e = random.intIn(0, parents - 1);
    newOffspring(parents + e, e, OffspringPlan::kMutated);
    drawMutation(network_.edgeCount(), network_, random, messageSink_, plans_.back().changes);
    queueEvaluation();
  } else if (draw < mutationBand + parameters_.crossoverProbability) {
    int f = 0;
    int e = 0;
    do {
      f = random.intIn(0, parents - 1);
      e = random.intIn(0, parents - 1);
    } while (f == e);
    newOffspring(parents + f, f, OffspringPlan::kCrossed);
    newOffspring(parents + e, e, OffspringPlan::kCrossed);
    // The mask takes one draw per gene; each child's job draws it from a
    // copy of the stream, and the stream here moves past it.
    const std::size_t first = plans_.size() - 2;
    plans_[first].otherParent = e;
    plans_[first + 1].otherParent = f;
    plans_[first].mask = plans_[first + 1].mask = random;
    random = random.after(static_cast<std::uint64_t>(network_.edgeCount()));
    if (!plans_[first].copies || !plans_[first + 1].copies) buildPairNow(first);
    queueEvaluation();
    queueEvaluation();
  }
}

}  // namespace varnok
