/*
 * Checks the gene list and fitness of an individual, then the order that fitness gives: fitterThan
 * as a strict comparison and sortBestFirst as a stable sort. In the order checks each individual
 * carries a single gene, which serves as its tag.
 */
#include "evolution/individual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace varnok {
namespace {

Individual withFitness(double fitness, int tag) {
  Individual individual;
  individual.appendGene(tag);
  individual.setFitness(fitness);
  return individual;
}

TEST(Individual, Genes) {
  Individual source;
  EXPECT_EQ(source.geneCount(), 0);
  EXPECT_EQ(source.getFitness(), 0.0);
  for (int gene : {5, 2, 7}) source.appendGene(gene);
  source.setGene(1, 9);
  source.setFitness(0.25);
  EXPECT_EQ(source.geneCount(), 3);
  EXPECT_EQ(std::vector<int>(source.genes().begin(), source.genes().end()), (std::vector<int>{5, 9, 7}));
  EXPECT_EQ(source.getFitness(), 0.25);
}

// NaN compares false with every number, so a plain > would tie it with both 0.5 and 0.2 although
// those two differ, and a sort could not rely on that.
TEST(Individual, FitterThanIsStrictWithNaNLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Individual a = withFitness(0.5, 0);
  const Individual b = withFitness(0.2, 0);
  const Individual n = withFitness(nan, 0);
  EXPECT_FALSE(fitterThan(a, a));
  EXPECT_TRUE(fitterThan(a, b));
  EXPECT_FALSE(fitterThan(b, a));
  EXPECT_TRUE(fitterThan(b, n));
  EXPECT_FALSE(fitterThan(n, b));
  EXPECT_FALSE(fitterThan(n, n));
  EXPECT_TRUE(fitterThan(withFitness(-1e300, 0), n));
}

TEST(Individual, SortIsBestFirstAndStable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Individual> population{withFitness(0.2, 0), withFitness(nan, 1), withFitness(0.5, 2),
                                     withFitness(0.5, 3), withFitness(0.1, 4), withFitness(nan, 5)};
  sortBestFirst(population);
  std::vector<int> order;
  for (const Individual& individual : population) order.push_back(individual.getGene(0));
  // Tags 2 and 3 share 0.5, and tags 1 and 5 are both NaN: each pair must keep its input order.
  EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 4, 1, 5}));
}

}  // namespace
}  // namespace varnok
