#pragma once

#include <span>

namespace varnok {

namespace overlap_rule {
inline constexpr double kHelpThreshold = 0.001;
inline constexpr double kNoBestYet = -100.0;
}  // namespace overlap_rule

// Decides which communities a shared node leaves, given its gain in each of
// them (its community's mean internal degree with it minus without it):
// gains[i] belongs to communities[i], in any order. Sets leave[i] (of the same
// size) to whether the node leaves communities[i]; returns whether it leaves
// any.
//
// A gain of 0.001 or more means the node helps there. A node that helps
// anywhere quits the communities where its gain is not >= 0.0; a node that
// helps nowhere keeps just one community of largest gain, the lowest such id,
// and quits the others within 0.001 of it. All tests are plain ordered IEEE
// comparisons: a NaN gain cannot help or be the largest, survives when the
// node helps nowhere, and is quit like a negative gain when the node helps
// somewhere. Called for every shared node of every decoding, so it lives
// here inline.
inline bool chooseCommunitiesToLeave(std::span<const double> gains, std::span<const int> communities,
                                     std::span<char> leave) {
  const int count = static_cast<int>(gains.size());
  bool helps = false;
  for (double gain : gains) helps = helps || gain >= overlap_rule::kHelpThreshold;

  bool leavesAny = false;
  if (helps) {
    for (int i = 0; i < count; ++i) {
      leave[i] = !(gains[i] >= 0.0);
      leavesAny = leavesAny || leave[i];
    }
    return leavesAny;
  }
  double best = overlap_rule::kNoBestYet;
  int bestAt = -1;
  for (int i = 0; i < count; ++i) {
    const bool lowerIdOfEqualGain = bestAt >= 0 && gains[i] == best && communities[i] < communities[bestAt];
    if (gains[i] > best || lowerIdOfEqualGain) {
      best = gains[i];
      bestAt = i;
    }
  }
  for (int i = 0; i < count; ++i) {
    leave[i] = i != bestAt && gains[i] < best + overlap_rule::kHelpThreshold;
    leavesAny = leavesAny || leave[i];
  }
  return leavesAny;
}

}  // namespace varnok
