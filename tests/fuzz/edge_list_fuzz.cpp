// libFuzzer target: any bytes as an edge-list file. A file that loads is
// searched for two generations, trace formatted, so that whatever the reader
// accepts is also safe to decode and score.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "common/output.h"
#include "evolution/genetic_search.h"
#include "fitness/evaluator.h"
#include "network/edge_list_reader.h"

namespace {
constexpr int kLargestSearchedNetwork = 3000;  // edges; keeps each input fast
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string trace;
  varnok::console().redirect(trace);
  trace.clear();
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  varnok::Network network;
  try {
    varnok::loadEdgeList(content, "fuzz.txt", network);
  } catch (const varnok::FatalError&) {
    return 0;
  }
  if (network.edgeCount() == 0 || network.edgeCount() > kLargestSearchedNetwork) return 0;
  const int method = 1 + static_cast<int>(size % 3);
  varnok::GeneticSearch search(varnok::Parameters{0, 2, 0.6, 0.4, 4, method}, network, static_cast<std::uint32_t>(size),
                               {}, varnok::console());
  varnok::Output quiet(nullptr);
  varnok::Evaluator(network).qValue(search.best().genes(), quiet);
  varnok::console().flush();
  return 0;
}
