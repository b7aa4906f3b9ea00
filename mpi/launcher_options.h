#pragma once

#include <chrono>
#include <vector>

#include "driver/command_line.h"

namespace varnok::mpi {

// What varnok-mpi's own options ask for.
struct LauncherOptions {
  bool discardOutput = false;
  std::chrono::seconds rankTimeout{600};
};

// varnok-mpi's own options, taken beside varnok's; their values go to `options`.
std::vector<OptionRow> launcherOptions(LauncherOptions& options);

}  // namespace varnok::mpi
