// libFuzzer target: any bytes as the labels of a small network, for draw
// and report: refused, or drawn and paged in valid UTF-8 and JSON.
#include <cstddef>
#include <cstdint>

#include "tool_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  const std::string labels = fuzz::writeInput("fuzzed.labels", data, size);
  const std::string net = fuzz::inScratch("net.txt");
  const std::string cover = fuzz::inScratch("cover.txt");
  if (fuzz::runTool(tools::runDraw, {net, cover, "--labels", labels, "-o", fuzz::inScratch("out.svg")}) == 0)
    fuzz::checkDrawing("out.svg");
  if (fuzz::runTool(tools::runReport, {net, cover, "--labels", labels, "-o", fuzz::inScratch("out.html")}) == 0)
    fuzz::checkPage("out.html");
  return 0;
}
