#pragma once

#include <string>

namespace varnok {

// The two files a run writes, beside the network file: the network path as
// typed with a suffix appended.
std::string resultFileName(const std::string& networkPath);
std::string communityFileName(const std::string& networkPath);

// The whole life of the process; returns its exit status.
int run(int argc, char** argv);

}  // namespace varnok
