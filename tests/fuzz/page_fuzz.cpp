// libFuzzer target: any bytes as the report or the history that report
// reads (the first byte chooses): the page's data stays valid JSON, with no
// figure that is not a finite number.
#include <cstddef>
#include <cstdint>

#include "tool_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  if (size == 0) return 0;
  const bool history = data[0] & 1;
  const std::string input = fuzz::writeInput("fuzzed.input", data + 1, size - 1);
  if (fuzz::runTool(tools::runReport, {fuzz::inScratch("net.txt"), fuzz::inScratch("cover.txt"),
                                       history ? "--history" : "--report", input, "-o", fuzz::inScratch("out.html")}) ==
      0)
    fuzz::checkPage("out.html");
  return 0;
}
