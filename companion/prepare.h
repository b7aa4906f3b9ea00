#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edge_list_text.h"
#include "name_table.h"

namespace varnok::tools {

struct PrepareOptions {
  Delimiter delimiter = Delimiter::kDetect;
  HeaderChoice header = HeaderChoice::kDetect;
  bool keepDuplicates = false;
};

// An edge list renumbered for varnok: ids 0..names.size()-1, no self-loop,
// each pair of nodes at most once unless repeats were kept.
struct PreparedEdgeList {
  std::vector<std::string_view> names;     // by new id, into `table`
  std::vector<std::pair<int, int>> edges;  // in the order of their first line
  std::size_t edgesRead = 0;
  std::size_t selfLoops = 0;
  std::size_t repeatsMerged = 0;
  bool integerNames = false;  // ids follow the names' numeric order
  // Whether a later line names a node of the first one (if not, the first
  // line may be column names that were taken for an edge).
  bool firstNamesRecur = false;
  int firstLineLargestNumber = -1;   // the first line's names are numbered 0 up to this
  std::unique_ptr<NameTable> table;  // holds the names' bytes
};

// An input as prepare read it: the edge list and what else its lines held.
struct PreparedInput {
  EdgeListCounts counts;
  PreparedEdgeList list;
};

// Numbers the nodes (ascending by value when every name is an integer, so
// that a file already in varnok's format keeps its ids; otherwise in order
// of first appearance), drops self-loops and merges repeated edges in either
// direction, keeping each edge where and as it first appears. The input
// comes as runs of whole lines from `nextLines` (false at its end), so only
// the names and the distinct edges are held, whatever the input's size.
// Expected linear in the lines (hashing), plus a sort of the distinct
// integer names.
PreparedInput prepareEdgeList(const std::function<bool(std::string_view&)>& nextLines, const std::string& name,
                              const PrepareOptions& options);
// The same for a text in memory (a leading byte-order mark left out).
PreparedInput prepareEdgeList(std::string_view content, const std::string& name, const PrepareOptions& options);

// "a<TAB>b\n" per edge, and "id<TAB>name\n" per node.
std::string formatEdges(const PreparedEdgeList& prepared);
std::string formatLabels(const PreparedEdgeList& prepared);

}  // namespace varnok::tools
