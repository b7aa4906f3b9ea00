#pragma once

#include <string>
#include <vector>

#include "cover.h"
#include "network/network.h"

namespace varnok::tools {

// Loads a network in varnok's format (gzipped is fine). Throws an
// InputError naming the file (and line) on failure.
void loadNetworkFile(const std::string& path, Network& network);

// A cover read from `path` with its communities as node ids of a network of
// `nodeCount` nodes. A name that is not such an id throws an InputError.
std::vector<std::vector<int>> readCoverOfNetwork(const std::string& path, int nodeCount,
                                                 const std::string& networkPath);

}  // namespace varnok::tools
