#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cover.h"
#include "network/network.h"

namespace varnok::tools {

// Loads a network in varnok's format (gzipped is fine). Throws an
// InputError naming the file (and line) on failure.
void loadNetworkFile(const std::string& path, Network& network);

// A cover read from `path` with its communities as node ids of a network of
// `nodeCount` nodes. A name that is not such an id throws an InputError.
// With `labels` (prepare's, by id) a cover in node names is taken too: it
// is read as ids when every entry is one, as names when every entry is a
// name, and refused when it reads both ways with different nodes (integer
// names that are not their ids), since either reading could be wrong.
// Linear in the cover and the labels.
std::vector<std::vector<int>> readCoverOfNetwork(const std::string& path, int nodeCount, const std::string& networkPath,
                                                 const std::vector<std::string_view>& labels = {});

// The part of a network on `nodes` (ascending ids), as a network of its own
// with the nodes renumbered in that order; its edges, in the network's
// order, are also appended to `edges` when given. Linear in the network.
Network partOf(const Network& network, const std::vector<int>& nodes, std::vector<EdgeEnds>* edges = nullptr);

// Text for XML or HTML: &, <, > and " escaped, and control bytes (not allowed
// in XML 1.0) shown as '?'. Linear in the text.
std::string escapedMarkup(std::string_view text);

}  // namespace varnok::tools
