// libFuzzer target: any bytes as a network file for the tools, which take
// gzip (several members, a cut stream, a bomb) as well as plain text.
#include <cstddef>
#include <cstdint>

#include "input_source.h"
#include "network/network.h"
#include "network_cover.h"
#include "tool_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  const std::string path = fuzz::writeInput("fuzzed.gz", data, size);
  try {
    const std::string content = tools::readInput(path, "network file");
    Network network;
    tools::loadNetworkFile(path, network);
    if (network.edgeCount() == 0) __builtin_trap();  // a network without edges is refused
  } catch (const tools::InputError&) {
  }
  return 0;
}
