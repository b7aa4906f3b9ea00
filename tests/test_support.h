#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "network/network.h"

namespace varnok::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path() const { return path_; }
  // Writes a file in the folder and returns its path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

// Builds a network from "a-b" pairs given in edge-id order.
Network makeNetwork(const std::vector<std::pair<int, int>>& edges);

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the varnok executable with the given arguments, in the given folder.
ProcessResult runVarnok(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

}  // namespace varnok::testing
