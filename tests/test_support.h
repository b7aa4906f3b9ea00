#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/output.h"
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

// The names of the entries of a folder, sorted.
std::vector<std::string> filesIn(const std::filesystem::path& folder);

// An output sink whose bytes the test reads back.
class Collected {
 public:
  Collected() = default;
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;
  Output& out() { return out_; }
  // Everything written so far.
  const std::string& text() {
    out_.flush();
    return text_;
  }

 private:
  std::string text_;
  Output out_{text_};
};

// Collects what is written to the console while it lives, then points the
// console back where it wrote before (for code that writes to the console
// by default).
class ConsoleCapture {
 public:
  ConsoleCapture() : previous_(console().target()) { console().redirect(text_); }
  ~ConsoleCapture() { console().redirect(previous_); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  // Everything written so far.
  const std::string& text() {
    console().flush();
    return text_;
  }

 private:
  std::string text_;
  Output::Target previous_;
};

// Builds a network from "a-b" pairs given in edge-id order.
Network makeNetwork(const std::vector<std::pair<int, int>>& edges);

// A random small network: a path through 2 + (0..extraNodes - 1) nodes, so
// that every id occurs, then up to maxExtraEdges random edges (parallel ones
// included), each touching node 0 with probability hubShare.
Network randomNetwork(std::mt19937& random, int extraNodes, int maxExtraEdges, double hubShare = 0.0);

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs an executable with the given arguments, in the given folder.
// Standard output is collected, or, when `standardOutput` is given, sent
// where that shell redirection says (">&-", ">/dev/full", "| head -c 10").
// `setUp` is a shell command run first in the same shell ("ulimit -v 9000").
ProcessResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::string& standardOutput = "",
                         const std::string& setUp = "");

// Whether runProgram takes any shell redirection and set-up command; where it
// does not (Windows), it runs only with standard output to a file or to
// ">/dev/null", and returns status -1 otherwise.
bool canRedirectLikeAShell();

// Standard error without the summary line that ends every run that wrote
// its results ("varnok: N generations, ...; wrote REPORT and COMMUNITIES in T s").
std::string withoutSummary(const std::string& err);

// runProgram with the varnok executable.
inline ProcessResult runVarnok(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                               const std::string& standardOutput = "", const std::string& setUp = "") {
  return runProgram(VARNOK_EXECUTABLE, arguments, folder, standardOutput, setUp);
}

}  // namespace varnok::testing
