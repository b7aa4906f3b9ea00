#include "covers/cover_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "cover.h"
#include "covers/consensus_files.h"

namespace varnok::tools {
namespace {

// Two covers written as text, one community per line, over one name table.
struct CoverPair {
  CoverPair(std::string first, std::string second) : xText(std::move(first)), yText(std::move(second)) {
    x = readCover(xText, names);
    y = readCover(yText, names);
  }
  std::string xText, yText;
  NameTable names;
  Cover x, y;
  int universe() const { return names.size(); }
};

struct Scores {
  OverlappingNmi nmi;
  double omega;
  BestMatchF1 f1;
};

Scores score(const CoverPair& pair) {
  return {overlappingNmi(pair.x, pair.y, pair.universe()), omegaIndex(pair.x, pair.y, pair.universe()),
          bestMatchF1(pair.x, pair.y, pair.universe())};
}

TEST(CoverMeasures, IdenticalCoversScoreOne) {
  // A community of every node carries no information: in LFK's mean it
  // counts as unexplained, so only covers without one reach 1 there.
  const struct {
    const char* cover;
    double lfk;
  } cases[] = {{"a b c\nc d e\nf g\n", 1.0}, {"a b\n", 0.0}, {"a b c d\n", 0.0}, {"x\ny\nx y z\n", 1.0 - 1.0 / 3.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cover);
    const Scores s = score(CoverPair(c.cover, c.cover));
    EXPECT_DOUBLE_EQ(s.nmi.max, 1.0);
    EXPECT_NEAR(s.nmi.lfk, c.lfk, 1e-12);
    EXPECT_DOUBLE_EQ(s.omega, 1.0);
    EXPECT_DOUBLE_EQ(s.f1.mean, 1.0);
  }
}

TEST(CoverMeasures, OneWholeCommunityExplainsNothing) {
  // One community of all eight nodes against two halves: no information in
  // common, by either normalisation (LFK's gave 0.5 when a community without
  // entropy counted as explained).
  const Scores s = score(CoverPair("0 1 2 3 4 5 6 7\n", "0 1 2 3\n4 5 6 7\n"));
  EXPECT_NEAR(s.nmi.lfk, 0.0, 1e-12);
  EXPECT_NEAR(s.nmi.max, 0.0, 1e-12);
}

TEST(CoverMeasures, CoversThatShareNoNodeScoreZero) {
  // Universe {a, b, c, d}; neither community explains the other.
  const Scores s = score(CoverPair("a b\n", "c d\n"));
  EXPECT_EQ(s.nmi.max, 0.0);
  EXPECT_EQ(s.nmi.lfk, 0.0);
  EXPECT_EQ(s.f1.mean, 0.0);
  // Omega is below chance here. Of the 6 pairs, 4 share nothing in both covers
  // (observed 4/6); pairs sharing 0/1 communities: 5/1 in each cover, so the
  // expected agreement is (5*5 + 1*1)/36 = 26/36, and
  // Omega = (24/36 - 26/36) / (1 - 26/36) = -2/10.
  EXPECT_NEAR(s.omega, -0.2, 1e-12);
}

TEST(CoverMeasures, WorkedExampleOfTheMutualInformations) {
  // Universe {a, b, c, d}, N = 4. X = {a,b}, {c,d}; Y = {a,b,c}, {d}.
  // h(p) = -p log2 p: h(1/4) = 1/2, h(1/2) = 1/2, h(3/4) = 3/4 (2 - log2 3).
  // H(X_k) = 1; H(Y_1) = H(Y_2) = h(1/4) + h(3/4) = 2 - 3/4 log2 3 =: e.
  // X_1|Y_1: P11 = 2/4, P10 = 0, P01 = 1/4, P00 = 1/4; accepted (1 > 1/2);
  //   H = 3/2 - e. X_1|Y_2 is rejected (1/2 > 1 fails), so H(X_1|Y) = 3/2 - e,
  //   and by symmetry H(X_2|Y) = 3/2 - e (given Y_2; Y_1 is rejected).
  // Y_1|X_1: P11 = 2/4, P(Y only) = 1/4, P(X only) = 0, P00 = 1/4; H = 3/2 - 1
  //   = 1/2; likewise H(Y_2|X) = 1/2 (given X_2).
  // lfk = 1 - ((3/2 - e) + (1/2) / e) / 2;
  // max: H(X) = 2, H(Y) = 2e, I = (2 - (3 - 2e) + 2e - 1) / 2 = 2e - 1, over 2.
  const Scores s = score(CoverPair("a b\nc d\n", "a b c\nd\n"));
  const double e = 2.0 - 0.75 * std::log2(3.0);
  EXPECT_NEAR(s.nmi.lfk, 1.0 - ((1.5 - e) + 0.5 / e) / 2.0, 1e-12);
  EXPECT_NEAR(s.nmi.max, (2.0 * e - 1.0) / 2.0, 1e-12);
  // F1: {a,b} best with {a,b,c}: 2*2/5 = 4/5; {c,d} best with {d}: 2*1/3 = 2/3;
  // the other way round the same two matches, so both ways (4/5 + 2/3) / 2 = 11/15.
  EXPECT_NEAR(s.f1.xToY, 11.0 / 15.0, 1e-12);
  EXPECT_NEAR(s.f1.yToX, 11.0 / 15.0, 1e-12);
  EXPECT_NEAR(s.f1.mean, 11.0 / 15.0, 1e-12);
}

TEST(CoverMeasures, WorkedExampleOfOmega) {
  // Universe {a, b, c, d}: X = {a,b}, {c,d}; Y = {a,b}, {c}, {d}.
  // Shared counts per pair (X, Y): ab (1,1), cd (1,0), and ac ad bc bd (0,0):
  // observed agreement 5/6. Pairs at 0/1 shared: X 4/2, Y 5/1, so expected
  // (4*5 + 2*1)/36 = 11/18, and Omega = (5/6 - 11/18) / (1 - 11/18) = 4/7.
  EXPECT_NEAR(score(CoverPair("a b\nc d\n", "a b\nc\nd\n")).omega, 4.0 / 7.0, 1e-12);
  // A pair in two communities of X and one of Y does not agree: universe
  // {a,b,c}, X = {a,b}, {a,b,c}; Y = {a,b,c}. ab (2,1), ac (1,1), bc (1,1):
  // observed 2/3; X has 2 pairs at 1 and 1 at 2, Y 3 at 1: expected 6/9.
  EXPECT_NEAR(score(CoverPair("a b\na b c\n", "a b c\n")).omega, 0.0, 1e-12);
}

// The definitions taken literally: every pair of communities, every pair of nodes.
double literalEntropy(long long size, double n) {
  const auto h = [](double p) { return p > 0 ? -p * std::log2(p) : 0.0; };
  return h(size / n) + h((n - size) / n);
}

std::vector<double> literalConditional(const Cover& x, const Cover& y, int universe) {
  const auto h = [](double p) { return p > 0 ? -p * std::log2(p) : 0.0; };
  const double n = universe;
  std::vector<double> result;
  for (const auto& a : x.communities) {
    double best = literalEntropy(static_cast<long long>(a.size()), n);
    for (const auto& b : y.communities) {
      long long shared = 0;
      for (const int u : a)
        for (const int v : b) shared += u == v;
      const double sa = static_cast<double>(a.size()), sb = static_cast<double>(b.size()),
                   c = static_cast<double>(shared);
      const double p11 = h(c / n), p10 = h((sa - c) / n), p01 = h((sb - c) / n), p00 = h((n - sa - sb + c) / n);
      if (p11 + p00 > p01 + p10)
        best = std::min(best, p11 + p10 + p01 + p00 - literalEntropy(static_cast<long long>(b.size()), n));
    }
    result.push_back(best);
  }
  return result;
}

double literalOmega(const Cover& x, const Cover& y, int universe) {
  const auto shared = [](const Cover& cover, int u, int v) {
    int count = 0;
    for (const auto& community : cover.communities) {
      bool hasU = false, hasV = false;
      for (const int w : community) {
        hasU |= w == u;
        hasV |= w == v;
      }
      count += hasU && hasV;
    }
    return count;
  };
  std::map<int, double> inX, inY;
  double agree = 0, pairs = 0;
  for (int u = 0; u < universe; ++u)
    for (int v = u + 1; v < universe; ++v) {
      const int a = shared(x, u, v), b = shared(y, u, v);
      inX[a] += 1;
      inY[b] += 1;
      agree += a == b;
      pairs += 1;
    }
  double expected = 0;
  for (const auto& [j, count] : inX) expected += count * inY[j];
  expected /= pairs * pairs;
  return expected == 1.0 ? 1.0 : (agree / pairs - expected) / (1.0 - expected);
}

std::string randomCover(std::mt19937& random, int nodes, int communities, int largest) {
  std::string text;
  for (int k = 0; k < communities; ++k) {
    const int size = 1 + static_cast<int>(random() % largest);
    for (int i = 0; i < size; ++i) text.append("n").append(std::to_string(random() % nodes)).append(" ");
    text += "\n";
  }
  return text;
}

TEST(CoverMeasures, SparseComputationsMatchTheDefinitions) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 60; ++round) {
    // Some rounds have communities of more than half the nodes, the only
    // ones that a disjoint community can be explained by.
    const int nodes = 4 + static_cast<int>(random() % 30);
    const int largest = round % 3 == 0 ? nodes : 1 + nodes / 3;
    const CoverPair pair(randomCover(random, nodes, 1 + static_cast<int>(random() % 6), largest),
                         randomCover(random, nodes, 1 + static_cast<int>(random() % 6), largest));
    SCOPED_TRACE(pair.xText + "--\n" + pair.yText);
    const int n = pair.universe();
    const std::vector<double> xGivenY = literalConditional(pair.x, pair.y, n);
    const std::vector<double> yGivenX = literalConditional(pair.y, pair.x, n);
    double hx = 0, hy = 0, cx = 0, cy = 0, nx = 0, ny = 0;
    for (std::size_t k = 0; k < xGivenY.size(); ++k) {
      const double entropy = literalEntropy(static_cast<long long>(pair.x.communities[k].size()), n);
      hx += entropy;
      cx += xGivenY[k];
      nx += entropy > 0 ? xGivenY[k] / entropy : 1.0;
    }
    for (std::size_t l = 0; l < yGivenX.size(); ++l) {
      const double entropy = literalEntropy(static_cast<long long>(pair.y.communities[l].size()), n);
      hy += entropy;
      cy += yGivenX[l];
      ny += entropy > 0 ? yGivenX[l] / entropy : 1.0;
    }
    const OverlappingNmi nmi = overlappingNmi(pair.x, pair.y, n);
    EXPECT_NEAR(nmi.lfk,
                1.0 - (nx / static_cast<double>(xGivenY.size()) + ny / static_cast<double>(yGivenX.size())) / 2.0,
                1e-12);
    const double largestEntropy = std::max(hx, hy);
    EXPECT_NEAR(nmi.max, largestEntropy > 0 ? (hx - cx + hy - cy) / 2.0 / largestEntropy : 1.0, 1e-12);
    EXPECT_NEAR(omegaIndex(pair.x, pair.y, n), literalOmega(pair.x, pair.y, n), 1e-12);
  }
}

TEST(Agreement, BeyondSixtyFourRunsAFixedSampleOfPairsIsMeasured) {
  // 65 runs: 30 copies of one cover and 35 of another that shares nothing
  // with it. All 2 080 pairs: 435 + 595 agree (1), 1 050 do not (0), so the
  // median is 0; a fair sample of 2 016 of them gives that too.
  std::vector<Cover> covers;
  for (int k = 0; k < 65; ++k)
    covers.push_back(Cover{k < 30 ? std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, 5}}
                                  : std::vector<std::vector<int>>{{0, 3}, {1, 4}, {2, 5}}});
  EXPECT_EQ(measuredPairs(64), 2016u);
  EXPECT_EQ(measuredPairs(65), 2016u);
  EXPECT_EQ(measuredPairs(3), 3u);
  EXPECT_EQ(sampledPairsNote(64), "");
  EXPECT_EQ(sampledPairsNote(65), " (2016 of the 2080 pairs drawn)");
  const std::optional<double> median = medianPairwiseNmi(covers, 6);
  ASSERT_TRUE(median);
  // The same covers in another order and on more threads: the same bits.
  std::vector<Cover> reversed(covers.rbegin(), covers.rend());
  EXPECT_EQ(medianPairwiseNmi(reversed, 6, 3), median);
  // 60 copies and 5 others: the sample's median is that of the copies.
  for (int k = 30; k < 60; ++k) covers[static_cast<std::size_t>(k)] = covers[0];
  EXPECT_DOUBLE_EQ(medianPairwiseNmi(covers, 6).value_or(-1.0), 1.0);
  // Asked to stop, it measures no more and gives none.
  EXPECT_FALSE(medianPairwiseNmi(covers, 6, 2, [] { return true; }));
}

TEST(Cover, ReadsLinesAsCommunities) {
  NameTable names;
  // A TAB line splits on TABs only (names with spaces); a name repeated in a
  // line counts once; comments and empty lines are no communities.
  const std::string text = "# found by varnok\n0\t1\t2\t\nNew York\tBoston\tNew York\n\n  a  b \r\n";
  const Cover cover = readCover(text, names);
  ASSERT_EQ(cover.communities.size(), 3u);
  EXPECT_EQ(cover.communities[0], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(cover.communities[1], (std::vector<int>{3, 4}));
  EXPECT_EQ(names.name(3), "New York");
  EXPECT_EQ(cover.communities[2], (std::vector<int>{5, 6}));
  EXPECT_EQ(cover.emptyLines, 1u);
}

}  // namespace
}  // namespace varnok::tools
