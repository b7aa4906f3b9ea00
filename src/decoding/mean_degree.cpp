#include "decoding/mean_degree.h"

#include <limits>

#include "common/output.h"

namespace varnok {

namespace {
// 社团初始化没有完成
constexpr const char* kNotInitialised = "\xc9\xe7\xcd\xc5\xb3\xf5\xca\xbc\xbb\xaf\xc3\xbb\xd3\xd0\xcd\xea\xb3\xc9\n";

bool isEmpty(int edges, int nodes) {
  if (edges != 0 && nodes != 0) return false;
  console().write(kNotInitialised);
  return true;
}
}  // namespace

double meanInternalDegree(int edges, int nodes) {
  if (isEmpty(edges, nodes)) return std::numeric_limits<double>::quiet_NaN();
  return (2.0 * edges) / static_cast<double>(nodes);
}

double meanInternalDegreeWithout(int edges, int nodes, int edgesOfNode) {
  if (isEmpty(edges, nodes)) return std::numeric_limits<double>::quiet_NaN();
  return (2.0 * (edges - edgesOfNode)) / static_cast<double>(nodes - 1);
}

}  // namespace varnok
