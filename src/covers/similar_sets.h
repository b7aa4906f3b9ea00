#pragma once

#include <cstddef>
#include <vector>

namespace varnok {

// Two sets whose Jaccard similarity is at least a threshold: `first` <
// `second`, their places in the list given.
struct SimilarPair {
  std::size_t first = 0;
  std::size_t second = 0;
  double jaccard = 0.0;
};

// Every pair of `sets` (each ascending, of numbers 0..universe-1, none
// empty) with a Jaccard similarity of at least `threshold` (above 0), in an
// order fixed by the sets. A prefix-filtered join: a set is read in the order of
// its rarest numbers first, and two sets are compared only when their short
// prefixes share a number, so that a number in most sets (a hub) makes no
// candidates. Costs the sorting of the sets plus, for each candidate pair,
// their two sizes; the candidates are few beyond the pairs returned.
std::vector<SimilarPair> similarPairs(const std::vector<const std::vector<int>*>& sets, int universe, double threshold);

}  // namespace varnok
