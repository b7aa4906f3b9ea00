/*
 * Reads a whole input into memory and turns failures into FatalErrors that name it. A regular file
 * is read in one go at its reported size; a chunk loop then takes what is left, which for a pipe
 * or device is everything. While no line feed has been seen, each new chunk is checked so that
 * endless input is stopped.
 */
#include "common/read_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/platform.h"

namespace varnok {

std::string noLineFeedMessage(const std::string& name) {
  return name + ": no line feed in the first " + std::to_string(kLongestFirstLine >> 20) +
         " MiB, so this is no file of lines (a device such as /dev/zero, or binary data?)";
}

// npos means a line feed was found and ends the checking for good. Otherwise the result is where
// the next call starts: after 65536 bytes without one, the next search begins at 65536.
std::size_t checkForLines(const std::string& content, std::size_t checkedUpTo, const std::string& name) {
  if (checkedUpTo == std::string::npos) return checkedUpTo;
  if (content.find('\n', checkedUpTo) != std::string::npos) return std::string::npos;  // a line: no more checks
  if (content.size() >= kLongestFirstLine) throw FatalError(noLineFeedMessage(name));
  return content.size();
}

std::string readWholeFile(const std::string& path, const std::string& what) {
  const bool standardInput = path == "-";
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (standardInput) readStandardInputAsBinary();
  const std::string name = standardInput ? std::string("standard input") : escapedPath(path);
  const auto close = [&] {
    // Standard input is not this function's to close.
    if (!standardInput) std::fclose(file);
  };
  if (file == nullptr) {
    // Windows says "Permission denied" for a folder; say what it is everywhere.
    std::error_code ignored;
    const int error = std::filesystem::is_directory(path, ignored) ? EISDIR : errno;
    throw FatalError("cannot read " + what + " " + escapedPath(path) + ": " + std::strerror(error));
  }
  // Read straight into a string of the file's size where the size is known;
  // the loop still takes whatever a pipe or a growing file holds.
  std::string content;
  struct stat status {};
  // Pipes, devices and files that report size 0 leave the string empty, and the loop reads them.
  if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    content.resize(static_cast<std::size_t>(status.st_size));
  const std::size_t used = std::fread(content.data(), 1, content.size(), file);
  // The file may have shrunk since fstat(), so the unread tail is cut off.
  content.resize(used);
  char chunk[1 << 16];
  std::size_t got = 0;
  // The search covers what the first read gave. A regular file read completely there never enters
  // the loop, so the limit does not apply to it.
  std::size_t checked = content.find('\n') == std::string::npos ? 0 : std::string::npos;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    content.append(chunk, got);
    if (checked != std::string::npos) {
      try {
        checked = checkForLines(content, checked, name);
      } catch (...) {
        // Nothing else owns the FILE*, so it is closed before the exception leaves.
        close();
        throw;
      }
    }
  }
  // Saved before close(), which may change errno; ferror() also needs the stream still open.
  const int savedErrno = errno;
  const bool failed = std::ferror(file) != 0;
  close();
  if (failed) throw FatalError("cannot read " + what + " " + name + ": " + std::strerror(savedErrno));
  return content;
}

}  // namespace varnok
