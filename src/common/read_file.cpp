#include "common/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal_error.h"

namespace varnok {

std::string readWholeFile(const std::string& path, const std::string& what) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw FatalError("cannot read " + what + " " + path + ": " + std::strerror(errno));
  std::string content;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  const int savedErrno = errno;
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw FatalError("cannot read " + what + " " + path + ": " + std::strerror(savedErrno));
  return content;
}

}  // namespace varnok
