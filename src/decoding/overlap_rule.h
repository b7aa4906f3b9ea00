#pragma once

#include <span>
#include <vector>

namespace varnok {

namespace overlap_rule {
inline constexpr double kHelpThreshold = 0.001;
inline constexpr double kNoBestYet = -100.0;
}  // namespace overlap_rule

// Decides which communities a shared node leaves, given its gain in each (its
// community's mean internal degree with it minus without it), in membership
// order. Sets leave[i] for each community it leaves; returns whether it
// leaves any.
//
// A gain of 0.001 or more means the node helps there. A node that helps
// anywhere quits the communities where its gain is not >= 0.0; a node that
// helps nowhere keeps just the first community with the largest gain. All
// tests are plain ordered IEEE comparisons: a NaN gain cannot help or be the
// largest, survives when the node helps nowhere, and is quit like a
// negative gain when the node helps somewhere.
// Called for every shared node of every decoding, so it lives here inline.
inline bool chooseCommunitiesToLeave(std::span<const double> gains, std::vector<char>& leave) {
  const int count = static_cast<int>(gains.size());
  leave.assign(gains.size(), 0);
  bool helps = false;
  for (double gain : gains) helps = helps || gain >= overlap_rule::kHelpThreshold;

  bool leavesAny = false;
  if (helps) {
    for (int i = 0; i < count; ++i) {
      if (!(gains[i] >= 0.0)) leave[i] = leavesAny = true;
    }
    return leavesAny;
  }
  double best = overlap_rule::kNoBestYet;
  int bestAt = -1;
  for (int i = 0; i < count; ++i) {
    if (gains[i] > best) {
      best = gains[i];
      bestAt = i;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (i != bestAt && gains[i] < best + overlap_rule::kHelpThreshold) leave[i] = leavesAny = true;
  }
  return leavesAny;
}


}  // namespace varnok
