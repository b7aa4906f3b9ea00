#pragma once

#include <string>

#include "network/network.h"

namespace varnok {

// Loads an edge list, one edge per line as two node ids separated by a TAB,
// into an empty network. Constructing the reader does the whole load.
//
// A missing file prints "inputfile ... does not exist!" and leaves the network
// empty (fileFound() is false). A file that breaks the format throws a
// FatalError naming the file, the line and the problem, before the network is
// touched.
class EdgeListReader {
 public:
  EdgeListReader(Network& network, const std::string& path);

  bool fileFound() const { return fileFound_; }

 private:
  bool fileFound_ = false;
};

}  // namespace varnok
