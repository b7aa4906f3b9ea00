// libFuzzer target: any bytes as a command line (words split at NUL bytes).
// A run has its two files; what a refusal says holds no byte that could
// steer a terminal; the check of outputs against inputs takes any names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/output_paths.h"
#include "driver/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  std::vector<std::string> words{"varnok"};
  std::string word;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[k]);
    }
  }
  words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
  for (const char c : line.problem)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  if (line.action == CommandLine::Action::kRun) {
    if (line.networkPath.empty() && line.parameterPath.empty() && words.size() < 3) __builtin_trap();
    const std::string clash = outputClash(runPaths(line.networkPath, line.parameterPath, line.options, std::nullopt));
    for (const char c : clash)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  }
  return 0;
}
