#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"

namespace varnok {

// A network read from standard input is named "-" on the command line.
inline constexpr const char* kStandardInputName = "-";

// One rule names every output: the network path as typed, or, in a folder
// of the user's choice, the network file's last path component ("stdin" for
// "-"), with a suffix appended.
std::string outputBase(const std::string& networkPath, const std::optional<std::string>& outputDir);

// The two files a run writes, beside the network file.
std::string resultFileName(const std::string& networkPath);
std::string communityFileName(const std::string& networkPath);
struct ResultPaths {
  std::string report;
  std::string community;
};
ResultPaths resultPaths(const std::string& networkPath, const std::optional<std::string>& outputDir);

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
// The name a checkpoint is saved under until it is whole.
std::string checkpointTemporary(const std::string& path);

// A path a run reads or writes, and what it is to the user.
struct NamedPath {
  std::string role;  // "--history", "the consensus table"...
  std::string path;
  bool checkpoint = false;  // a saved search, read or written
};
// Every file a run reads and every file (and folder) it writes.
struct RunPaths {
  std::vector<NamedPath> inputs;
  std::vector<NamedPath> outputs;
};
// What the job of these files and options reads and writes. For --runs the
// runs' own files (folders, checkpoints, histories) are listed from
// `firstSeed` on; without it only the files all runs share. Linear in the
// number of runs.
RunPaths runPaths(const std::string& networkPath, const std::string& parameterPath, const RunOptions& options,
                  std::optional<std::uint32_t> firstSeed);

// An output that names an input or another output (the same file, after
// links) would destroy one of them: the problem as a usage message, or "".
// The checkpoint that a resumed run saves to may be the one it read.
// Looks each path up once; linear in their number.
std::string outputClash(const RunPaths& paths);

// Why no file can be made in `folder` (by the system's account of this
// process's rights there: a read-only mount, the folder's mode or its ACL),
// or "" when one can.
std::string folderWriteProblem(const std::string& folder);

}  // namespace varnok
