// The memory a search states up front (searchMemoryBytes) bounds what its
// workers' evaluators write: each scratch table's largest size over many
// scores, on networks of many shapes, for every method, with a trace and
// without, the genomes drawn as either search draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "evolution/edge_similarity.h"
#include "evolution/gene_draw.h"
#include "evolution/genetic_search.h"
#include "evolution/random.h"
#include "evolution/scaled_variation.h"
#include "fitness/evaluator.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::makeNetwork;

// `edges` random edges among `nodes` nodes (no loops; parallel ones kept).
Network sparseNetwork(int nodes, int edges, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::pair<int, int>> pairs;
  while (static_cast<int>(pairs.size()) < edges) {
    const int a = static_cast<int>(random() % static_cast<unsigned>(nodes));
    const int b = static_cast<int>(random() % static_cast<unsigned>(nodes));
    if (a != b) pairs.emplace_back(a, b);
  }
  return makeNetwork(pairs);
}

struct Shape {
  std::string name;
  Network network;
};

std::vector<Shape> shapes() {
  std::vector<Shape> made;
  made.push_back({"sparse, mean degree 10", sparseNetwork(2000, 10000, 3)});
  made.push_back({"sparse, mean degree 3", sparseNetwork(6000, 9000, 4)});
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < 3000; ++k) pairs.emplace_back(2 * k, 2 * k + 1);
  made.push_back({"edges apart", makeNetwork(pairs)});
  pairs.clear();
  for (int leaf = 1; leaf <= 3000; ++leaf) pairs.emplace_back(0, leaf);
  made.push_back({"a star", makeNetwork(pairs)});
  pairs.clear();
  for (int v = 0; v < 5000; ++v) pairs.emplace_back(v, (v + 1) % 5000);
  made.push_back({"a ring", makeNetwork(pairs)});
  pairs.clear();
  for (int a = 0; a < 70; ++a)
    for (int b = a + 1; b < 70; ++b) pairs.emplace_back(a, b);
  made.push_back({"a clique", makeNetwork(pairs)});
  std::mt19937 random(5);
  made.push_back({"hubs", testing::randomNetwork(random, 800, 6000, 0.3)});
  return made;
}

// Each table's largest size in bytes over the scores of `genomes` by every
// method, traced into `trace`.
std::vector<std::size_t> largestTables(const Network& network, const std::vector<std::vector<int>>& genomes,
                                       Output& trace) {
  Evaluator evaluator(network);
  std::vector<std::size_t> largest;
  for (int method = 1; method <= 3; ++method) {
    for (const std::vector<int>& genes : genomes) {
      evaluator.score(genes, method, trace);
      const std::vector<std::size_t> now = evaluator.tableBytes();
      largest.resize(now.size());
      for (std::size_t t = 0; t < now.size(); ++t) largest[t] = std::max(largest[t], now[t]);
    }
  }
  return largest;
}

unsigned long long total(const std::vector<std::size_t>& tables) {
  unsigned long long sum = 0;
  for (const std::size_t bytes : tables) sum += bytes;
  return sum;
}

// Genomes drawn as the classic and the scaled search draw their first
// ones, which hold the most communities; offspring hold fewer. A genome of
// every edge on its own is left out (no draw makes one where edges have
// neighbours: it would need 20-45 bytes an edge more), except where the
// network forces it, as edges apart do.
TEST(SearchMemory, TheEvaluatorsStatedTablesBoundWhatTheyWrite) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const Network& network = shape.network;
    const auto edges = static_cast<std::size_t>(network.edgeCount());
    const EdgeSimilarity similarity(network);
    RandomStream stream(11);
    std::vector<std::vector<int>> genomes;
    for (int k = 0; k < 4; ++k) {
      std::vector<int> genes(edges);
      drawGenome(network, stream, genes);
      genomes.push_back(genes);
      drawScaledGenome(similarity, stream, genes);
      genomes.push_back(genes);
    }
    Output quiet(nullptr);
    std::string collected;
    Output traced(collected);
    const unsigned long long writtenQuietly = total(largestTables(network, genomes, quiet));
    const unsigned long long writtenTracing = total(largestTables(network, genomes, traced));
    EXPECT_GT(writtenTracing, writtenQuietly);  // the trace's sorted memberships
    EXPECT_GE(evaluatorTableBytes(network, false), writtenQuietly);
    EXPECT_GE(evaluatorTableBytes(network, true), writtenTracing);
    // A margin, not twice what is needed: the figure decides when genes are
    // packed and how many runs fit at once.
    EXPECT_LT(evaluatorTableBytes(network, false), 3 * writtenQuietly);
  }
}

// The scaled search's mutation scratch, counted once for the search, holds
// what a mutation writes, however long its walks.
TEST(SearchMemory, TheScaledSearchCountsItsMutationScratch) {
  std::mt19937 random(9);
  const Network network = testing::randomNetwork(random, 400, 3000, 0.2);
  const EdgeSimilarity similarity(network);
  ScaledMutation mutation(similarity);
  std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
  RandomStream stream(3);
  std::vector<GeneChange> changes;
  for (int k = 0; k < 50; ++k) {
    drawScaledGenome(similarity, stream, genes);
    mutation.draw(GeneView(genes), stream, changes);
  }
  EXPECT_GE(scaledMutationBytes(network), mutation.tableBytes());
  Parameters parameters;
  parameters.populationSize = 10;
  for (const bool packed : {false, true}) {
    EXPECT_EQ(searchMemoryBytes(parameters, network, 3, false, packed, SearchKind::kScaled) -
                  searchMemoryBytes(parameters, network, 3, false, packed, SearchKind::kClassic),
              scaledMutationBytes(network));
  }
}

}  // namespace
}  // namespace varnok
