// The consensus of several covers: which communities recur, with what
// members, in what order, and that the order of the covers changes nothing.
#include "covers/consensus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "covers/consensus_files.h"
#include "covers/similar_sets.h"

namespace varnok {
namespace {

using Cover = std::vector<std::vector<int>>;

// Three runs of one network of ten nodes: {0..4} recurs in all three (one
// run adds node 5), {6..9} in two, and one run has a stray {5, 6}.
const std::vector<Cover> kRuns = {
    {{0, 1, 2, 3, 4}, {6, 7, 8, 9}},
    {{0, 1, 2, 3, 4, 5}, {5, 6}},
    {{4, 3, 2, 1, 0}, {9, 8, 7, 6}},
};

TEST(Consensus, KeepsWhatRecursWithTheMembersOfMostRuns) {
  const Consensus consensus = consensusOf(kRuns, 10);
  ASSERT_EQ(consensus.coverCount, 3u);
  ASSERT_EQ(consensus.groups.size(), 3u);
  const ConsensusGroup& first = consensus.groups[0];
  EXPECT_TRUE(first.kept);
  EXPECT_EQ(first.covers, 3);
  EXPECT_DOUBLE_EQ(first.share, 1.0);
  EXPECT_EQ(first.members, (std::vector<int>{0, 1, 2, 3, 4}));  // 5 is in one of three: out
  EXPECT_EQ(first.memberCounts, (std::vector<int>{3, 3, 3, 3, 3}));
  const ConsensusGroup& second = consensus.groups[1];
  EXPECT_TRUE(second.kept);
  EXPECT_EQ(second.covers, 2);
  EXPECT_EQ(second.members, (std::vector<int>{6, 7, 8, 9}));
  // The stray pair: found once, not kept, listed last.
  EXPECT_FALSE(consensus.groups[2].kept);
  EXPECT_EQ(consensus.groups[2].members, (std::vector<int>{5, 6}));
}

TEST(Consensus, TheOrderOfTheCoversChangesNothing) {
  const Consensus expected = consensusOf(kRuns, 10);
  std::vector<Cover> runs = kRuns;
  std::sort(runs.begin(), runs.end());
  do {
    const Consensus consensus = consensusOf(runs, 10);
    ASSERT_EQ(consensus.groups.size(), expected.groups.size());
    for (std::size_t g = 0; g < expected.groups.size(); ++g) {
      EXPECT_EQ(consensus.groups[g].members, expected.groups[g].members);
      EXPECT_EQ(consensus.groups[g].covers, expected.groups[g].covers);
    }
  } while (std::next_permutation(runs.begin(), runs.end()));
}

TEST(Consensus, TwoCommunitiesOfOneRunNeverShareAGroup) {
  // The second run splits what the first has whole; each half is alike
  // enough, but only one of them may join the first run's community.
  const std::vector<Cover> runs = {{{0, 1, 2, 3, 4, 5}}, {{0, 1, 2, 3}, {2, 3, 4, 5}}};
  const Consensus consensus = consensusOf(runs, 6, {0.5, 0.5});
  ASSERT_EQ(consensus.groups.size(), 2u);
  EXPECT_EQ(consensus.groups[0].covers, 2);
  EXPECT_EQ(consensus.groups[1].covers, 1);
}

TEST(Consensus, JaccardAtTheThresholdJoins) {
  // {0, 1} and {0, 1, 2, 3}: a Jaccard similarity of exactly 1/2.
  const std::vector<Cover> atHalf = {{{0, 1, 2, 3}}, {{0, 1}}};
  EXPECT_EQ(consensusOf(atHalf, 4, {0.5, 0.5}).groups.size(), 1u);
  EXPECT_EQ(consensusOf(atHalf, 4, {0.51, 0.5}).groups.size(), 2u);
}

TEST(Consensus, NothingKeptWhenEveryRunDisagrees) {
  const std::vector<Cover> runs = {{{0, 1}}, {{2, 3}}, {{4, 5}}};
  const Consensus consensus = consensusOf(runs, 6);
  ASSERT_EQ(consensus.groups.size(), 3u);
  EXPECT_TRUE(std::none_of(consensus.groups.begin(), consensus.groups.end(),
                           [](const ConsensusGroup& group) { return group.kept; }));
}

TEST(Consensus, OneRunAloneIsNoConsensus) {
  // With two runs, a half is one run: what only one of them found is out.
  const std::vector<Cover> runs = {{{0, 1, 2}, {3, 4, 5}}, {{0, 1, 2}, {6, 7}}};
  const Consensus consensus = consensusOf(runs, 8);
  ASSERT_EQ(consensus.groups.size(), 3u);
  EXPECT_TRUE(consensus.groups[0].kept);
  EXPECT_EQ(consensus.groups[0].members, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(consensus.groups[1].kept);
  EXPECT_FALSE(consensus.groups[2].kept);
  // A single cover is its own consensus.
  EXPECT_TRUE(consensusOf({runs[0]}, 8).groups[1].kept);
}

TEST(Consensus, AnOverLargeCommunityDoesNotSplitTheCopiesOfATrueOne) {
  // {0..9} recurs in five of seven runs: twice whole, twice as {0..5, 14,
  // 15} (Jaccard 1/2 with the whole), and once inside {0..13}, which is
  // alike the whole (10/14) but not the smaller copies (6/16). Led by the
  // largest, the copies fell into two groups of 3 and 2 runs, neither kept.
  const Cover large = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
  const Cover whole = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const Cover part = {{0, 1, 2, 3, 4, 5, 14, 15}};
  const Cover other = {{20, 21, 22}};
  const std::vector<Cover> runs = {large, whole, whole, part, part, other, other};
  const Consensus consensus = consensusOf(runs, 23);
  ASSERT_FALSE(consensus.groups.empty());
  EXPECT_TRUE(consensus.groups[0].kept);
  EXPECT_EQ(consensus.groups[0].covers, 5);
  EXPECT_EQ(consensus.groups[0].members, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_FALSE(consensus.groups[1].kept);  // {20, 21, 22}: two of seven
}

std::size_t sharedOf(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both.size();
}

double similarity(const std::vector<int>& a, const std::vector<int>& b) {
  return static_cast<double>(sharedOf(a, b)) / static_cast<double>(a.size() + b.size() - sharedOf(a, b));
}

// A draw in 0..n-1 from a generator whose outputs the standard fixes.
int draw(std::mt19937& random, int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

TEST(Consensus, MoreRunsNeverLoseWhatHalfOfThemFoundAlike) {
  // A true community of 20 of 100 nodes. Every other run finds a copy with
  // one node swapped (any two copies: Jaccard 18/22 or more); the rest
  // find it with 8 more nodes (Jaccard 20/28 at most with a copy), or not at
  // all. Every run also has communities of random nodes. However many
  // runs, half of which (two or more) found it, the consensus keeps it.
  std::mt19937 random(42);
  std::vector<int> truth(20);
  std::iota(truth.begin(), truth.end(), 0);
  std::vector<Cover> runs;
  for (int run = 0; run < 32; ++run) {
    Cover& cover = runs.emplace_back();
    std::vector<int> found = truth;
    if (run % 2 == 0) {
      found[static_cast<std::size_t>(draw(random, 20))] = 20 + draw(random, 80);
    } else if (run % 4 == 1) {
      for (int extra = 0; extra < 8; ++extra) found.push_back(20 + draw(random, 80));
    } else {
      found.clear();
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (!found.empty()) cover.push_back(found);
    for (int c = 0; c < 4; ++c) {
      std::vector<int> noise;
      for (int n = 0; n < 10 + draw(random, 20); ++n) noise.push_back(draw(random, 100));
      std::sort(noise.begin(), noise.end());
      noise.erase(std::unique(noise.begin(), noise.end()), noise.end());
      cover.push_back(noise);
    }
  }
  for (std::size_t k = 3; k <= runs.size(); ++k) {
    const Consensus consensus = consensusOf({runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(k)}, 100);
    const bool kept = std::any_of(consensus.groups.begin(), consensus.groups.end(), [&](const ConsensusGroup& g) {
      return g.kept && similarity(g.members, truth) >= 0.7;
    });
    EXPECT_TRUE(kept) << k << " runs";
  }
}

// Every pair of sets with a Jaccard similarity of at least the threshold,
// measured one by one.
std::vector<SimilarPair> similarPairsOneByOne(const std::vector<std::vector<int>>& sets, double threshold) {
  std::vector<SimilarPair> pairs;
  for (std::size_t a = 0; a < sets.size(); ++a)
    for (std::size_t b = a + 1; b < sets.size(); ++b)
      if (similarity(sets[a], sets[b]) >= threshold)
        pairs.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                         static_cast<std::uint32_t>(sharedOf(sets[a], sets[b]))});
  return pairs;
}

TEST(SimilarSets, FindsEveryPairThatAComparisonOfAllPairsFinds) {
  // Random sets around a few centres, with a hub (node 0) in most of them,
  // at thresholds where the products with sizes land on whole numbers
  // (0.1 * 30 rounds above 3).
  std::mt19937 random(7);
  std::vector<std::vector<int>> sets;
  for (int s = 0; s < 300; ++s) {
    const int centre = 1 + 30 * draw(random, 6);
    std::vector<int> set;
    for (int n = 0; n < 1 + draw(random, 30); ++n) set.push_back(centre + draw(random, 10 + draw(random, 40)));
    if (draw(random, 4) != 0) set.push_back(0);
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    sets.push_back(set);
  }
  sets.push_back({1, 2, 3});
  sets.push_back({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});  // 3/30 with the one before
  std::vector<const std::vector<int>*> pointers;
  for (const auto& set : sets) pointers.push_back(&set);
  for (const double threshold : {0.1, 0.3, 0.5, 0.7, 1.0}) {
    std::vector<SimilarPair> fast = similarPairs(pointers, 250, threshold);
    std::sort(fast.begin(), fast.end(), [](const SimilarPair& a, const SimilarPair& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    const std::vector<SimilarPair> slow = similarPairsOneByOne(sets, threshold);
    ASSERT_EQ(fast.size(), slow.size()) << threshold;
    for (std::size_t p = 0; p < slow.size(); ++p) {
      EXPECT_EQ(fast[p].first, slow[p].first) << threshold;
      EXPECT_EQ(fast[p].second, slow[p].second) << threshold;
      EXPECT_EQ(fast[p].shared, slow[p].shared) << threshold;
    }
  }
}

TEST(Consensus, SaysWhenItIsNotToBeTrusted) {
  const struct {
    std::optional<double> agreement;
    std::size_t covered, nodes;
    std::vector<const char*> said;  // the start of each warning
  } cases[] = {
      {0.5, 60, 100, {}},
      {0.3, 50, 100, {}},  // both at their bounds: trusted
      {std::nullopt, 100, 100, {}},
      {0.299, 100, 100, {"the runs agree at a median ONMI of only 0.299 (below 0.3)"}},
      {0.9, 49, 100, {"the consensus puts only 49 of the 100 nodes (49 %) in a community"}},
      {0.05, 0, 10, {"the runs agree at a median ONMI of only 0.050", "the consensus puts only 0 of the 10 nodes"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> said = distrustWarnings(c.agreement, c.covered, c.nodes);
    ASSERT_EQ(said.size(), c.said.size()) << c.covered;
    for (std::size_t k = 0; k < said.size(); ++k) {
      EXPECT_EQ(said[k].rfind(c.said[k], 0), 0u) << said[k];
      EXPECT_NE(said[k].find("; try "), std::string::npos) << said[k];  // and what to try
    }
  }
}

}  // namespace
}  // namespace varnok
