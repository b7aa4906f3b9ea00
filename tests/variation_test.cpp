/*
 * Checks the drawing of genomes, mutation and crossover, both for the genes they leave and for how
 * many random draws they use. Seeds are fixed, so two streams with the same seed can be compared:
 * one goes through the code under test, the other gives the expected draws. Path networks supply
 * edges with neighbours and matchings supply edges without, while genomes start with values that
 * show which genes were changed or where they came from.
 */
#include "evolution/variation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/gbk_texts.h"
#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "reference_variation.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::makeNetwork;

// Edge v joins nodes v and v + 1, so from two edges upwards every edge shares a node with another.
// A single edge has no neighbour, and 0 gives an empty network.
Network pathOf(int edgeCount) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 0; v < edgeCount; ++v) edges.push_back({v, v + 1});
  return makeNetwork(edges);
}

// Edge v joins nodes 2v and 2v + 1, so no two edges share a node and none has a neighbour.
Network matchingOf(int edgeCount) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 0; v < edgeCount; ++v) edges.push_back({2 * v, 2 * v + 1});
  return makeNetwork(edges);
}

Individual selfPointing(int edgeCount) {
  Individual individual;
  for (int e = 0; e < edgeCount; ++e) individual.appendGene(e);
  return individual;
}

// How many raw draws the operation took from a stream seeded with `seed`.
template <typename Operation>
int drawsTaken(Operation operation, std::uint32_t seed = 5) {
  RandomStream random(seed);
  operation(random);
  // The three values after the operation are looked up in a fresh stream of the same seed, and the
  // offset where they occur is the number of draws taken. After two draws they are values 2, 3 and
  // 4 of the stream, so the answer is 2. Three in a row make a chance match at an earlier offset
  // unlikely.
  const std::vector<int> next{random.raw(), random.raw(), random.raw()};
  RandomStream again(seed);
  std::vector<int> stream;
  for (int i = 0; i < 100000; ++i) stream.push_back(again.raw());
  for (std::size_t taken = 0; taken + 3 <= stream.size(); ++taken) {
    if (std::equal(next.begin(), next.end(), stream.begin() + static_cast<long>(taken))) return static_cast<int>(taken);
  }
  // Reached when the operation took more than 99,997 draws or left the stream somewhere the same
  // seed does not lead.
  return -1;
}

// A genome drawn at once is the genes drawn edge by edge, the stream left
// where they leave it: lone edges (which take no draw) among the others, at
// sizes on either side of how far ahead the genome's entries are chosen.
TEST(DrawGenome, GivesTheGenesDrawnOneByOne) {
  // Shapes the networks only, apart from the streams being compared, so it cannot shift their
  // draws.
  std::mt19937 shape(3);
  for (const int edgeCount : {1, 2, 31, 32, 33, 64, 500}) {
    // Nodes 0 to 11 share the edges; each lone edge has two nodes of its own.
    std::vector<std::pair<int, int>> edges;
    int nextLoneNode = 12;
    for (int e = 0; e < edgeCount; ++e) {
      if (shape() % 4 == 0) {
        edges.push_back({nextLoneNode, nextLoneNode + 1});
        nextLoneNode += 2;
      } else {
        // One end is in 0 to 4 and the other in 5 to 11, so an edge never joins a node to itself,
        // though parallel edges do occur.
        edges.push_back({static_cast<int>(shape() % 5), 5 + static_cast<int>(shape() % 7)});
      }
    }
    const Network network = makeNetwork(edges);
    RandomStream oneByOne(41);
    std::vector<int> expected;
    int pointingElsewhere = 0;
    for (int e = 0; e < network.edgeCount(); ++e) {
      expected.push_back(drawGene(network, e, oneByOne));
      pointingElsewhere += expected.back() != e;
    }
    // The seed must equal that of oneByOne, or the two genomes would have nothing in common.
    RandomStream atOnce(41);
    std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
    drawGenome(network, atOnce, genes);
    EXPECT_EQ(genes, expected) << edgeCount;
    // Equal genes alone would not show a draw too many or too few at the end; the state of the
    // stream does.
    EXPECT_EQ(atOnce.state(), oneByOne.state()) << edgeCount;
    if (edgeCount > 30) {
      // Guards against a pass in which nearly all genes simply point to their own edge. The
      // smallest networks may have few neighbours, so they are exempt.
      EXPECT_GT(pointingElsewhere, edgeCount / 3) << edgeCount;
    }
  }
}

TEST(Mutate, NumberOfDraws) {
  struct Case {
    int edges;
    bool hasNeighbours;
    int draws;  // one for the position, one more for the gene where the edge has neighbours
  };
  // Divided by the draws per position, 19 edges give 9 positions in both kinds of network (18 / 2
  // and 9 / 1), while 20 and 10,000 edges give 20. The pairs at 19 and 20 pin down where the
  // number jumps.
  const Case cases[] = {{0, true, 0},      {1, true, 0},   {19, true, 18}, {20, true, 40},
                        {10000, true, 40}, {19, false, 9}, {20, false, 20}};
  Output quiet(nullptr);
  for (const Case& c : cases) {
    const Network network = c.hasNeighbours ? pathOf(c.edges) : matchingOf(c.edges);
    Individual individual = selfPointing(c.edges);
    EXPECT_EQ(drawsTaken([&](RandomStream& random) { testing::mutate(individual, network, random, quiet); }), c.draws)
        << c.edges << " edges";
  }
}

TEST(Mutate, EdgesWithoutNeighboursPointToThemselves) {
  const Network network = matchingOf(30);
  Individual individual;
  for (int e = 0; e < 30; ++e) individual.appendGene((e + 1) % 30);  // deliberately wrong
  RandomStream random(3);
  Output quiet(nullptr);
  testing::mutate(individual, network, random, quiet);
  int selfPointing = 0;
  for (int e = 0; e < 30; ++e) {
    // A gene that was picked must now be its own edge, and one that was not keeps its starting
    // value; no third value may appear.
    EXPECT_TRUE(individual.getGene(e) == e || individual.getGene(e) == (e + 1) % 30);
    selfPointing += individual.getGene(e) == e;
  }
  // Without this the test would also pass if mutate changed nothing.
  EXPECT_GT(selfPointing, 0);
}

TEST(Mutate, ReachesEveryPartOfALargeGenome) {
  // With more than 32 768 genes the position is made of two draws.
  const Network network = matchingOf(100000);
  Individual individual;
  for (int e = 0; e < 100000; ++e) individual.appendGene((e + 1) % 100000);
  RandomStream random(11);
  Output quiet(nullptr);
  for (int round = 0; round < 50; ++round) testing::mutate(individual, network, random, quiet);
  int changedAbove32768 = 0;
  // Genes started at the next edge's id, so one equal to its own id has been mutated.
  for (int e = 32768; e < 100000; ++e) changedAbove32768 += individual.getGene(e) == e;
  // 50 rounds of 20 positions make 1,000 picks, of which about 67 percent, some 670, should fall
  // in this range. Positions that stopped short of 32,768 would leave the count at 0.
  EXPECT_GT(changedAbove32768, 300);
  // These edges have no neighbours and so need no draw for the gene: the 40 are 20 positions of
  // two draws each.
  EXPECT_EQ(drawsTaken([&](RandomStream& random) { testing::mutate(individual, network, random, quiet); }), 40);
}

TEST(Crossover, ExchangesPairsOfGenes) {
  Individual first;
  Individual second;
  for (int i = 0; i < 1000; ++i) {
    first.appendGene(i);
    // The two value ranges, 0 to 999 and 1000 to 1999, do not overlap, so each gene shows which
    // parent it came from.
    second.appendGene(1000 + i);
  }
  first.setFitness(0.5);
  second.setFitness(0.25);
  EXPECT_EQ(drawsTaken([&](RandomStream& random) {
              // Works on copies, so that the parents are still unmixed for the crossing checked
              // below.
              Individual a = first, b = second;
              testing::crossover(a, b, random);
            }),
            1000);
  RandomStream random(8);
  // Replays the draws of the crossing. One is read per gene, in gene order, so the i-th value must
  // decide gene i.
  RandomStream sameDraws(8);
  testing::crossover(first, second, random);
  int exchanged = 0;
  for (int i = 0; i < 1000; ++i) {
    const bool kept = first.getGene(i) == i && second.getGene(i) == 1000 + i;
    const bool swapped = first.getGene(i) == 1000 + i && second.getGene(i) == i;
    EXPECT_TRUE(kept || swapped) << i;
    EXPECT_EQ(swapped, sameDraws.raw() % 2 != 0) << "an odd draw exchanges gene " << i;
    exchanged += swapped;
  }
  // About 500 exchanges are expected; the wide margin only rules out a crossing that strongly
  // favours one side.
  EXPECT_GT(exchanged, 400);
  EXPECT_LT(exchanged, 600);
  // Only genes change places: each individual keeps the fitness it had before the crossing.
  EXPECT_EQ(first.getFitness(), 0.5);
  EXPECT_EQ(second.getFitness(), 0.25);

  // With equal parents an exchange cannot be seen, so both must still be equal whatever the draws
  // are.
  Individual same = selfPointing(50);
  Individual copy = same;
  testing::crossover(same, copy, random);
  EXPECT_EQ(std::vector<int>(same.genes().begin(), same.genes().end()),
            std::vector<int>(copy.genes().begin(), copy.genes().end()));
}

// Each child built alone from the same draws is the genome that crossing
// the pair in place leaves.
TEST(Crossover, ChildrenBuiltAloneMatchThePairCrossedInPlace) {
  Individual first;
  Individual second;
  for (int i = 0; i < 1000; ++i) {
    first.appendGene(i);
    // Values 5000 down to 4001, which never occur in first.
    second.appendGene(5000 - i);
  }
  Individual crossedFirst = first, crossedSecond = second;
  RandomStream pairDraws(31);
  testing::crossover(crossedFirst, crossedSecond, pairDraws);

  // The children need their 1,000 genes beforehand, as crossInto writes into existing storage.
  Individual aloneFirst = selfPointing(1000), aloneSecond = selfPointing(1000);
  // Both streams repeat the seed of pairDraws, so each child meets the same decision at each gene.
  // If gene 7 is exchanged, the first child takes 4993 and the second, built with the parents
  // swapped, takes 7.
  RandomStream firstDraws(31), secondDraws(31);
  crossInto(first.genes(), second.genes(), aloneFirst.genesToWrite(), firstDraws);
  crossInto(second.genes(), first.genes(), aloneSecond.genesToWrite(), secondDraws);
  const auto genesOf = [](const Individual& individual) {
    return std::vector<int>(individual.genes().begin(), individual.genes().end());
  };
  EXPECT_EQ(genesOf(aloneFirst), genesOf(crossedFirst));
  EXPECT_EQ(genesOf(aloneSecond), genesOf(crossedSecond));
  // aloneFirst started with the same genes as first, so this shows that crossInto really wrote to
  // it.
  EXPECT_NE(genesOf(aloneFirst), genesOf(first));
  EXPECT_EQ(drawsTaken([&](RandomStream& random) {
              crossInto(first.genes(), second.genes(), aloneFirst.genesToWrite(), random);
            }),
            1000);
}

}  // namespace
}  // namespace varnok
