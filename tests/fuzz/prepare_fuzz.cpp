// libFuzzer target: any bytes as an edge list for prepare, under each
// delimiter and header choice. Whatever prepare writes must load in varnok
// with the node count of its labels, and the labels must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "label.h"
#include "network/edge_list_reader.h"
#include "prepare.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace varnok::tools;
  const Delimiter delimiter = static_cast<Delimiter>(data[0] % 5);
  const HeaderChoice header = static_cast<HeaderChoice>((data[0] / 5) % 3);
  const bool keepDuplicates = data[0] & 0x80;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const PrepareOptions options{delimiter, header, keepDuplicates};
  PreparedEdgeList prepared;
  try {
    prepared = prepareEdgeList(content, "fuzz.txt", options).list;
  } catch (const InputError&) {
    return 0;
  }
  // Handed over a line at a time, as a stream may cut it, the input must
  // give the same edges and names (the byte-order mark is the stream's to drop).
  const std::string_view body = varnok::withoutByteOrderMark(content);
  std::size_t at = 0;
  const PreparedEdgeList pieces = prepareEdgeList(
                                      [&](std::string_view& lines) {
                                        if (at >= body.size()) return false;
                                        const std::size_t end = std::min(body.find('\n', at), body.size() - 1);
                                        lines = body.substr(at, end + 1 - at);
                                        at = end + 1;
                                        return true;
                                      },
                                      "fuzz.txt", options)
                                      .list;
  if (formatEdges(pieces) != formatEdges(prepared) || formatLabels(pieces) != formatLabels(prepared) ||
      pieces.repeatsMerged != prepared.repeatsMerged || pieces.selfLoops != prepared.selfLoops)
    __builtin_trap();
  if (prepared.edges.empty()) return 0;
  varnok::Network network;
  try {
    varnok::loadEdgeList(formatEdges(prepared), "prepared.txt", network);
  } catch (const varnok::FatalError&) {
    __builtin_trap();  // prepare wrote a file that varnok refuses
  }
  if (network.nodeCount() != static_cast<int>(prepared.names.size())) __builtin_trap();
  const std::string labels = formatLabels(prepared);
  if (readLabels(labels, "prepared.txt.labels").size() != prepared.names.size()) __builtin_trap();
  return 0;
}
