#include "evolution/genetic_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/output.h"
#include "evolution/edge_similarity.h"
#include "evolution/gene_draw.h"
#include "evolution/genome_scorer.h"
#include "evolution/variation.h"
#include "network/edge_list_reader.h"
#include "reference_variation.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::ConsoleCapture;

Network karate() {
  Network network;
  Output quiet(nullptr);
  EdgeListReader reader(network, VARNOK_SOURCE_DIR "/examples/karate.txt", quiet);
  return network;
}

Parameters parametersWith(int mode, int generations, double crossover, double mutation, int population, int method) {
  return Parameters{mode, generations, crossover, mutation, population, method};
}

int countOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

struct SearchRun {
  int generation;
  long long evaluations;
  std::vector<double> fitness;
  std::string out;
};

SearchRun search(const Network& network, const Parameters& parameters, std::uint32_t seed) {
  ConsoleCapture capture;
  GeneticSearch search(parameters, network, seed, {}, console());
  SearchRun run{search.generation(), search.evaluationCount(), {}, capture.text()};
  for (const Individual& individual : search.population()) run.fitness.push_back(individual.getFitness());
  return run;
}

TEST(GeneticSearch, RunsTheGivenNumberOfGenerations) {
  const Network network = karate();
  for (auto [limit, expected] : {std::pair{0, 1}, {1, 1}, {5, 5}}) {
    const SearchRun run = search(network, parametersWith(0, limit, 0.8, 0.2, 6, 1), 1);
    EXPECT_EQ(run.generation, expected);
    EXPECT_EQ(countOf(run.out, " generation\n"), expected);
    EXPECT_NE(run.out.find("this is " + std::to_string(expected) + " generation\n"), std::string::npos);
  }
}

TEST(GeneticSearch, WritesToTheSinkItIsGivenAndStopsWhenTheObserverThrows) {
  const Network network = karate();
  // Everything the search prints goes to the given sink, none to the console.
  ConsoleCapture console;
  std::string text;
  {
    Output sink(text);
    std::vector<int> seen;
    GeneticSearch search(
        parametersWith(0, 3, 0.8, 0.2, 6, 5), network, 9,
        {.workers = 1, .observer = [&](const SearchProgress& progress) { seen.push_back(progress.generation); }}, sink);
    sink.flush();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  }
  EXPECT_EQ(countOf(text, " generation\n"), 3);
  EXPECT_GT(countOf(text, "parameter method error\n"), 0);
  EXPECT_EQ(console.text(), "");
  // An observer that throws ends the search at once, with workers running.
  struct Stop {};
  int calls = 0;
  Output quiet(nullptr);
  EXPECT_THROW(GeneticSearch(parametersWith(1, 0, 0.8, 0.2, 40, 1), network, 9,
                             {.workers = 4,
                              .observer =
                                  [&](const SearchProgress&) {
                                    if (++calls == 2) throw Stop{};
                                  }},
                             quiet),
               Stop);
  EXPECT_EQ(calls, 2);
}

TEST(GeneticSearch, ConvergenceRule) {
  struct Case {
    int mode, limit, generation;
    double best, worstParent;
    bool goesOn;
  };
  const Case cases[] = {
      {1, 0, 7, 0.5, 0.4, true},    {1, 0, 7, 0.001, 0.0, false},  // exactly 0.001 stops
      {1, 0, 7, 0.0011, 0.0, true}, {1, 0, 7, 0.3, 0.3, false},   {-1, 0, 1, 0.3, 0.3, false},
      {0, 3, 2, 0.0, 0.0, true},    {0, 3, 3, 1.0, 0.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keepsEvolving(parametersWith(c.mode, c.limit, 0.8, 0.2, 2, 1), c.generation, c.best, c.worstParent),
              c.goesOn)
        << "mode " << c.mode << ", generation " << c.generation << ", " << c.best << " against " << c.worstParent;
  }

  // A single parent never changes, so a converging run stops at once.
  const Network network = karate();
  const SearchRun single = search(network, parametersWith(1, 0, 0.8, 0.2, 1, 1), 4);
  EXPECT_EQ(single.generation, 1);
  EXPECT_EQ(single.evaluations, 2);

  // The run goes on until place 0 is within 0.001 of place P - 1.
  const SearchRun converged = search(network, parametersWith(1, 0, 0.9, 0.1, 4, 1), 4);
  EXPECT_LE(converged.fitness[0] - converged.fitness[3], 0.001);
  EXPECT_EQ(countOf(converged.out, " generation\n"), converged.generation);
}

TEST(GeneticSearch, ConvergenceThatNoTrialCanReachStops) {
  struct Case {
    double crossover, mutation;
    int population;
    bool canChange;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.0, 0.0, 10, false}, {-0.5, 0.0, 10, false}, {nan, nan, 10, false}, {0.2, nan, 10, false},
      {0.5, -0.2, 10, true}, {0.0, 0.01, 10, true},  {1e-9, 0.0, 10, true}, {0.8, 0.2, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trialsCanChangePopulation(parametersWith(1, 0, c.crossover, c.mutation, c.population, 1)), c.canChange)
        << c.crossover << " " << c.mutation << " " << c.population;
  }
  const Network network = karate();
  ConsoleCapture quiet;
  const GeneticSearch stuck(parametersWith(1, 0, 0.0, 0.0, 10, 1), network, 5, {}, console());
  EXPECT_EQ(stuck.ending(), SearchEnding::kCannotConverge);
  EXPECT_EQ(stuck.generation(), 1);
  EXPECT_GT(stuck.population()[0].getFitness() - stuck.population()[9].getFitness(), 0.001);
  // The generation limit bounds mode 0 whatever the bands.
  const GeneticSearch limited(parametersWith(0, 3, 0.0, 0.0, 10, 1), network, 5, {}, console());
  EXPECT_EQ(limited.ending(), SearchEnding::kFinished);
  EXPECT_EQ(limited.generation(), 3);
}

TEST(GeneticSearch, TrialBands) {
  // An invalid method prints once per evaluation, which counts them: 2P at
  // the start, then one per mutation and two per crossover.
  const Network network = karate();
  struct Case {
    double crossover, mutation;
    int population;
    int perGeneration;
  };
  const Case cases[] = {{0.0, 1.0, 4, 2}, {0.0, 0.0, 4, 0}, {1.0, 0.0, 2, 2}, {0.5, 0.5, 2, -1}};
  for (const Case& c : cases) {
    const SearchRun run = search(network, parametersWith(0, 10, c.crossover, c.mutation, c.population, 9), 21);
    const int evaluations = countOf(run.out, "parameter method error\n");
    EXPECT_EQ(evaluations, run.evaluations);
    if (c.perGeneration >= 0)
      EXPECT_EQ(evaluations, 2 * c.population + 10 * c.perGeneration);
    else
      EXPECT_GT(evaluations, 2 * c.population);
  }
}

TEST(GeneticSearch, ParentsNeverGetWorse) {
  // The same seed runs the same generations, so a run one generation longer
  // shows the next generation of the shorter one.
  const Network network = karate();
  SearchRun previous = search(network, parametersWith(0, 1, 0.8, 0.2, 8, 3), 77);
  for (int generations = 2; generations <= 6; ++generations) {
    const SearchRun next = search(network, parametersWith(0, generations, 0.8, 0.2, 8, 3), 77);
    for (int place = 0; place < 8; ++place) EXPECT_GE(next.fitness[place], previous.fitness[place]);
    for (std::size_t place = 1; place < next.fitness.size(); ++place) {
      EXPECT_GE(next.fitness[place - 1], next.fitness[place]);
    }
    previous = next;
  }
}

}  // namespace
}  // namespace varnok

namespace varnok {
namespace {

struct WholeSearch {
  std::string out;
  std::vector<double> fitness;
  std::vector<std::vector<int>> genes;
  int generation = 0;
};

// Scores as a process elsewhere would: with an evaluator of its own, its
// trace copied back only when the sink it is given keeps it, and genomes
// with a recipe made on its side from the copies of the parents that it
// keeps: each new parent made from its recipe (or copied when it has none)
// as it is announced, and let go once it is in neither of the last two
// announcements. Every copy is checked against the search's genome.
class ElsewhereScorer : public GenomeScorer {
 public:
  explicit ElsewhereScorer(const Network& network) : network_(network), evaluator_(network) {}
  bool makesGenomes() const override { return true; }
  std::optional<double> makeAndScore(const GenomeRecipe& recipe, std::span<int> genes, int method,
                                     Output& trace) override {
    std::vector<int> made(static_cast<std::size_t>(network_.edgeCount()));
    {
      // The search announces the parents from its own thread.
      std::lock_guard lock(mutex_);
      makeGenome(recipe, held(recipe.parent), held(recipe.otherParent), network_, made);
    }
    if (!genes.empty()) std::copy(made.begin(), made.end(), genes.begin());
    return score(made, method, trace);
  }
  void parentsAre(std::span<const std::uint64_t> ids, std::span<const NewParent> newParents) override {
    std::lock_guard lock(mutex_);
    for (const NewParent& parent : newParents) {
      std::vector<int>& copy = copies_[parent.genome.id];
      if (parent.recipe == nullptr) {
        copy.assign(parent.genome.genes.begin(), parent.genome.genes.end());
      } else {
        copy.resize(static_cast<std::size_t>(network_.edgeCount()));
        makeGenome(*parent.recipe, held(parent.recipe->parent), held(parent.recipe->otherParent), network_, copy);
      }
      EXPECT_EQ(copy, std::vector<int>(parent.genome.genes.begin(), parent.genome.genes.end()))
          << "new parent " << parent.genome.id;
    }
    std::set<std::uint64_t> keep(ids.begin(), ids.end());
    keep.insert(lastIds_.begin(), lastIds_.end());
    std::erase_if(copies_, [&](const auto& entry) { return keep.count(entry.first) == 0; });
    lastIds_.assign(ids.begin(), ids.end());
  }
  std::optional<double> score(std::span<const int> genes, int method, Output& trace) override {
    std::string text;
    Output local(text);
    Output nowhere(nullptr);
    const std::vector<int> copy(genes.begin(), genes.end());
    const std::optional<double> score = evaluator_.score(copy, method, trace.discards() ? nowhere : local);
    local.flush();
    trace.write(text);
    return score;
  }

 private:
  // A parent's copy, which must be held already and equal the search's.
  std::span<const int> held(const NamedGenome& parent) {
    if (parent.id == 0) return {};
    const auto found = copies_.find(parent.id);
    if (found == copies_.end()) {
      ADD_FAILURE() << "genome " << parent.id << " named as a parent is not held";
      return parent.genes;
    }
    EXPECT_EQ(found->second, std::vector<int>(parent.genes.begin(), parent.genes.end())) << "genome " << parent.id;
    return found->second;
  }

  const Network& network_;
  Evaluator evaluator_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<int>> copies_;
  std::vector<std::uint64_t> lastIds_;
};

WholeSearch runWith(const Network& network, const Parameters& parameters, std::uint32_t seed, int workers,
                    int elsewhere = 0, bool discard = false, std::shared_ptr<const EdgeSimilarity> similarity = {}) {
  WholeSearch run;
  ConsoleCapture capture;
  Output nowhere(nullptr);
  GenomeScorers others;
  for (int k = 0; k < elsewhere; ++k) others.push_back(std::make_unique<ElsewhereScorer>(network));
  GeneticSearch search(parameters, network, seed,
                       {.workers = workers, .remoteScorers = std::move(others), .similarity = std::move(similarity)},
                       discard ? nowhere : console());
  run.out = capture.text();
  run.generation = search.generation();
  for (const Individual& individual : search.population()) {
    run.fitness.push_back(individual.getFitness());
    run.genes.emplace_back(individual.genes().begin(), individual.genes().end());
  }
  return run;
}

// Short searches on random small networks and parameters: four workers must
// print and find exactly what one does.
TEST(GeneticSearch, WorkersChangeNothing) {
  std::mt19937 random(99);
  for (int round = 0; round < 40; ++round) {
    const Network network = testing::randomNetwork(random, 31, 60);
    const Parameters parameters{
        static_cast<int>(random() % 2), 1 + static_cast<int>(random() % 6),  (random() % 11) / 10.0,
        (random() % 11) / 10.0,         1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 4)};
    if (parameters.terminationMode != 0 && trialsCanChangePopulation(parameters)) continue;  // might run long
    const WholeSearch one = runWith(network, parameters, round, 1);
    const WholeSearch four = runWith(network, parameters, round, 4);
    ASSERT_EQ(one.out, four.out) << "round " << round;
    ASSERT_EQ(one.fitness, four.fitness) << "round " << round;
    ASSERT_EQ(one.genes, four.genes) << "round " << round;
    // Discarding the trace, replaced offspring go unscored: the same population.
    for (const int workers : {1, 4}) {
      const WholeSearch unseen = runWith(network, parameters, round, workers, 0, true);
      ASSERT_EQ(unseen.out, "");
      ASSERT_EQ(one.fitness, unseen.fitness) << "round " << round << ", discarding, " << workers << " workers";
      ASSERT_EQ(one.genes, unseen.genes) << "round " << round;
    }
    // Scorers elsewhere beside the local workers, or on their own.
    for (const auto& [local, elsewhere] : {std::pair{2, 3}, std::pair{1, 1}}) {
      const WholeSearch mixed = runWith(network, parameters, round, local, elsewhere);
      ASSERT_EQ(one.out, mixed.out) << "round " << round << " with " << elsewhere << " elsewhere";
      ASSERT_EQ(one.fitness, mixed.fitness) << "round " << round;
      ASSERT_EQ(one.genes, mixed.genes) << "round " << round;
    }
  }
}

// Long runs on small networks, where the workers take a few dozen short
// evaluations a generation: 1, 4 and 8 of them print and find the same.
TEST(GeneticSearch, WorkersChangeNothingOverLongRuns) {
  std::mt19937 random(314);
  for (int round = 0; round < 6; ++round) {
    const Network network = testing::randomNetwork(random, 80, 300, round % 2 == 0 ? 0.0 : 0.2);
    const Parameters parameters{0,
                                100 + static_cast<int>(random() % 200),
                                (random() % 11) / 10.0,
                                (random() % 11) / 10.0,
                                4 + static_cast<int>(random() % 20),
                                1 + static_cast<int>(random() % 3)};
    const WholeSearch one = runWith(network, parameters, round, 1);
    for (const int workers : {4, 8}) {
      const WholeSearch many = runWith(network, parameters, round, workers);
      ASSERT_EQ(one.out, many.out) << "round " << round << ", " << workers << " workers";
      ASSERT_EQ(one.genes, many.genes) << "round " << round;
      const WholeSearch unseen = runWith(network, parameters, round, workers, 0, true);
      ASSERT_EQ(one.fitness, unseen.fitness) << "round " << round << ", discarding, " << workers << " workers";
      ASSERT_EQ(one.genes, unseen.genes) << "round " << round;
    }
  }
}

// The scaled search, on networks with hubs and leaves: any number of local
// workers and scorers elsewhere (which are sent its first genomes and make
// its offspring from their recipes) print and find the same; it is not the
// classic search.
TEST(GeneticSearch, ScaledSearchIsTheSameOnAnyWorkers) {
  std::mt19937 random(2718);
  for (int round = 0; round < 8; ++round) {
    const Network network = testing::randomNetwork(random, 60, 200, round % 2 == 0 ? 0.0 : 0.3);
    const auto similarity = std::make_shared<const EdgeSimilarity>(network);
    const Parameters parameters{0,
                                20 + static_cast<int>(random() % 40),
                                (random() % 11) / 10.0,
                                (random() % 11) / 10.0,
                                2 + static_cast<int>(random() % 12),
                                1 + static_cast<int>(random() % 3)};
    const WholeSearch one = runWith(network, parameters, round, 1, 0, false, similarity);
    for (const auto& [local, elsewhere] : {std::pair{4, 0}, std::pair{8, 0}, std::pair{2, 3}, std::pair{1, 1}}) {
      const WholeSearch other = runWith(network, parameters, round, local, elsewhere, false, similarity);
      ASSERT_EQ(one.out, other.out) << "round " << round << ", " << local << " + " << elsewhere;
      ASSERT_EQ(one.genes, other.genes) << "round " << round;
      ASSERT_EQ(one.fitness, other.fitness) << "round " << round;
    }
    const WholeSearch classic = runWith(network, parameters, round, 1);
    if (network.edgeCount() > 3) {
      EXPECT_NE(one.genes, classic.genes) << "round " << round;
    }
    // Genes point at their own edge only where it has no neighbour edge.
    for (const auto& genes : one.genes) {
      for (int e = 0; e < network.edgeCount(); ++e) {
        if (network.adjacentCount(e) > 0) {
          ASSERT_NE(genes[static_cast<std::size_t>(e)], e) << "round " << round;
        }
      }
    }
  }
}

// How many generations of a mutation-only run (two trials among five
// parents) draw the same parent twice, replayed from the stream.
int generationsDrawingAParentTwice(const Network& network, std::uint32_t seed, int generations) {
  RandomStream random(seed);
  Output quiet(nullptr);
  for (int i = 0; i < 10; ++i) {
    for (int e = 0; e < network.edgeCount(); ++e) drawGene(network, e, random);
  }
  Individual scratch;
  for (int e = 0; e < network.edgeCount(); ++e) scratch.appendGene(e);
  int repeats = 0;
  for (int generation = 0; generation < generations; ++generation) {
    int places[2];
    for (int& place : places) {
      random.unit();
      place = random.intIn(0, 4);
      testing::mutate(scratch, network, random, quiet);
    }
    repeats += places[0] == places[1];
  }
  return repeats;
}

// When a generation draws the same parent twice, both offspring are scored
// and printed before the later one takes the place.
TEST(GeneticSearch, ParentDrawnTwiceInAGenerationIsScoredTwice) {
  const Network network = karate();
  std::uint32_t seed = 1;
  while (seed < 100 && generationsDrawingAParentTwice(network, seed, 8) == 0) ++seed;
  ASSERT_LT(seed, 100u);
  const Parameters parameters{0, 8, 0.0, 1.0, 5, 9};  // method 9 prints one line per evaluation
  const WholeSearch one = runWith(network, parameters, seed, 1);
  // 2P at the start, then two mutations a generation.
  EXPECT_EQ(countOf(one.out, "parameter method error\n"), 10 + 8 * 2);
  const Parameters scored{0, 8, 0.0, 1.0, 5, 2};
  EXPECT_EQ(runWith(network, scored, seed, 1).out, runWith(network, scored, seed, 3).out);
}

}  // namespace
}  // namespace varnok
