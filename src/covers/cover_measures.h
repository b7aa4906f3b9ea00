#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "../common/helper_threads.h"
#include "../covers/cover.h"

namespace varnok {

// A community of the other cover and how many nodes it shares with the one
// at hand.
struct Shared {
  int community = 0;
  int nodes = 0;
};

// Calls visit(k, shared) for each community k of `a`, in order, with every
// community of `b` that shares a node with it. Nothing but one community's
// overlaps is held at a time: memory is linear in the covers, time linear in
// the sum over nodes of the product of their membership counts.
template <typename Visit>
void forEachOverlap(const Cover& a, const Cover& b, int nodeCount, Visit visit) {
  // Memberships in b, node by node (compressed rows).
  std::vector<int> start(static_cast<std::size_t>(nodeCount) + 1, 0);
  for (const auto& community : b.communities)
    for (const int node : community) ++start[static_cast<std::size_t>(node) + 1];
  for (int node = 0; node < nodeCount; ++node) start[node + 1] += start[node];
  std::vector<int> memberships(static_cast<std::size_t>(start[nodeCount]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int l = 0; l < static_cast<int>(b.communities.size()); ++l)
    for (const int node : b.communities[l]) memberships[fill[node]++] = l;

  std::vector<int> count(b.communities.size(), 0);
  std::vector<Shared> overlaps;
  for (int k = 0; k < static_cast<int>(a.communities.size()); ++k) {
    overlaps.clear();
    for (const int node : a.communities[k])
      for (int slot = start[node]; slot < start[node + 1]; ++slot) {
        const int l = memberships[slot];
        if (count[l]++ == 0) overlaps.push_back({l, 0});
      }
    for (Shared& overlap : overlaps) {
      overlap.nodes = count[overlap.community];
      count[overlap.community] = 0;
    }
    visit(k, static_cast<const std::vector<Shared>&>(overlaps));
  }
}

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

// The median over the pairs of covers of their ONMI (max), none for fewer
// than two covers: how much runs with other seeds agree. Up to 64 covers
// every pair is measured; beyond, a fixed sample of as many pairs (2 016),
// drawn by a seeded stream from the covers in their content order, so that
// the cost stops growing with the square of the covers and the same covers
// still give the same bits. Costs one ONMI a measured pair, shared among
// `threads` threads (the value is the same; fewer if the system starts no
// more, down to the calling thread). None too when `stop` says so between
// two pairs.
std::optional<double> medianPairwiseNmi(const std::vector<Cover>& covers, int universe, int threads = 1,
                                        const std::function<bool()>& stop = {},
                                        const ThreadStarter& start = startThread);

// How many pairs of `covers` covers the median above measures.
std::size_t measuredPairs(std::size_t covers);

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

}  // namespace varnok
