#include "decoding/overlap_rule.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varnok {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(OverlapRule, WhichCommunitiesASharedNodeLeaves) {
  struct Case {
    const char* what;
    std::vector<double> gains;
    std::vector<char> leaves;
    std::vector<int> communities = {};  // ascending from 0 when left empty
  };
  const std::vector<Case> cases = {
      {"helps: leaves the negative ones", {-0.2, 1.0}, {1, 0}},
      {"helps: a gain of exactly 0.0 stays", {0.0, 0.001, -1e-9}, {0, 0, 1}},
      {"helps: NaN counts as negative", {kNaN, 0.5, 0.0}, {1, 0, 0}},
      {"helps nowhere: stays only in the first best", {-0.2, -0.2}, {0, 1}},
      {"helps nowhere: the best may come later", {-0.3, 0.0005, -0.1}, {1, 0, 1}},
      {"helps nowhere: within 0.001 of best still leaves", {0.0009, 0.00085}, {0, 1}},
      {"helps nowhere: NaN never becomes best and stays", {kNaN, -0.5, kNaN}, {0, 0, 0}},
      {"all NaN: nothing leaves", {kNaN, kNaN}, {0, 0}},
      {"no gain above -100: leaves those below -99.999", {-100.0, -150.0, kNaN}, {1, 1, 0}},
      {"everything helps: nothing leaves", {1.0, 1.0, 2.0}, {0, 0, 0}},
      // Memberships in the order a node's edges reach them: the tie goes to
      // the lowest community id wherever it stands.
      {"helps nowhere, unordered: the lowest id of the best stays", {-0.2, -0.2, -0.2}, {1, 0, 1}, {7, 2, 5}},
      {"helps nowhere, unordered: -0.0 ties with 0.0", {0.0, -0.0}, {1, 0}, {4, 1}},
      {"helps nowhere, unordered: a larger gain beats a lower id", {-0.2, -0.1}, {1, 0}, {0, 9}},
      {"helps nowhere, unordered: NaN in front", {kNaN, -0.3, -0.3}, {0, 0, 1}, {0, 3, 6}},
  };
  for (const Case& c : cases) {
    std::vector<int> communities = c.communities;
    for (int i = static_cast<int>(communities.size()); i < static_cast<int>(c.gains.size()); ++i)
      communities.push_back(i);
    std::vector<char> leave(c.gains.size(), 7);
    const bool any = chooseCommunitiesToLeave(c.gains, communities, leave);
    EXPECT_EQ(leave, c.leaves) << c.what;
    EXPECT_EQ(any, std::find(c.leaves.begin(), c.leaves.end(), 1) != c.leaves.end()) << c.what;
  }
}

}  // namespace
}  // namespace varnok
