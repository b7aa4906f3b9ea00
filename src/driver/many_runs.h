#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/output.h"
#include "driver/output_paths.h"
#include "driver/run_settings.h"

namespace varnok {

// Whether `path` is the checkpoint of many runs (what --runs --checkpoint
// writes), and if so of how many: 0 when it is not.
int runsInCheckpoint(const std::string& path);

// `settings.options.runs` searches with consecutive seeds, as many at a
// time as the CPUs (or --threads) and the memory allow, sharing the threads
// among them; each writes exactly the files `varnok --seed SEED` would.
// Then the consensus of the runs that ended is written, and a summary line
// that says how much the runs agree. With --checkpoint or --resume, the
// file named holds which runs these are, and each run saves to its own
// file beside it. Returns the exit status. Costs the runs, plus the
// consensus and an agreement measure for every pair of runs.
int runMany(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings, Output& out,
            std::FILE* errors);

}  // namespace varnok
