// The consensus of several covers: which communities recur, with what
// members, in what order, and that the order of the covers changes nothing.
#include "covers/consensus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

}  // namespace
}  // namespace varnok
