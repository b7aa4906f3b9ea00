#pragma once

#include <cstdio>
#include <string>

#include "common/output.h"
#include "driver/output_paths.h"
#include "driver/run_settings.h"

namespace varnok {

// A whole job from the two file paths to its exit status: load, search,
// report. What the format puts on standard output goes to `out`; messages
// go to `errors`. Costs the search, plus reading and writing the files.
int runJob(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings, Output& out,
           std::FILE* errors);

// The whole life of the process; returns its exit status.
int run(int argc, char** argv);

// The same with settings of the caller's; the command line's options take
// the place of `settings.options`.
int run(int argc, char** argv, const RunSettings& settings);

}  // namespace varnok
