#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/output.h"
#include "driver/run.h"

namespace varnok {

// Where the command's many runs put their files. Each run writes its two
// result files in a folder of its own, named after its seed, inside one
// folder for all runs; the consensus and its tables lie beside the network
// (or in --output-dir), named after it:
//   NETWORK_runs/seed-SEED/NETWORK_VARNOK_result.txt, .../NETWORK_community.txt
//   NETWORK_consensus.txt, NETWORK_consensus_table.tsv, NETWORK_consensus_nodes.tsv
struct ManyRunPaths {
  std::string runsFolder;
  std::string consensus;
  std::string table;
  std::string nodes;
};
ManyRunPaths manyRunPaths(const std::string& networkPath, const std::optional<std::string>& outputDir);
// The folder of the run with this seed.
std::string runFolder(const ManyRunPaths& paths, std::uint32_t seed);
// A file of one run named after the file given for all of them: the seed
// goes before the extension ("run.ckpt" becomes "run.seed-7.ckpt").
std::string perRunFile(const std::string& path, std::uint32_t seed);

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
