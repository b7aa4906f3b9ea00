/*
 * Marks the communities a shared node leaves, given its gain in each: negative gains go if some
 * gain reaches the threshold, otherwise one best community is kept.
 */
#include "decoding/overlap_rule.h"

namespace varnok {

namespace {
constexpr double kHelpThreshold = 0.001;
constexpr double kNoBestYet = -100.0;
}  // namespace

bool chooseCommunitiesToLeave(std::span<const double> gains, std::vector<char>& leave) {
  const int count = static_cast<int>(gains.size());
  leave.assign(gains.size(), 0);
  bool helps = false;
  for (double gain : gains) helps = helps || gain >= kHelpThreshold;

  bool leavesAny = false;
  if (helps) {
    for (int i = 0; i < count; ++i) {
      // Negated so that NaN, which fails every comparison, leaves too.
      if (!(gains[i] >= 0.0)) leave[i] = leavesAny = true;
    }
    return leavesAny;
  }
  double best = kNoBestYet;
  int bestAt = -1;
  for (int i = 0; i < count; ++i) {
    // Strict, so the first of equal gains stays: -0.5, -0.2, -0.2 keeps index 1.
    if (gains[i] > best) {
      best = gains[i];
      bestAt = i;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (i != bestAt && gains[i] < best + kHelpThreshold) leave[i] = leavesAny = true;
  }
  return leavesAny;
}

}  // namespace varnok
