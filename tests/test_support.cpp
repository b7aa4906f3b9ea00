/*
 * Gives tests throwaway folders, small networks and a way to run a program and read back what it
 * wrote. runProgram sends the program's streams to files in a TempDir of its own, waits for it to
 * end and loads them with readFile before the TempDir's destructor deletes them. It has two
 * bodies: on Windows it starts the process directly, elsewhere it composes one shell command line.
 * randomNetwork only draws an edge list and leaves the building to makeNetwork.
 */
#include "test_support.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace varnok::testing {

namespace {
int currentProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return ::getpid();
#endif
}

}  // namespace

TempDir::TempDir() {
  // Shared by every TempDir in the process, so two made at the same clock reading still get
  // different names; atomic because tests may create them from several threads.
  static std::atomic<int> counter{0};
  // Process ids come round again (quickly under Wine): a folder left by an
  // earlier run is skipped, not reused.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directories returns false when the folder already exists. The stamp stays fixed, but
  // the counter moves on with each try, so the next name differs. Other failures throw.
  do {
    path_ =
        std::filesystem::temp_directory_path() / ("varnok-test-" + std::to_string(currentProcessId()) + "-" +
                                                  std::to_string(stamp % 1000000) + "-" + std::to_string(counter++));
  } while (!std::filesystem::create_directories(path_));
}

TempDir::~TempDir() {
  // Tests leave read-only files behind, which Windows will not delete.
  std::error_code ignored;
  // The folder itself comes first, since it must be readable before its entries can be listed. A
  // subfolder is likewise opened up in the loop body, before the iterator steps into it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
  // The error code keeps a failed deletion from throwing out of the destructor; whatever could not
  // be removed stays on disk.
  std::filesystem::remove_all(path_, ignored);
}

// Subfolders named in `name` must exist already, as opening a stream does not create them.
std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  // The unnamed stream is destroyed at the end of this statement, so the content is flushed and
  // the file closed before the caller gets the path. Binary mode keeps "\n" as one byte on Windows
  // too.
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

// A file that is missing or cannot be opened gives an empty string, not an error. runProgram
// relies on this for logs that a run never created.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string withoutSummary(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    // The line keeps its newline, so the kept lines join up unchanged. For "a\nb" the pieces are
    // [0, 2) and [2, 3); the last one has no newline and ends at the end of the text.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + start, end - start);
    // All three marks must be on the same line, so other messages that start with "varnok: " are
    // kept.
    const bool summary = line.starts_with("varnok: ") && line.find(", best fitness ") != std::string_view::npos &&
                         line.find("; wrote ") != std::string_view::npos;
    if (!summary) kept += line;
    start = end;
  }
  return kept;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so tests could not compare the list without
  // sorting it.
  std::sort(names.begin(), names.end());
  return names;
}

Network makeNetwork(const std::vector<std::pair<int, int>>& edges) {
  std::vector<EdgeEnds> ends;
  int nodeCount = 0;
  for (auto [a, b] : edges) {
    ends.push_back({a, b});
    // The node count is the largest id plus one: edges {0, 1} and {1, 4} give 5 nodes, with 2 and
    // 3 present but without edges. An empty list gives 0.
    nodeCount = std::max({nodeCount, a + 1, b + 1});
  }
  Network network;
  network.build(nodeCount, ends);
  return network;
}

Network randomNetwork(std::mt19937& random, int extraNodes, int maxExtraEdges, double hubShare) {
  // Both extraNodes and maxExtraEdges must be positive, since each is the divisor of a remainder.
  // With extraNodes 3 there are 2, 3 or 4 nodes.
  const int nodeCount = 2 + static_cast<int>(random() % extraNodes);
  std::vector<std::pair<int, int>> edges;
  for (int v = 0; v + 1 < nodeCount; ++v) edges.push_back({v, v + 1});
  const int extra = static_cast<int>(random() % maxExtraEdges);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (int i = 0; i < extra; ++i) {
    // The share is drawn even when hubShare is 0, where it can never be below it. Adding, dropping
    // or reordering a draw here changes the networks that every seed gives.
    const int a = share(random) < hubShare ? 0 : static_cast<int>(random() % nodeCount);
    const int b = static_cast<int>(random() % nodeCount);
    // Either way round, so that the hub is as often an edge's target.
    if (a != b) edges.push_back(random() % 2 == 0 ? std::pair{a, b} : std::pair{b, a});
  }
  return makeNetwork(edges);
}

#if defined(_WIN32)

namespace {

// A path as the build wrote it (a Unix path when cross-building and running
// under Wine) in the form that CreateProcess takes.
std::string windowsPath(const std::string& path) {
  // An absolute Unix path gets the drive that Wine maps to the root: "/build/varnok" becomes
  // "Z:\build\varnok". Other paths only have their slashes turned.
  std::string result = path;
  if (!result.empty() && result[0] == '/') result.insert(0, "Z:");
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

std::string quoteArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

HANDLE openForChild(const std::string& path, bool write) {
  // The TRUE makes the handle inheritable; without it the child could not use the handle as one of
  // its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool canRedirectLikeAShell() { return false; }

ProcessResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::string& standardOutput,
                         const std::string& setUp) {
  // The status starts at -1, which is what callers see when the request is refused below or the
  // process cannot be started.
  ProcessResult result;
  // Only what Windows can do without a POSIX shell: output to a file or to NUL.
  if (!setUp.empty() || (!standardOutput.empty() && standardOutput != ">/dev/null")) return result;
  TempDir logs;
  const std::string out = (logs.path() / "stdout.log").string();
  const std::string err = (logs.path() / "stderr.log").string();
  std::string command = quoteArgument(windowsPath(executable));
  for (const std::string& argument : arguments) command.append(" ").append(quoteArgument(argument));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openForChild("NUL", false);
  startup.hStdOutput = openForChild(standardOutput.empty() ? out : "NUL", true);
  startup.hStdError = openForChild(err, true);
  PROCESS_INFORMATION process{};
  const std::string folderText = folder.string();
  // With no application name given, Windows takes the program from the start of the command line,
  // hence the quotes around the executable. The TRUE lets the child inherit the three stream
  // handles.
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folderText.c_str(), &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closed before logs is destroyed, because Windows will not delete files that are still open
  // without delete sharing.
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
  result.out = readFile(out);
  result.err = readFile(err);
  return result;
}

#else

bool canRedirectLikeAShell() { return true; }

namespace {
// Inside single quotes the shell changes nothing, but a single quote ends them. Each one therefore
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}
}  // namespace

ProcessResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::string& standardOutput,
                         const std::string& setUp) {
  // Kept outside the folder, so that tests can list what the run left there.
  TempDir logs;
  const std::filesystem::path out = logs.path() / "stdout.log";
  const std::filesystem::path err = logs.path() / "stderr.log";
  const std::filesystem::path status = logs.path() / "status";
  std::string command = "cd ";
  // The braces make the set-up and the program one group in one shell, so a limit set first holds
  // for the program, and the redirection added at the end applies to the group.
  command.append(shellQuote(folder.string())).append(" && { ");
  if (!setUp.empty()) command.append(setUp).append("; ");
  command.append(shellQuote(executable));
  for (const std::string& argument : arguments) command.append(" ").append(shellQuote(argument));
  command.append(" 2>").append(shellQuote(err.string()));
  // The status is written inside the group. With "| head -c 10" the pipeline's own status would be
  // that of head, while $? here is still the program's.
  command.append(" </dev/null; echo $? >").append(shellQuote(status.string())).append("; } ");
  if (standardOutput.empty())
    command.append(">").append(shellQuote(out.string()));
  else
    command.append(standardOutput);
  std::system(command.c_str());
  ProcessResult result;
  const std::string statusText = readFile(status);
  // No status file means the group never got as far as the echo, for instance because cd failed or
  // the set-up ended the shell.
  result.status = statusText.empty() ? -1 : std::stoi(statusText);
  // Empty when standardOutput was given, since nothing then writes to this file.
  result.out = readFile(out);
  result.err = readFile(err);
  return result;
}

#endif

}  // namespace varnok::testing
