// libFuzzer target: any bytes as the community file of a small network, as
// summary, draw and report read it (in ids, or in names with the labels),
// and as one of the covers of a consensus.
#include <cstddef>
#include <cstdint>

#include "tool_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  const std::string cover = fuzz::writeInput("fuzzed.cover", data, size);
  const std::string net = fuzz::inScratch("net.txt");
  fuzz::runTool(tools::runSummary, {cover, "--network", net, "--json"});
  fuzz::runTool(tools::runConsensus, {cover, fuzz::inScratch("cover.txt"), "--table", fuzz::inScratch("out.tsv"),
                                      "--nodes", fuzz::inScratch("out.nodes"), "--all"});
  if (fuzz::runTool(tools::runDraw, {net, cover, "-o", fuzz::inScratch("out.svg")}) == 0) fuzz::checkDrawing("out.svg");
  if (fuzz::runTool(tools::runReport,
                    {net, cover, "--labels", fuzz::inScratch("labels.txt"), "-o", fuzz::inScratch("out.html")}) == 0)
    fuzz::checkPage("out.html");
  return 0;
}
