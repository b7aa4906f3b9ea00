#include "driver/output_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/file_lock.h"
#include "common/input_text.h"
#include "common/run_list.h"

namespace varnok {

namespace fs = std::filesystem;

std::string outputBase(const std::string& networkPath, const std::optional<std::string>& outputDir) {
  if (!outputDir) return networkPath;
  const fs::path name = networkPath == kStandardInputName ? fs::path("stdin") : fs::path(networkPath).filename();
  return (fs::path(*outputDir) / name).string();
}

std::string resultFileName(const std::string& networkPath) { return networkPath + "_VARNOK_result.txt"; }

std::string communityFileName(const std::string& networkPath) { return networkPath + "_community.txt"; }

ResultPaths resultPaths(const std::string& networkPath, const std::optional<std::string>& outputDir) {
  const std::string base = outputBase(networkPath, outputDir);
  return {resultFileName(base), communityFileName(base)};
}

ManyRunPaths manyRunPaths(const std::string& networkPath, const std::optional<std::string>& outputDir) {
  const std::string base = outputBase(networkPath, outputDir);
  return {base + "_runs", base + "_consensus.txt", base + "_consensus_table.tsv", base + "_consensus_nodes.tsv"};
}

std::string runFolder(const ManyRunPaths& paths, std::uint32_t seed) {
  return (fs::path(paths.runsFolder) / ("seed-" + std::to_string(seed))).string();
}

std::string perRunFile(const std::string& path, std::uint32_t seed) {
  fs::path file(path);
  const std::string extension = file.extension().string();
  file.replace_extension();
  return file.string() + ".seed-" + std::to_string(seed) + extension;
}

std::string checkpointTemporary(const std::string& path) { return path + ".partial"; }

namespace {

// A checkpoint saved to `path`, with the name it is saved under until
// whole and the lock that the saving run holds, named as what they are
// ("--checkpoint's lock file c.ckpt.lock").
void addCheckpoint(std::vector<NamedPath>& outputs, const std::string& role, const std::string& path) {
  outputs.push_back({role, path, true});
  outputs.push_back({role + "'s temporary file", checkpointTemporary(path), true});
  outputs.push_back({role + "'s lock file", checkpointLockPath(path), true});
}

}  // namespace

RunPaths runPaths(const std::string& networkPath, const std::string& parameterPath, const RunOptions& options,
                  std::optional<std::uint32_t> firstSeed) {
  RunPaths paths;
  std::vector<NamedPath>& inputs = paths.inputs;
  std::vector<NamedPath>& outputs = paths.outputs;
  if (networkPath != kStandardInputName) inputs.push_back({"the network file", networkPath});
  inputs.push_back({"the parameter file", parameterPath});
  if (options.resumePath) inputs.push_back({"--resume", *options.resumePath, true});
  const std::optional<std::string> checkpoint = options.checkpointPath ? options.checkpointPath : options.resumePath;
  const std::string checkpointRole = options.checkpointPath ? "--checkpoint" : "--resume";

  if (!options.runs) {
    const ResultPaths results = resultPaths(networkPath, options.outputDir);
    outputs.push_back({"the result file", results.report});
    outputs.push_back({"the community file", results.community});
    if (checkpoint) addCheckpoint(outputs, checkpointRole, *checkpoint);
    if (options.historyPath) outputs.push_back({"--history", *options.historyPath});
    return paths;
  }
  const ManyRunPaths many = manyRunPaths(networkPath, options.outputDir);
  outputs.push_back({"the consensus", many.consensus});
  outputs.push_back({"the consensus table", many.table});
  outputs.push_back({"the node table", many.nodes});
  outputs.push_back({"the runs folder", many.runsFolder});
  outputs.push_back({"the run list", (fs::path(many.runsFolder) / kRunListName).string()});
  // The list of the runs is written whole under a fresh name, not a reused one.
  if (checkpoint) outputs.push_back({checkpointRole, *checkpoint, true});
  if (!firstSeed) return paths;
  for (int k = 0; k < *options.runs; ++k) {
    const std::uint32_t seed = *firstSeed + static_cast<std::uint32_t>(k);
    const std::string ofRun = " of seed " + std::to_string(seed);
    const std::string folder = runFolder(many, seed);
    const ResultPaths results = resultPaths(networkPath, folder);
    outputs.push_back({"the folder" + ofRun, folder});
    outputs.push_back({"the result file" + ofRun, results.report});
    outputs.push_back({"the community file" + ofRun, results.community});
    if (options.resumePath) inputs.push_back({"the checkpoint" + ofRun, perRunFile(*options.resumePath, seed), true});
    if (checkpoint) addCheckpoint(outputs, "the checkpoint" + ofRun, perRunFile(*checkpoint, seed));
    if (options.historyPath) outputs.push_back({"the history" + ofRun, perRunFile(*options.historyPath, seed)});
  }
  return paths;
}

namespace {

// Folders made absolute with their links followed, each looked up once:
// the runs' files share their folders.
class FolderPlaces {
 public:
  // Where `folder` is; a folder not made yet lies where its parent is.
  fs::path of(const fs::path& folder) {
    const auto known = places_.find(folder.native());
    if (known != places_.end()) return known->second;
    std::error_code error;
    fs::path place;
    if (folder.empty()) {
      place = fs::current_path(error);
    } else if (fs::exists(folder, error)) {
      place = fs::canonical(folder, error);
    } else if (folder.has_relative_path() && folder.has_filename()) {
      place = (of(folder.parent_path()) / folder.filename()).lexically_normal();
    } else {
      place = fs::weakly_canonical(fs::absolute(folder, error), error);
    }
    places_.emplace(folder.native(), place);
    return place;
  }

 private:
  std::unordered_map<fs::path::string_type, fs::path> places_;  // native(): wide on Windows
};

// A key: a letter for the kind, then the text.
std::string keyed(char kind, const std::string& text) {
  std::string key(1, kind);
  key.append(text);
  return key;
}

// What makes two names reach one file: the same existing file (links and
// hard links included), or the same place for files not made yet. Devices
// such as /dev/null take any number of writers: they have no key.
std::optional<std::string> fileKey(const std::string& path, FolderPlaces& folders) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    if (fs::is_character_file(status)) return std::nullopt;
#if !defined(_WIN32)
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0)
      return keyed('i', std::to_string(facts.st_dev) + ":" + std::to_string(facts.st_ino));
#endif
    const fs::path place = fs::canonical(path, error);
    if (error) return std::nullopt;
    return keyed('f', place.string());
  }
  const fs::path file(path);
  if (!file.has_filename()) return keyed('p', folders.of(file).string());
  return keyed('p', (folders.of(file.parent_path()) / file.filename()).lexically_normal().string());
}

std::string clashMessage(const NamedPath& output, const NamedPath& other) {
  return output.role + " " + escapedPath(output.path) + " is the same file as " + other.role + " " +
         escapedPath(other.path) + ", which writing it would destroy; give it a name of its own";
}

}  // namespace

std::string outputClash(const RunPaths& paths) {
  struct Owner {
    const NamedPath* path;
    bool input;
  };
  std::unordered_map<std::string, Owner> owners;
  FolderPlaces folders;
  for (const NamedPath& input : paths.inputs)
    if (const std::optional<std::string> key = fileKey(input.path, folders)) owners.emplace(*key, Owner{&input, true});
  for (const NamedPath& output : paths.outputs) {
    const std::optional<std::string> key = fileKey(output.path, folders);
    if (!key) continue;
    const auto [owner, isNew] = owners.emplace(*key, Owner{&output, false});
    if (isNew) continue;
    const auto [other, input] = owner->second;
    const bool savesWhatItResumed = input && output.checkpoint && other->checkpoint;
    if (!savesWhatItResumed) return clashMessage(output, *other);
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
