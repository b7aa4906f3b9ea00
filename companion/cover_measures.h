#pragma once

#include <vector>

#include "cover.h"

namespace varnok::tools {

// Two communities, one from each cover, and how many nodes they share.
struct Overlap {
  int first = 0;   // community of the first cover
  int second = 0;  // community of the second cover
  int shared = 0;
};

// Every pair of communities (first from `a`, second from `b`) that share a
// node, ordered by `first`. Linear in the sum over nodes of the product of
// their membership counts in the two covers.
std::vector<Overlap> overlapsOf(const Cover& a, const Cover& b, int nodeCount);

// The same pairs seen from the second cover: first and second exchanged,
// ordered by the new first (a counting sort; `secondCount` communities).
std::vector<Overlap> swapped(const std::vector<Overlap>& overlaps, std::size_t secondCount);

// Overlapping normalised mutual information (each community a binary
// variable over the `universe` nodes; a community's conditional entropy is
// its smallest one given a community of the other cover that passes the
// acceptance test of Lancichinetti, Fortunato and Kertesz, else its own
// entropy). Both normalisations in use are computed:
//   lfk = 1 - (mean_k H(X_k|Y)/H(X_k) + mean_l H(Y_l|X)/H(Y_l)) / 2
//   max = (H(X) - H(X|Y) + H(Y) - H(Y|X)) / 2 / max(H(X), H(Y))  (McDaid et al.)
// A community holding every node carries no information: it counts as
// unexplained (1) in lfk's mean and adds nothing to max. Cost: the overlaps, plus for a
// community holding at least half the universe a pass over the other cover
// (only then can a disjoint community pass the acceptance test).
struct OverlappingNmi {
  double lfk = 0;
  double max = 0;
};
OverlappingNmi overlappingNmi(const Cover& x, const Cover& y, int universe);

// The Omega index: agreement on how many communities each pair of nodes of
// the universe shares, corrected for chance. Nodes with the same
// memberships in both covers are handled as one class, so the cost is the
// sum over communities of the square of their distinct classes.
double omegaIndex(const Cover& x, const Cover& y, int universe);

// Average best-match F1 (2|A∩B| / (|A| + |B|)): for each community of one
// cover its best match in the other, averaged; both ways, and their mean.
struct BestMatchF1 {
  double xToY = 0;
  double yToX = 0;
  double mean = 0;
};
BestMatchF1 bestMatchF1(const Cover& x, const Cover& y, int universe);

}  // namespace varnok::tools
