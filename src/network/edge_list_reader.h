#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "../common/output.h"
#include "../network/network.h"

namespace varnok {

// Every edge takes two slots of the incidence table, which are counted in
// 32 bits.
inline constexpr std::size_t kLargestEdgeCount = (std::size_t{1} << 30) - 1;

// Builds the network from the content of an edge-list file (one edge per line,
// two node ids separated by a TAB; a leading byte-order mark is skipped).
// Content that breaks the format, or holds more than `edgeLimit` edges,
// throws a FatalError naming `path`, the line and the problem, before the
// network is touched; so does content that is no text at all (gzip, or
// anything with a NUL byte), with what it seems to be. Linear in the content.
// What a load noticed that the format allows but a user may not expect.
struct EdgeListFacts {
  long long linesWithMoreColumns = 0;  // lines with a column after the two ids (a weight, say): not read
  long long firstLineWithMoreColumns = 0;
};

void loadEdgeList(std::string_view content, const std::string& path, Network& network,
                  std::size_t edgeLimit = kLargestEdgeCount, EdgeListFacts* facts = nullptr);

// Loads an edge-list file into an empty network; constructing the reader does
// the whole load. The path "-" reads standard input.
//
// For a missing file the message is "inputfile ... does not exist!" and the
// network stays empty (fileFound() is false). A file that cannot be read or
// breaks the format throws a FatalError. Messages go to `out`.
class EdgeListReader {
 public:
  EdgeListReader(Network& network, const std::string& path, Output& out);

  bool fileFound() const { return fileFound_; }
  const EdgeListFacts& facts() const { return facts_; }

 private:
  bool fileFound_ = false;
  EdgeListFacts facts_;
};

}  // namespace varnok
