#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edge_list_text.h"

namespace varnok::tools {

struct PrepareOptions {
  Delimiter delimiter = Delimiter::kDetect;
  HeaderChoice header = HeaderChoice::kDetect;
  bool keepDuplicates = false;
};

// An edge list renumbered for varnok: ids 0..names.size()-1, no self-loop,
// each pair of nodes at most once unless repeats were kept.
struct PreparedEdgeList {
  std::vector<std::string_view> names;     // by new id
  std::vector<std::pair<int, int>> edges;  // in the order of their first line
  std::size_t edgesRead = 0;
  std::size_t selfLoops = 0;
  std::size_t repeatsMerged = 0;
  bool integerNames = false;  // ids follow the names' numeric order
};

// Numbers the nodes (ascending by value when every name is an integer, so
// that a file already in varnok's format keeps its ids; otherwise in order
// of first appearance), drops self-loops and merges repeated edges in either
// direction, keeping each edge where and as it first appears. The names
// point into `text` and the content it was split from. Expected
// linear in the edges (hashing), plus a sort of the distinct integer names.
PreparedEdgeList numberEdgeList(const EdgeListText& text, bool keepDuplicates);

// "a<TAB>b\n" per edge, and "id<TAB>name\n" per node.
std::string formatEdges(const PreparedEdgeList& prepared);
std::string formatLabels(const PreparedEdgeList& prepared);

}  // namespace varnok::tools
