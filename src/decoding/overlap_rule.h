#pragma once

#include <span>
#include <vector>

namespace varnok {

// Decides which communities a shared node leaves, given its gain in each (its
// community's mean internal degree with it minus without it), in membership
// order. Sets leave[i] for each community it leaves; returns whether it
// leaves any.
//
// A node helps where its gain is at least 0.001. If it helps somewhere, it
// leaves the communities where its gain is not at least 0.0; otherwise it
// stays only in the first community of largest gain. The comparisons are
// ordered IEEE comparisons, so a NaN gain never helps, never becomes best,
// is kept when the node helps nowhere and counts as negative when it helps.
bool chooseCommunitiesToLeave(std::span<const double> gains, std::vector<char>& leave);

}  // namespace varnok
