#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnok::tools {

// The names of a labels file ("id<TAB>name" per line, as prepare writes it),
// by id. Throws an InputError naming the file and line for a line without a
// TAB, an id that is not a number, or an id given twice. Linear in the file.
std::vector<std::string_view> readLabels(std::string_view content, const std::string& name);

// The labels' ids by name (a name given twice keeps its first id).
using IdsByName = std::unordered_map<std::string_view, int>;
IdsByName idsByName(const std::vector<std::string_view>& labels);
// The node that `token` names: a name of the labels, else a node id below
// `nodeCount`; -1 when it is neither.
int nodeNamed(std::string_view token, const IdsByName& ids, int nodeCount);

// The community file with every id replaced by its name; everything between
// the ids (TABs, spaces, line ends) is kept as it is. An id without a name
// throws an InputError naming the file and line. Linear in the content.
std::string labelCommunities(std::string_view communities, const std::string& name,
                             const std::vector<std::string_view>& labels, const std::string& labelsName);

}  // namespace varnok::tools
