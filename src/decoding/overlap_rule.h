#pragma once

#include <span>
#include <vector>

namespace varnok {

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
bool chooseCommunitiesToLeave(std::span<const double> gains, std::vector<char>& leave);

}  // namespace varnok
