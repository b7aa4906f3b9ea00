#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace varnok {

// The two files a run writes, beside the network file: the network path as
// typed with a suffix appended.
std::string resultFileName(const std::string& networkPath);
std::string communityFileName(const std::string& networkPath);

// What the command takes from the machine, and tests choose instead.
struct RunSettings {
  std::optional<std::uint32_t> seed;  // where the random stream starts; none: the clock's seconds
  int workers = 1;                    // evaluation threads at most; 1 evaluates on the calling thread
  bool fitWorkersToNetwork = false;   // fewer workers on small networks, where threads do not pay
};

// A whole job from the two file paths to its exit status: load, search,
// report. Standard output goes through console(); messages go to `errors`.
int runJob(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings,
           std::FILE* errors);

// The whole life of the process; returns its exit status.
int run(int argc, char** argv);

}  // namespace varnok
