#include "evolution/genetic_search.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "common/fatal_error.h"
#include "common/gbk_texts.h"
#include "common/output.h"
#include "evolution/edge_similarity.h"
#include "evolution/evaluation_pool.h"
#include "evolution/gene_draw.h"
#include "evolution/packed_genes.h"
#include "evolution/random.h"
#include "evolution/scaled_variation.h"
#include "evolution/variation.h"
#include "fitness/balance.h"

// How generations overlap, and why it is safe.
//
// 1. A generation is planned on this thread, in trial order: every draw of
//    the stream happens here, and each offspring gets a plan (its parents'
//    genomes as spans, its mutation or its crossover's stream). Workers
//    build each offspring from its plan into a scratch genome of the
//    generation's own set, and score it.
// 2. The sort after generation g needs only the offspring that keep their
//    place (the last one of each place). Once those are scored they are
//    swapped into the population, the population is sorted, and g + 1 is
//    planned and queued while g's replaced offspring are still built and
//    scored; their traces and g's progress line still come first (the
//    pool's ordering contract).
// 3. Two scratch sets take turns: g + 1 plans into the set g did not use,
//    and g + 2 is planned only after g is finished.
// 4. Only offspring that are built hold genomes, taken when planned from the
//    spares, which no one reads: genomes that an install displaced from the
//    offspring half (which held no parent of the plans still running: g's
//    install comes after g - 1 is finished, and g's parents are the other
//    half), or that a slot whose offspring is not built gave back. A parent
//    of a plan that may still run stays in the population until that plan
//    is done, so no worker ever reads a parent that is being written, and
//    the scratch memory is the offspring in flight, not two generations'
//    worth. Debug builds check, when a generation is planned, that no
//    scratch genome it may build into is a parent of a plan that may still
//    run.
// 5. On one thread nothing runs beside the planning, so the search finishes
//    each generation before planning the next and uses one scratch set for
//    all (less memory); the result is the same either way.
// 6. At each boundary the population is sorted and the stream stands before
//    the next generation's first draw; that state, given to the boundary
//    observer, is all a resumed search needs. Nothing else carries over.
// 7. Scorers elsewhere (other MPI ranks) build a job's genome from its
//    recipe and their own copies of the parents. After each sort the search
//    announces the parents that the next plans may name, each new one with
//    its recipe; the replaced offspring of the generation just sorted still
//    name parents of the announcement before, so a scorer keeps both.
namespace varnok {

namespace {

constexpr double kConvergence = 0.001;

// A millisecond tick count read as 32 bits; differences wrap correctly.
std::uint32_t tickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Throws where a search may not hold its genes packed: an edge with too
// many neighbour edges, or scorers elsewhere that make genomes (they are
// sent their parents' genes as edge ids, which such a search does not hold).
void refuseUnpackable(const Network& network, bool scorersElsewhere) {
  if (const std::string problem = packingProblem(network); !problem.empty()) {
    throw FatalError("--genes 16: " + problem);
  }
  if (scorersElsewhere) throw FatalError("--genes 16: scorers on other ranks take genes as edge ids");
}

}  // namespace

bool keepsEvolving(const Parameters& parameters, int generation, double best, double worstParent) {
  if (parameters.terminationMode != 0) return best - worstParent > kConvergence;
  return generation < parameters.maxGenerations;
}

unsigned long long evaluatorTableBytes(const Network& network, bool tracing) {
  const auto edges = static_cast<unsigned long long>(network.edgeCount());
  const auto nodes = static_cast<unsigned long long>(network.nodeCount());
  return (tracing ? 44ULL : 32ULL) * edges + (tracing ? 48ULL : 40ULL) * nodes + NodeBalance::kQuotientTableBytes;
}

unsigned long long workerMemoryBytes(const Network& network, bool tracing) {
  return evaluatorTableBytes(network, tracing) + (4ULL << 20);
}

unsigned long long scaledMutationBytes(const Network& network) {
  return 12ULL * static_cast<unsigned long long>(network.edgeCount()) + 4096;
}

unsigned long long searchMemoryBytes(const Parameters& parameters, const Network& network, int workers, bool tracing,
                                     bool packed, SearchKind search) {
  const auto edges = static_cast<unsigned long long>(network.edgeCount());
  const unsigned long long genome = (packed ? 2ULL : 4ULL) * edges;
  const unsigned long long parents = static_cast<unsigned long long>(std::max(parameters.populationSize, 0));
  const unsigned long long perWorker = workerMemoryBytes(network, tracing) + (packed ? 4ULL * edges : 0ULL);
  const unsigned long long mutation = search == SearchKind::kScaled ? scaledMutationBytes(network) : 0ULL;
  return genome * parents * (tracing ? 4 : 3) + perWorker * static_cast<unsigned long long>(std::max(workers, 1)) +
         mutation + (1ULL << 20);
}

bool holdsGenesPacked(GeneWidth asked, const Parameters& parameters, const Network& network, int workers, bool tracing,
                      bool scorersElsewhere, unsigned long long availableBytes, SearchKind search) {
  switch (asked) {
    case GeneWidth::k32:
      return false;
    case GeneWidth::k16:
      refuseUnpackable(network, scorersElsewhere);
      return true;
    case GeneWidth::kAuto:
      break;
  }
  return !scorersElsewhere && availableBytes != 0 &&
         searchMemoryBytes(parameters, network, workers, tracing, false, search) > availableBytes &&
         packingProblem(network).empty();
}

bool trialsCanChangePopulation(const Parameters& parameters) {
  // The smallest draw is 0, so a band can be hit exactly when its upper end
  // lies above 0 (a NaN end never does).
  const double mutationBand = parameters.mutationProbability;
  const double crossoverBandEnd = mutationBand + parameters.crossoverProbability;
  return parameters.populationSize >= 2 && (0.0 < mutationBand || 0.0 < crossoverBandEnd);
}

GeneticSearch::GeneticSearch(const Parameters& parameters, const Network& network, std::optional<std::uint32_t> seed,
                             SearchControls controls, Output& out)
    : parameters_(parameters), network_(network), evaluator_(network), controls_(std::move(controls)), out_(out) {
  run(seed);
}

// The pool goes first (declared last): its workers stop before the genomes
// and jobs they may be using go.
GeneticSearch::~GeneticSearch() = default;

void GeneticSearch::run(std::optional<std::uint32_t> seed) {
  if (const std::string problem = parameterProblem(parameters_); !problem.empty()) throw FatalError(problem);
  const int workers = std::max(1, std::min(controls_.workers, 2 * parameters_.populationSize));
  for (const auto& scorer : controls_.remoteScorers) {
    if (scorer->makesGenomes()) genomeMakers_.push_back(scorer.get());
  }
  packed_ = controls_.packedGenes;
  if (packed_) refuseUnpackable(network_, !genomeMakers_.empty());
  pool_ = std::make_unique<EvaluationPool>(evaluator_, parameters_.fitnessMethod, workers,
                                           std::move(controls_.remoteScorers), controls_.interruption);
  if (controls_.forcedWorkers) pool_->forceWorkers(controls_.forcedWorkers);
  // Room for each generation's offspring; the second set takes genomes only
  // when generations overlap.
  for (Generation& generation : generations_) {
    generation.offspring.reserve(static_cast<std::size_t>(parameters_.populationSize));
  }
  spareGenomes_.reserve(static_cast<std::size_t>(parameters_.populationSize));
  if (controls_.similarity) scaledMutation_.emplace(*controls_.similarity);
  if (controls_.resumeFrom) {
    resume(std::move(*controls_.resumeFrom));
    controls_.resumeFrom.reset();
  } else if (!initPopulation(seed)) {
    throw FatalError(FatalError::kReportedOnStandardOutput, "population initialisation failed");
  }
  evolve();
}

// A saved state must fit these parameters and this network: the caller
// checks that it was saved by the same run, this only that it is whole.
void GeneticSearch::resume(SearchState state) {
  const std::size_t size = 2 * static_cast<std::size_t>(parameters_.populationSize);
  bool fits = state.population.size() == size && state.generation >= 0;
  for (const Individual& individual : state.population) fits = fits && individual.geneCount() == network_.edgeCount();
  if (!fits) throw FatalError("the saved search does not fit this network and these parameters");
  population_ = std::move(state.population);
  for (Individual& individual : population_) {
    holdGenesAs(packed_, individual, network_);
    individual.setId(nextGenomeId_++);
  }
  random_ = RandomStream(state.randomState);
  generation_ = state.generation;
  evaluationCount_ = state.evaluations;
  earlierElapsed_ = state.elapsedMs;
}

bool GeneticSearch::initPopulation(std::optional<std::uint32_t> seed) {
  const int size = 2 * parameters_.populationSize;
  const int edgeCount = network_.edgeCount();
  const RandomStream random = seed ? RandomStream(*seed) : RandomStream::fromClock();
  // A genome takes one draw per edge that has a neighbour edge (the scaled
  // search: a part of known length), so each genome's part of the stream is
  // known in advance, and the workers draw the genomes as well as scoring
  // them.
  const EdgeSimilarity* similarity = controls_.similarity.get();
  std::uint64_t drawsPerGenome = 0;
  if (similarity != nullptr) {
    drawsPerGenome = scaledDrawsPerGenome(network_);
  } else {
    for (int e = 0; e < edgeCount; ++e) drawsPerGenome += network_.adjacentCount(e) > 0;
  }
  population_.resize(static_cast<std::size_t>(size));
  std::vector<GenomeRecipe> recipes(population_.size());
  std::vector<EvaluationJob> jobs(population_.size());
  for (int i = 0; i < size; ++i) {
    // Reserved here, untouched, so that workers do not grow their own heaps
    // for it; cleared and drawn by the worker that scores it, side by side
    // with the others.
    Individual& individual = population_[i];
    if (packed_) {
      individual.reservePackedGenes(edgeCount);
    } else {
      individual.reserveGenes(edgeCount);
    }
    individual.setId(nextGenomeId_++);
    GenomeRecipe& recipe = recipes[i];
    recipe.kind = GenomeRecipe::Kind::kDrawn;
    recipe.id = individual.id();
    recipe.streamState = random.after(drawsPerGenome * static_cast<std::uint64_t>(i)).state();
    GenomeToScore& genome = jobs[i].genome;
    // A scaled first genome has no recipe that scorers elsewhere know: they
    // are sent its genes, and later told of it as a parent with them.
    genome.recipe = similarity != nullptr ? nullptr : &recipe;
    genome.madeInto = &individual;
    genome.geneCount = edgeCount;
    genome.make = [this, &individual, &genome, &recipe, similarity](std::vector<int>& unpacked) {
      const std::size_t edges = static_cast<std::size_t>(network_.edgeCount());
      RandomStream stream(recipe.streamState);
      if (!packed_) {
        individual.resizeGenes(network_.edgeCount());
        if (similarity != nullptr) {
          drawScaledGenome(*similarity, stream, individual.genesToWrite());
        } else {
          drawGenome(network_, stream, individual.genesToWrite());
        }
        genome.genes = individual.genes();
        return;
      }
      // Packed, it is scored from the worker's buffer as edge ids.
      individual.resizePackedGenes(network_.edgeCount());
      unpacked.resize(edges);
      if (similarity != nullptr) {
        drawScaledGenome(*similarity, stream, unpacked);
        packGenes(network_, unpacked, individual.packedGenesToWrite());
      } else {
        drawPackedGenome(network_, stream, individual.packedGenesToWrite());
        unpackGenes(network_, individual.packedGenes(), unpacked);
      }
      genome.genes = unpacked;
    };
  }
  pool_->run(jobs, out_);
  if (!genomeMakers_.empty() && similarity == nullptr) {
    for (const GenomeRecipe& recipe : recipes) recipeOf_[recipe.id] = recipe;
  }
  evaluationCount_ += static_cast<long long>(jobs.size());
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

// Each generation's offspring are scored beside the previous generation's
// last ones: the sort needs only the scores of the offspring that keep their
// place, so the next generation is planned and queued as soon as those are
// in, and the other offspring, which later trials replace, are scored and
// written while it runs. What is written keeps its order: every job of a
// generation, then its progress line, then the next generation's.
//
// At each boundary the population is sorted and the stream stands before
// the next generation's first draw: that state, reported to the boundary
// observer, is all a resumed search needs to go on identically.
void GeneticSearch::evolve() {
  const bool canChange = trialsCanChangePopulation(parameters_);
  startTick_ = tickCount();
  sortBestFirst(population_);
  // A fresh search runs at least one generation; a resumed one goes on only
  // where the search it continues would have.
  bool another = (generation_ == 0 || goesOn(canChange)) && !stopAsked();
  Generation* current = &generations_[0];
  // The boundary before the first generation of this run: the initial
  // population's, or the one a resumed search starts from.
  reportBoundary(*random_, !another);
  announceParents();
  if (another) planGeneration(*current);
  while (another) {
    if (!pool_->awaitScores(current->kept)) pool_->finishOldest();  // throws the evaluation's failure
    installKept(*current);
    sortBestFirst(population_);
    announceParents();
    ++generation_;
    evaluationCount_ += static_cast<long long>(current->jobCount);
    another = goesOn(canChange) && !stopAsked();
    // Alone, nothing runs beside the planning: the generation is finished
    // first and its tables serve the next one too.
    const bool overlaps = !pool_->scoresHereOnly();
    if (!overlaps) pool_->finishOldest();
    Generation* next = overlaps ? &generations_[current == &generations_[0] ? 1 : 0] : current;
    const std::string trailing = std::move(current->trailingMessages);
    const RandomStream atBoundary = *random_;
    if (another) planGeneration(*next);
    if (overlaps) pool_->finishOldest();
    out_.write(trailing);
    out_.write("this is ");
    out_.writeInt(generation_);
    out_.write(" generation\n");
    out_.flush();  // the user watches the generations go by
    if (controls_.observer) controls_.observer(progressNow());
    reportBoundary(atBoundary, !another);
    current = next;
  }
  endTick_ = tickCount();
  elapsedTime_ = earlierElapsed_ + static_cast<long long>(static_cast<std::uint32_t>(endTick_ - startTick_));
}

SearchProgress GeneticSearch::progressNow() const {
  const int parents = parameters_.populationSize;
  return {generation_, population_[0].getFitness(),
          population_[0].getFitness() - population_[static_cast<std::size_t>(parents - 1)].getFitness(),
          evaluationCount_, pool_->workersInUse()};
}

long long GeneticSearch::loopMilliseconds() const {
  return earlierElapsed_ + static_cast<long long>(static_cast<std::uint32_t>(tickCount() - startTick_));
}

// The caller's condition, asked only where the stop rule would go on.
bool GeneticSearch::stopAsked() {
  if (!controls_.stop || !controls_.stop(progressNow())) return false;
  ending_ = SearchEnding::kStopped;
  return true;
}

void GeneticSearch::reportBoundary(const RandomStream& atBoundary, bool last) {
  if (!controls_.boundary) return;
  controls_.boundary(SearchBoundary{generation_, evaluationCount_, loopMilliseconds(), atBoundary.state(), population_,
                                    last, pool_->workersInUse()});
}

// The stop rule, read after a generation's sort; records why it stops.
bool GeneticSearch::goesOn(bool canChange) {
  const int parents = parameters_.populationSize;
  if (!keepsEvolving(parameters_, generation_, population_[0].getFitness(), population_[parents - 1].getFitness())) {
    return false;
  }
  // In mode 0 the limit bounds the loop; convergence mode has no bound of
  // its own, so it stops where it can never converge or count further.
  if (parameters_.terminationMode == 0) return true;
  if (!canChange) {
    ending_ = SearchEnding::kCannotConverge;
    return false;
  }
  if (generation_ == std::numeric_limits<int>::max()) {
    ending_ = SearchEnding::kCounterFull;
    return false;
  }
  return true;
}

// The trials draw everything first, in stream order, and only plan each
// offspring: which parent (or pair) it copies and what changes. The workers
// then build each offspring in a scratch genome of its own and score it. A
// later trial may reuse an offspring place that an earlier one filled; the
// earlier genome is still scored and printed, but only the last one of a
// place goes into the population.
void GeneticSearch::planGeneration(Generation& generation) {
#if !defined(NDEBUG)
  // Rule 3: a set is planned anew only once its generation is finished.
  if (pool_->holds(generation.jobs)) throw std::logic_error("a generation still running would be planned over");
#endif
  generation.places.clear();
  generation.jobCount = 0;
  pendingMessages_.clear();
  for (int trial = 0; trial < parameters_.populationSize / 2; ++trial) runTrial(generation);
  messageSink_.flush();
  generation.trailingMessages.swap(pendingMessages_);
  pendingMessages_.clear();
  // The last offspring of a place keeps it: found from the end, in one pass.
  const int parents = parameters_.populationSize;
  const std::size_t count = generation.places.size();
  generation.placeTaken.assign(static_cast<std::size_t>(parents), 0);
  generation.kept.clear();
  generation.replaced.clear();
  for (std::size_t k = count; k-- > 0;) {
    char& taken = generation.placeTaken[static_cast<std::size_t>(generation.places[k] - parents)];
    GenomeToScore& genome = generation.jobs[k].genome;
    genome.recipe = &generation.plans[k].recipe;
    genome.madeInto = taken ? nullptr : &generation.offspring[k];
    genome.geneCount = network_.edgeCount();
    // A replaced offspring's genome and score reach nothing: only its trace
    // does, so it is not even built when the trace goes nowhere (the pool
    // then counts it done at once).
    generation.jobs[k].unread = taken != 0;
    holdGenesIfBuilt(generation.offspring[k], !taken || !out_.discards());
    (taken ? generation.replaced : generation.kept).push_back(static_cast<int>(k));
    taken = 1;
  }
  std::reverse(generation.kept.begin(), generation.kept.end());
  std::reverse(generation.replaced.begin(), generation.replaced.end());
  generation.startOrder = generation.kept;
  generation.startOrder.insert(generation.startOrder.end(), generation.replaced.begin(), generation.replaced.end());
#if !defined(NDEBUG)
  checkNoChildIsAParent(generation);
#endif
  pool_->submit(generation.queuedJobs(), generation.startOrder, out_);
}

#if !defined(NDEBUG)
// Rule 4 above: no genome this generation builds into is read as a parent
// by its own plans or by the other set's, which may still be running.
void GeneticSearch::checkNoChildIsAParent(const Generation& generation) const {
  std::unordered_set<const void*> parents;
  for (const Generation& set : generations_) {
    if (&set != &generation && !pool_->holds(set.jobs)) continue;  // finished: its plans run no more
    for (std::size_t k = 0; k < set.places.size(); ++k) {
      const GenomeRecipe& recipe = set.plans[k].recipe;
      parents.insert(recipe.parent.memory());
      if (recipe.kind == GenomeRecipe::Kind::kCrossed) parents.insert(recipe.otherParent.memory());
    }
  }
  for (std::size_t k = 0; k < generation.places.size(); ++k) {
    const void* child = generation.offspring[k].geneMemory();
    if (child != nullptr && parents.count(child) != 0)
      throw std::logic_error("a scratch genome that a plan reads as a parent would be built into");
  }
}
#endif

// The parents of the next plans, for scorers elsewhere that keep copies of
// them: with each new one, its recipe when there is one.
void GeneticSearch::announceParents() {
  if (genomeMakers_.empty()) return;
  std::vector<std::uint64_t> ids;
  std::vector<NewParent> newParents;
  for (int i = 0; i < parameters_.populationSize; ++i) {
    const Individual& parent = population_[static_cast<std::size_t>(i)];
    ids.push_back(parent.id());
    if (formerParents_.count(parent.id()) != 0) continue;
    const auto recipe = recipeOf_.find(parent.id());
    newParents.push_back({{parent.id(), parent.genes(), {}}, recipe == recipeOf_.end() ? nullptr : &recipe->second});
  }
  for (GenomeScorer* maker : genomeMakers_) maker->parentsAre(ids, newParents);
  formerParents_ = std::unordered_set<std::uint64_t>(ids.begin(), ids.end());
  recipeOf_.clear();
}

// The offspring that keep their place take it, with their scores (or, with
// none, the fitness of the parent they were built from).
void GeneticSearch::installKept(Generation& generation) {
  for (const int k : generation.kept) {
    Individual& child = generation.offspring[static_cast<std::size_t>(k)];
    const EvaluationJob& job = generation.jobs[static_cast<std::size_t>(k)];
    const OffspringPlan& plan = generation.plans[static_cast<std::size_t>(k)];
    child.setFitness(job.score ? *job.score : plan.parentFitness);
    if (!genomeMakers_.empty()) recipeOf_[child.id()] = plan.recipe;
    std::swap(population_[static_cast<std::size_t>(generation.places[static_cast<std::size_t>(k)])], child);
    spareGenomes_.emplace_back().swapGenes(child);
  }
}

// An offspring that is built takes a spare genome (or new memory, reserved
// untouched) unless it holds one; one that is not built gives its back.
void GeneticSearch::holdGenesIfBuilt(Individual& child, bool built) {
  if (built == child.holdsGenes()) return;
  if (!built) {
    spareGenomes_.emplace_back().swapGenes(child);
  } else if (!spareGenomes_.empty()) {
    child.swapGenes(spareGenomes_.back());
    spareGenomes_.pop_back();
  } else if (packed_) {
    child.reservePackedGenes(network_.edgeCount());
  } else {
    child.reserveGenes(network_.edgeCount());
  }
}

// Offspring k, with one gene per edge: it takes that length the first time
// it is built (its memory was reserved when it was planned).
Individual& GeneticSearch::sizedOffspring(Generation& generation, std::size_t k) const {
  Individual& child = generation.offspring[k];
  if (child.geneCount() == network_.edgeCount()) return child;
  if (packed_) {
    child.resizePackedGenes(network_.edgeCount());
  } else {
    child.resizeGenes(network_.edgeCount());
  }
  return child;
}

// Runs on a worker, just before the offspring is scored. It reads only the
// parents' genomes and its own plan and child, so it may run while the
// search sorts and plans the next generation; each child of a crossed pair
// is built by its own job. A packed child is built packed and unpacked into
// the worker's buffer to be scored.
void GeneticSearch::buildOffspring(Generation& generation, std::size_t k, std::vector<int>& unpacked) {
  const GenomeRecipe& recipe = generation.plans[k].recipe;
  Individual& child = sizedOffspring(generation, k);
  if (!packed_) {
    makeGenome(recipe, recipe.parent.genes, recipe.otherParent.genes, network_, child.genesToWrite());
    generation.jobs[k].genome.genes = child.genes();
    return;
  }
  makePackedGenome(recipe, recipe.parent.packed, recipe.otherParent.packed, network_, child.packedGenesToWrite());
  unpacked.resize(child.packedGenes().size());
  unpackGenes(network_, child.packedGenes(), unpacked);
  generation.jobs[k].genome.genes = unpacked;
}

// Plans offspring k of the generation (k counted from 0 in trial order),
// reusing the plan, job and scratch genome of an earlier generation of the
// set where there is one.
GeneticSearch::OffspringPlan& GeneticSearch::newOffspring(Generation& generation, int place, int parent,
                                                          GenomeRecipe::Kind kind) {
  const std::size_t k = generation.places.size();
  if (k == generation.offspring.size()) generation.offspring.emplace_back();  // given genes if it is built
  if (k == generation.plans.size()) generation.plans.emplace_back();
  generation.places.push_back(place);
  OffspringPlan& plan = generation.plans[k];
  const Individual& source = population_[static_cast<std::size_t>(parent)];
  plan.recipe = GenomeRecipe{};
  plan.recipe.kind = kind;
  plan.recipe.id = nextGenomeId_++;
  plan.recipe.parent = {source.id(), source.genes(), source.packedGenes()};
  plan.parentFitness = source.getFitness();
  plan.changes.clear();
  generation.offspring[k].setId(plan.recipe.id);
  return plan;
}

// Closes the next job: what was written since the last one goes with it.
// A job builds the offspring of its own index, so its way of making its
// genome is set once, when the set first needs that many jobs.
void GeneticSearch::queueEvaluation(Generation& generation) {
  messageSink_.flush();
  const std::size_t j = generation.jobCount++;
  if (j == generation.jobs.size()) {
    generation.jobs.emplace_back().genome.make = [this, &generation, j](std::vector<int>& unpacked) {
      buildOffspring(generation, j, unpacked);
    };
  }
  EvaluationJob& job = generation.jobs[j];
  job.messages.swap(pendingMessages_);
  pendingMessages_.clear();
}

// One trial: a mutation when the draw falls below the mutation probability,
// a crossover when it falls in the band of the crossover probability above
// it, nothing otherwise. Offspring go to the parent's place plus P.
void GeneticSearch::runTrial(Generation& generation) {
  const int parents = parameters_.populationSize;
  RandomStream& random = *random_;
  const EdgeSimilarity* similarity = controls_.similarity.get();
  const TrialBands bands = similarity != nullptr
                               ? scaledTrialBands(parameters_)
                               : TrialBands{parameters_.mutationProbability, parameters_.crossoverProbability};
  const double draw = random.unit();
  const double mutationBand = bands.mutation;
  if (draw < mutationBand) {
    const int e = random.intIn(0, parents - 1);
    OffspringPlan& plan = newOffspring(generation, parents + e, e, GenomeRecipe::Kind::kMutated);
    if (similarity != nullptr) {
      scaledMutation_->draw(geneView(population_[static_cast<std::size_t>(e)], network_), random, plan.changes);
    } else {
      drawMutation(network_.edgeCount(), network_, random, messageSink_, plan.changes);
    }
    plan.recipe.changes = plan.changes;
    queueEvaluation(generation);
  } else if (draw < mutationBand + bands.crossover) {
    int f = 0;
    int e = 0;
    do {
      f = random.intIn(0, parents - 1);
      e = random.intIn(0, parents - 1);
    } while (f == e);
    newOffspring(generation, parents + f, f, GenomeRecipe::Kind::kCrossed);
    newOffspring(generation, parents + e, e, GenomeRecipe::Kind::kCrossed);
    // The mask takes one draw per gene; each child's job draws it from a
    // copy of the stream, and the stream here moves past it.
    const std::size_t first = generation.places.size() - 2;
    const Individual& other = population_[static_cast<std::size_t>(e)];
    const Individual& otherOfSecond = population_[static_cast<std::size_t>(f)];
    generation.plans[first].recipe.otherParent = {other.id(), other.genes(), other.packedGenes()};
    generation.plans[first + 1].recipe.otherParent = {otherOfSecond.id(), otherOfSecond.genes(),
                                                      otherOfSecond.packedGenes()};
    generation.plans[first].recipe.streamState = generation.plans[first + 1].recipe.streamState = random.state();
    random = random.after(static_cast<std::uint64_t>(network_.edgeCount()));
    queueEvaluation(generation);
    queueEvaluation(generation);
  }
}

}  // namespace varnok
