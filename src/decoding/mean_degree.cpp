#include "decoding/mean_degree.h"

#include <limits>

#include "common/gbk_texts.h"

namespace varnok {

namespace {
bool isEmpty(int edges, int nodes, Output& messages) {
  if (edges != 0 && nodes != 0) return false;
  messages.write(gbk::kCommunityNotInitialised);
  return true;
}
}  // namespace

double meanInternalDegree(int edges, int nodes, Output& messages) {
  if (isEmpty(edges, nodes, messages)) return std::numeric_limits<double>::quiet_NaN();
  return (2.0 * edges) / static_cast<double>(nodes);
}

double meanInternalDegreeWithout(int edges, int nodes, int edgesOfNode, Output& messages) {
  if (isEmpty(edges, nodes, messages)) return std::numeric_limits<double>::quiet_NaN();
  return (2.0 * (edges - edgesOfNode)) / static_cast<double>(nodes - 1);
}

}  // namespace varnok
