#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/run.h"

namespace varnok::testing {

// What a whole job wrote: its status, standard output and error, and the
// two result files (the report's used-time line emptied; "" when absent).
struct JobOutputs {
  int status = -1;
  std::string out, err, report, community;
};

// Runs the job in-process on FOLDER/net.txt and FOLDER/par.txt, then
// removes the result files it wrote, so that the next run starts afresh.
JobOutputs runJobIn(const std::filesystem::path& folder, const RunSettings& settings);

// Settings for a run with this seed (none: the clock, or a resumed run's
// own) on exactly this many threads.
RunSettings seededRun(std::optional<std::uint32_t> seed, int threads);

}  // namespace varnok::testing
