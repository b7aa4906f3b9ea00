// libFuzzer target: any bytes as the node list of draw --nodes.
#include <cstddef>
#include <cstdint>

#include "tool_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  const std::string nodes = fuzz::writeInput("fuzzed.nodes", data, size);
  if (fuzz::runTool(tools::runDraw, {fuzz::inScratch("net.txt"), fuzz::inScratch("cover.txt"), "--nodes", nodes, "-o",
                                     fuzz::inScratch("out.svg")}) == 0)
    fuzz::checkDrawing("out.svg");
  return 0;
}
