#pragma once

#include <vector>

#include "../decoding/community_list.h"

namespace varnok {

// Which nodes lie in some community whose node count is not two. Linear in
// the list.
inline std::vector<char> nodesOutsidePairs(const CommunityList& communities, int nodeCount) {
  std::vector<char> covered(static_cast<std::size_t>(nodeCount), 0);
  for (int c = 0; c < communities.size(); ++c) {
    if (communities.nodeCount(c) == 2) continue;
    for (int v : communities.nodeIds(c)) covered[v] = 1;
  }
  return covered;
}

// A two-node community whose nodes both lie in a community of another size
// adds nothing a reader needs: results count it but do not list it.
// `covered` is nodesOutsidePairs() of the same list. `lookingAt` is called
// for each node looked at: the first, and the second only when the first is
// covered (the report replays a decoding's trace there). Constant time.
template <typename LookingAt>
bool isLeftOutPair(const CommunityList& communities, int c, const std::vector<char>& covered, LookingAt lookingAt) {
  if (communities.nodeCount(c) != 2) return false;
  for (int v : communities.nodeIds(c)) {
    lookingAt();
    if (!covered[v]) return false;
  }
  return true;
}

inline bool isLeftOutPair(const CommunityList& communities, int c, const std::vector<char>& covered) {
  return isLeftOutPair(communities, c, covered, [] {});
}

}  // namespace varnok
