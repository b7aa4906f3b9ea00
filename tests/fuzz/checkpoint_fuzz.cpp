// libFuzzer target: any bytes as a checkpoint of a small network's search.
// One that is taken resumes and runs to its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "evolution/genetic_search.h"
#include "evolution/parameters.h"
#include "evolution/search_checkpoint.h"
#include "fuzz_files.h"
#include "network/network.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  static const Network network = [] {
    const std::vector<EdgeEnds> edges = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {4, 6}, {6, 7}};
    Network built;
    built.build(8, edges);
    return built;
  }();
  static const Parameters parameters{0, 2, 0.8, 0.2, 3, 1};
  const std::string path = fuzz::writeInput("fuzzed.ckpt", data, size);
  SavedSearch saved;
  try {
    saved = loadSearchCheckpoint(path, network, parameters);
  } catch (const FatalError&) {
    return 0;
  }
  Output nowhere(nullptr);
  SearchControls controls;
  controls.resumeFrom = std::move(saved.state);
  try {
    const GeneticSearch search(parameters, network, saved.seed, std::move(controls), nowhere);
    if (search.population().size() != 6) __builtin_trap();
  } catch (const FatalError&) {
  }
  return 0;
}
