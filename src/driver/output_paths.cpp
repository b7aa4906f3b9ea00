#include "driver/output_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "common/input_text.h"

namespace varnok {

namespace {

namespace fs = std::filesystem;

struct NamedPath {
  const char* role;
  std::string path;
  bool checkpoint = false;  // the saved search, read or written
};

// Whether two names reach one file: the same existing file (links and hard
// links included), or the same place for files not made yet. Devices such
// as /dev/null take any number of writers.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const fs::file_status statusA = fs::status(a, error);
  const fs::file_status statusB = fs::status(b, error);
  if (fs::exists(statusA) != fs::exists(statusB)) return false;
  if (fs::exists(statusA)) {
    if (fs::is_character_file(statusA)) return false;
    const bool equivalent = fs::equivalent(a, b, error);
    return !error && equivalent;
  }
  const fs::path placeA = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path placeB = fs::weakly_canonical(fs::absolute(b, error), error);
  return !error && placeA == placeB;
}

}  // namespace

std::string outputClash(const CommandLine& line, const std::string& reportPath, const std::string& communityPath) {
  const RunOptions& options = line.options;
  std::vector<NamedPath> inputs;
  if (line.networkPath != kStandardInputName) inputs.push_back({"the network file", line.networkPath});
  inputs.push_back({"the parameter file", line.parameterPath});
  if (options.resumePath) inputs.push_back({"--resume", *options.resumePath, true});

  std::vector<NamedPath> outputs{{"the result file", reportPath}, {"the community file", communityPath}};
  const std::optional<std::string> checkpoint = options.checkpointPath ? options.checkpointPath : options.resumePath;
  if (checkpoint) outputs.push_back({options.checkpointPath ? "--checkpoint" : "--resume", *checkpoint, true});
  if (options.historyPath) outputs.push_back({"--history", *options.historyPath});

  const auto clash = [](const NamedPath& output, const NamedPath& other) {
    return std::string(output.role) + " " + escapedPath(output.path) + " is the same file as " + other.role + " " +
           escapedPath(other.path) + ", which writing it would destroy; give it a name of its own";
  };
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    for (const NamedPath& input : inputs) {
      const bool savesWhatItResumed = outputs[k].checkpoint && input.checkpoint;
      if (!savesWhatItResumed && sameFile(outputs[k].path, input.path)) return clash(outputs[k], input);
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (sameFile(outputs[k].path, outputs[j].path)) return clash(outputs[k], outputs[j]);
    }
  }
  return "";
}

std::string folderWriteProblem(const std::string& folder) {
  const std::string place = folder.empty() ? "." : folder;
#if defined(_WIN32)
  // A folder's read-only mark does not stop files being made in it there.
  (void)place;
  return "";
#else
  // Asked of the system, not tried with a file: nothing is left behind,
  // whenever a signal comes.
  if (::faccessat(AT_FDCWD, place.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return std::strerror(errno);
#endif
}

}  // namespace varnok
