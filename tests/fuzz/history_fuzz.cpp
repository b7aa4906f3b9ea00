// libFuzzer target: any bytes as the history that a resumed run reads back
// (the first byte gives the generation it resumes from). What it keeps is
// rewritten with the run's own first lines, whatever the file held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fatal_error.h"
#include "evolution/history_file.h"
#include "evolution/parameters.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  if (size == 0) return 0;
  const int resumedFrom = data[0];
  const std::string path = fuzz::writeInput("fuzzed.csv", data + 1, size - 1);
  const Parameters parameters{0, 300, 0.8, 0.2, 3, 1};
  try {
    const HistoryFile history(path, resumedFrom, 7, parameters);
  } catch (const FatalError&) {
    return 0;
  }
  const std::string kept = fuzz::readScratch("fuzzed.csv");
  if (kept.rfind("# varnok ", 0) != 0 || kept.find("\ngeneration,best_fitness,") == std::string::npos) __builtin_trap();
  return 0;
}
