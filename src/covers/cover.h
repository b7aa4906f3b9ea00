#pragma once

#include <cstddef>
#include <vector>

namespace varnok {

// A set of possibly overlapping communities over nodes numbered from 0;
// two covers compared or combined number the same node alike.
struct Cover {
  std::vector<std::vector<int>> communities;  // node numbers, each once, in file order
  std::size_t emptyLines = 0;                 // lines with no names (left out)
};

}  // namespace varnok
