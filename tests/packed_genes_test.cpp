#include "evolution/packed_genes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/genetic_search.h"
#include "evolution/genome_recipe.h"
#include "evolution/many_runs_plan.h"
#include "evolution/run_plan.h"
#include "evolution/search_checkpoint.h"
#include "evolution/variation.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace varnok {
namespace {

using testing::makeNetwork;

// A star of `leaves` edges at node 0: each edge has leaves - 1 neighbour edges.
Network starOf(int leaves) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 1; v <= leaves; ++v) edges.push_back({0, v});
  return makeNetwork(edges);
}

// `generations` generations of `population` parents, method 1.
Parameters shortRun(int generations, int population) {
  Parameters parameters;
  parameters.maxGenerations = generations;
  parameters.crossoverProbability = 0.5;
  parameters.mutationProbability = 0.5;
  parameters.populationSize = population;
  parameters.fitnessMethod = 1;
  return parameters;
}

// Small networks with what the places must get right: parallel edges (each
// a neighbour twice, at both ends), an edge whose ends differ in degree, a
// lone edge, and random ones past the unpacking's look-ahead.
std::vector<Network> shapes() {
  std::vector<Network> networks;
  networks.push_back(makeNetwork({{0, 1}, {0, 1}, {1, 2}, {0, 1}, {2, 0}, {3, 4}}));
  networks.push_back(makeNetwork({{5, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 4}, {4, 5}, {1, 0}}));
  std::mt19937 random(41);
  for (int round = 0; round < 4; ++round) networks.push_back(testing::randomNetwork(random, 40, 300, 0.2 * round));
  return networks;
}

// Every choice of every edge packs to its first place among the edge's
// choices and unpacks to itself, gene by gene and as whole genomes.
TEST(PackedGenes, EveryChoicePacksToItsFirstPlaceAndBack) {
  for (const Network& network : shapes()) {
    ASSERT_EQ(packingProblem(network), "");
    for (int e = 0; e < network.edgeCount(); ++e) {
      std::vector<int> choices{e};
      for (int k = 0; k < network.adjacentCount(e); ++k) choices.push_back(network.adjacentEdge(e, k));
      for (std::size_t place = 0; place < choices.size(); ++place) {
        const int gene = choices[place];
        const std::uint16_t packed = packGene(network, e, gene);
        const auto first =
            static_cast<std::uint16_t>(std::find(choices.begin(), choices.end(), gene) - choices.begin());
        EXPECT_EQ(packed, first) << "edge " << e << " gene " << gene;
        EXPECT_EQ(unpackGene(network, e, static_cast<std::uint16_t>(place)), gene);
      }
    }
    RandomStream stream(7);
    for (int genome = 0; genome < 5; ++genome) {
      std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
      drawGenome(network, stream, genes);
      std::vector<std::uint16_t> packed(genes.size());
      packGenes(network, genes, packed);
      std::vector<int> back(genes.size(), -1);
      unpackGenes(network, packed, back);
      EXPECT_EQ(back, genes);
      const GeneView view(network, packed);
      ASSERT_EQ(view.size(), genes.size());
      for (std::size_t e = 0; e < genes.size(); ++e) EXPECT_EQ(view[e], genes[e]);
    }
  }
}

// A genome drawn packed unpacks to the genome drawn as edge ids, and takes
// the same draws (a parallel edge may be drawn at its later place, which
// unpacks to the same edge).
TEST(PackedGenes, AGenomeDrawnPackedIsTheGenomeDrawnAsEdgeIds) {
  for (const Network& network : shapes()) {
    const std::size_t size = static_cast<std::size_t>(network.edgeCount());
    RandomStream asIds(21);
    RandomStream asPlaces(21);
    for (int genome = 0; genome < 3; ++genome) {
      std::vector<int> genes(size);
      drawGenome(network, asIds, genes);
      std::vector<std::uint16_t> drawn(size);
      drawPackedGenome(network, asPlaces, drawn);
      std::vector<int> unpacked(size);
      unpackGenes(network, drawn, unpacked);
      EXPECT_EQ(unpacked, genes);
      EXPECT_EQ(asPlaces.state(), asIds.state());
    }
  }
}

TEST(PackedGenes, AGeneThatIsNoNeighbourIsRefused) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {3, 4}});
  EXPECT_EQ(packGene(network, 0, 1), 1);
  try {
    packGene(network, 0, 2);
    FAIL() << "edge 2 does not touch edge 0";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the gene of edge 0 names edge 2, which is not a neighbour of it: 16-bit genes cannot hold it");
  }
  EXPECT_THROW(packGene(network, 2, 0), FatalError);
  EXPECT_THROW(packGene(network, 1, 3), FatalError);
  EXPECT_THROW(packGene(network, 1, -1), FatalError);
}

// The highest place that 16 bits hold is packed and unpacked; one edge more
// at the hub and the network is refused, saying which edge has how many.
TEST(PackedGenes, AnEdgeWithMoreThan65534NeighbourEdgesIsRefused) {
  const Network largest = starOf(kMostAdjacentPacked + 1);
  EXPECT_EQ(packingProblem(largest), "");
  const int last = largest.edgeCount() - 1;
  EXPECT_EQ(packGene(largest, 0, last), kMostAdjacentPacked);
  EXPECT_EQ(unpackGene(largest, 0, kMostAdjacentPacked), last);
  EXPECT_EQ(packGene(largest, last, last - 1), kMostAdjacentPacked);

  const Network tooLarge = starOf(kMostAdjacentPacked + 2);
  EXPECT_EQ(packingProblem(tooLarge), "edge 0 has 65535 neighbour edges, and 16-bit genes hold at most 65534");
  Parameters parameters;
  EXPECT_THROW(holdsGenesPacked(GeneWidth::k16, parameters, tooLarge, 1, false, false, 0), FatalError);
  EXPECT_FALSE(holdsGenesPacked(GeneWidth::kAuto, parameters, tooLarge, 1, false, false, 1));
}

// Offspring built packed from packed parents unpack to what the same recipe
// builds from the parents' edge ids: mutations (a position changed twice
// keeps the later change) and both children of a crossover.
TEST(PackedGenes, OffspringBuiltPackedAreTheOffspringBuiltAsEdgeIds) {
  for (const Network& network : shapes()) {
    const std::size_t size = static_cast<std::size_t>(network.edgeCount());
    RandomStream stream(11);
    std::vector<int> first(size);
    std::vector<int> second(size);
    drawGenome(network, stream, first);
    drawGenome(network, stream, second);
    std::vector<std::uint16_t> firstPacked(size);
    std::vector<std::uint16_t> secondPacked(size);
    packGenes(network, first, firstPacked);
    packGenes(network, second, secondPacked);

    Output nowhere(nullptr);
    std::vector<GeneChange> changes;
    drawMutation(network.edgeCount(), network, stream, nowhere, changes);
    changes.push_back({0, network.adjacentCount(0) > 0 ? network.adjacentEdge(0, 0) : 0});
    changes.push_back({0, 0});
    GenomeRecipe mutated;
    mutated.kind = GenomeRecipe::Kind::kMutated;
    mutated.changes = changes;
    GenomeRecipe crossed;
    crossed.kind = GenomeRecipe::Kind::kCrossed;
    crossed.streamState = stream.state();
    for (const GenomeRecipe* recipe : {&mutated, &crossed}) {
      for (const bool swapped : {false, true}) {
        std::vector<int> asIds(size);
        makeGenome(*recipe, swapped ? second : first, swapped ? first : second, network, asIds);
        std::vector<std::uint16_t> packed(size);
        makePackedGenome(*recipe, swapped ? secondPacked : firstPacked, swapped ? firstPacked : secondPacked, network,
                         packed);
        std::vector<int> unpacked(size);
        unpackGenes(network, packed, unpacked);
        EXPECT_EQ(unpacked, asIds);
      }
    }
  }
}

// Individuals convert between the two storages without losing a gene, and
// keep their fitness and name.
TEST(PackedGenes, IndividualsHoldTheirGenesEitherWay) {
  const Network network = shapes().front();
  Individual individual;
  for (int e = 0; e < network.edgeCount(); ++e) {
    individual.appendGene(network.adjacentCount(e) > 0 ? network.adjacentEdge(e, network.adjacentCount(e) - 1) : e);
  }
  individual.setFitness(0.25);
  individual.setId(9);
  const std::vector<int> genes(individual.genes().begin(), individual.genes().end());
  holdGenesAs(true, individual, network);
  ASSERT_TRUE(individual.isPacked());
  EXPECT_TRUE(individual.genes().empty());
  EXPECT_EQ(individual.geneCount(), network.edgeCount());
  std::vector<int> scratch;
  const std::span<const int> read = genesAsIds(individual, network, scratch);
  EXPECT_EQ(std::vector<int>(read.begin(), read.end()), genes);
  const Individual copy = withGenesAsIds(individual, network);
  EXPECT_FALSE(copy.isPacked());
  EXPECT_EQ(std::vector<int>(copy.genes().begin(), copy.genes().end()), genes);
  EXPECT_EQ(copy.getFitness(), 0.25);
  EXPECT_EQ(copy.id(), 9u);
  holdGenesAs(false, individual, network);
  EXPECT_FALSE(individual.isPacked());
  EXPECT_EQ(std::vector<int>(individual.genes().begin(), individual.genes().end()), genes);
}

// The choice: 32 never packs, 16 always does where it can, auto only where
// the search as edge ids would not fit what is available (0: unknown), and
// never for scorers elsewhere, which are sent edge ids.
TEST(PackedGenes, AutoPacksOnlyWhereEdgeIdsWouldNotFit) {
  const Network network = shapes().back();
  Parameters parameters;
  parameters.populationSize = 50;
  const int workers = 8;
  const unsigned long long asIds = searchMemoryBytes(parameters, network, workers, false);
  const unsigned long long packed = searchMemoryBytes(parameters, network, workers, false, true);
  // Three genomes a parent at half the size, a genome unpacked per worker.
  const auto edges = static_cast<unsigned long long>(network.edgeCount());
  EXPECT_EQ(asIds - packed, 3 * 50 * 2 * edges - workers * 4 * edges);
  // A trace: the replaced offspring too, and each worker's sorted memberships.
  EXPECT_EQ(searchMemoryBytes(parameters, network, workers, true) - asIds,
            50 * 4 * edges + workers * (evaluatorTableBytes(network, true) - evaluatorTableBytes(network, false)));

  struct Case {
    GeneWidth asked;
    unsigned long long available;
    bool scorersElsewhere;
    bool packs;
  };
  const Case cases[] = {
      {GeneWidth::k32, 1, false, false},          {GeneWidth::k16, 0, false, true},
      {GeneWidth::k16, asIds * 2, false, true},   {GeneWidth::kAuto, 0, false, false},
      {GeneWidth::kAuto, asIds, false, false},    {GeneWidth::kAuto, asIds - 1, false, true},
      {GeneWidth::kAuto, asIds - 1, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsGenesPacked(c.asked, parameters, network, workers, false, c.scorersElsewhere, c.available), c.packs)
        << static_cast<int>(c.asked) << " " << c.available << " " << c.scorersElsewhere;
  }
  EXPECT_THROW(holdsGenesPacked(GeneWidth::k16, parameters, network, workers, false, true, 0), FatalError);
}

// A plan asked for 16 bits holds its population packed at every boundary,
// and its outcome's best holds edge ids; 32 bits holds none packed.
TEST(PackedGenes, APlanHoldsThePopulationAsAsked) {
  const Network network = shapes().back();
  const Parameters parameters = shortRun(3, 6);
  for (const GeneWidth width : {GeneWidth::k16, GeneWidth::k32}) {
    RunRequest request;
    request.seed = 3;
    request.threads = 2;
    request.genes = width;
    int boundaries = 0;
    RunHooks hooks;
    hooks.boundary = [&](const SearchBoundary& boundary) {
      ++boundaries;
      for (const Individual& individual : boundary.population) {
        EXPECT_EQ(individual.isPacked(), width == GeneWidth::k16);
        EXPECT_EQ(individual.geneCount(), network.edgeCount());
      }
    };
    Output nowhere(nullptr);
    const RunOutcome outcome =
        runPlan(resolveRunPlan(request, 2, network, parameters), network, parameters, hooks, nowhere);
    EXPECT_EQ(boundaries, 4);
    EXPECT_FALSE(outcome.best.isPacked());
    EXPECT_EQ(outcome.best.geneCount(), network.edgeCount());
  }
  RunRequest refused;
  refused.genes = GeneWidth::k16;
  EXPECT_THROW(resolveRunPlan(refused, 1, starOf(kMostAdjacentPacked + 2), parameters), FatalError);
}

// Many runs hand the width to each run, and fit runs at once to 16-bit
// genes only where those are asked.
TEST(PackedGenes, ManyRunsHandTheWidthToEachRun) {
  const Network network = shapes().back();
  Parameters parameters;
  parameters.populationSize = 50;
  ManyRunsRequest request;
  request.runs = 3;
  request.genes = GeneWidth::k16;
  const ManyRunsPlan plan = resolveManyRunsPlan(request, 4, network, parameters);
  EXPECT_EQ(plan.runRequest(2, std::nullopt).genes, GeneWidth::k16);
  const std::optional<MemoryFit> asIds = memoryFit(parameters, network, 2, SearchKind::kClassic, false);
  const std::optional<MemoryFit> packed = memoryFit(parameters, network, 2, SearchKind::kClassic, true);
  ASSERT_EQ(asIds.has_value(), packed.has_value());
  if (asIds) {
    EXPECT_LT(packed->perRun, asIds->perRun);
  }
}

// Checkpoints hold edge ids however the population held its genes, and a
// saved gene that is no neighbour of its edge (which a search never makes)
// loads as edge ids but not packed.
TEST(PackedGenes, CheckpointsHoldEdgeIdsEitherWay) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {3, 4}});
  const Parameters parameters = shortRun(1, 1);
  std::vector<Individual> population(2);
  for (const int gene : {0, 0, 2}) population[0].appendGene(gene);
  for (const int gene : {1, 1, 2}) population[1].appendGene(gene);
  population[0].setFitness(0.5);
  population[1].setFitness(0.25);
  testing::TempDir dir;
  const std::string asIds = (dir.path() / "ids.ckpt").string();
  const std::string packed = (dir.path() / "packed.ckpt").string();
  saveSearchCheckpoint(asIds, 3, network, parameters, SearchKind::kClassic, {1, 4, 10, 77, population, true, 1});
  std::vector<Individual> packedPopulation = population;
  for (Individual& individual : packedPopulation) holdGenesAs(true, individual, network);
  saveSearchCheckpoint(packed, 3, network, parameters, SearchKind::kClassic, {1, 4, 10, 77, packedPopulation, true, 1});
  EXPECT_EQ(testing::readFile(packed), testing::readFile(asIds));
  const SavedSearch loaded = loadSearchCheckpoint(packed, network, parameters, SearchKind::kClassic, true);
  ASSERT_EQ(loaded.state.population.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(loaded.state.population[i].isPacked());
    const Individual back = withGenesAsIds(loaded.state.population[i], network);
    EXPECT_TRUE(std::equal(back.genes().begin(), back.genes().end(), population[i].genes().begin(),
                           population[i].genes().end()));
    EXPECT_EQ(loaded.state.population[i].getFitness(), population[i].getFitness());
  }

  population[1].setGene(0, 2);  // edges 0 and 2 share no node
  saveSearchCheckpoint(asIds, 3, network, parameters, SearchKind::kClassic, {1, 4, 10, 77, population, true, 1});
  EXPECT_EQ(loadSearchCheckpoint(asIds, network, parameters).state.population[1].getGene(0), 2);
  try {
    loadSearchCheckpoint(asIds, network, parameters, SearchKind::kClassic, true);
    FAIL() << "a gene that is no neighbour was packed";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot resume from " + asIds +
                                             ": the gene of edge 0 names edge 2, which is not a neighbour of it: "
                                             "16-bit genes cannot hold it");
  }
}

// Address-space sanitizers reserve terabytes, so ulimit -v is not for them.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit that leaves room for the search with packed
// genes and not as edge ids (by searchMemoryBytes), whether a plan left to
// choose packs them and runs to its end: 0 when it does, else what went
// wrong.
int autoUnderUlimitV(const Network& network, const Parameters& parameters) {
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "rb")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const unsigned long long used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const unsigned long long asIds = searchMemoryBytes(parameters, network, 1, false);
  const unsigned long long packed = searchMemoryBytes(parameters, network, 1, false, true);
  const rlimit limit{used + (asIds + packed) / 2, RLIM_INFINITY};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  RunRequest request;
  request.seed = 5;
  request.threads = 1;
  bool allPacked = true;
  RunHooks hooks;
  hooks.boundary = [&](const SearchBoundary& boundary) {
    for (const Individual& individual : boundary.population) allPacked = allPacked && individual.isPacked();
  };
  Output nowhere(nullptr);
  const RunOutcome outcome =
      runPlan(resolveRunPlan(request, 1, network, parameters), network, parameters, hooks, nowhere);
  if (outcome.generation != parameters.maxGenerations) return 3;
  return allPacked ? 0 : 1;
}

TEST(PackedGenesDeathTest, AutoPacksWhereTheMemoryWouldNotHoldEdgeIds) {
  std::vector<std::pair<int, int>> ring;
  for (int v = 0; v < 100000; ++v) ring.emplace_back(v, (v + 1) % 100000);
  const Network network = makeNetwork(ring);
  const Parameters parameters = shortRun(2, 50);
  EXPECT_EXIT(std::_Exit(autoUnderUlimitV(network, parameters)), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace varnok
