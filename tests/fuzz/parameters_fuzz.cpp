// libFuzzer target: any bytes as a parameter file. Parameters that are
// accepted drive a tiny search on a small fixed network, with the population
// and the generation count cut down so that every input ends quickly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "evolution/genetic_search.h"
#include "evolution/parameters.h"
#include "network/network.h"

namespace {

const varnok::Network& smallNetwork() {
  static const varnok::Network network = [] {
    // Two triangles joined by a path, and a pendant edge.
    const std::vector<varnok::EdgeEnds> edges = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4},
                                                 {4, 5}, {5, 6}, {4, 6}, {6, 7}};
    varnok::Network built;
    built.build(8, edges);
    return built;
  }();
  return network;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string trace;
  varnok::console().redirect(trace);
  trace.clear();
  varnok::Parameters parameters;
  try {
    parameters = varnok::parseParameters(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.par",
                                         varnok::console())
                     .parameters;
  } catch (const varnok::FatalError&) {
    return 0;
  }
  parameters.populationSize = 1 + (parameters.populationSize - 1) % 6;
  parameters.maxGenerations = std::min(parameters.maxGenerations, 3);
  // Convergence is kept only where it is bound to stop at once; otherwise
  // it could take any number of generations.
  if (parameters.terminationMode != 0 && varnok::trialsCanChangePopulation(parameters)) parameters.terminationMode = 0;
  varnok::GeneticSearch search(parameters, smallNetwork(), static_cast<std::uint32_t>(size), {}, varnok::console());
  varnok::console().flush();
  return 0;
}
