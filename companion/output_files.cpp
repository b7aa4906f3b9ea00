#include "output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/result_file.h"
#include "tool_error.h"

namespace varnok::tools {

void writeOutputFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::unique_ptr<ResultFile>> opened;
  std::vector<int> writeErrors;
  for (const auto& [path, content] : files) {
    if (path == "-") continue;
    auto& file = opened.emplace_back(std::make_unique<ResultFile>(path));
    if (!file->isOpen())
      throw InputError("cannot write " + escapedPath(path) + ": " + std::strerror(file->openError()));
    errno = 0;
    const bool written = std::fwrite(content.data(), 1, content.size(), file->get()) == content.size();
    writeErrors.push_back(written ? 0 : (errno != 0 ? errno : EIO));
  }
  try {
    for (std::size_t k = 0; k < opened.size(); ++k) opened[k]->commit(writeErrors[k]);
  } catch (const FatalError& error) {
    throw InputError(error.what());
  }
  for (const auto& [path, content] : files) {
    if (path != "-") continue;
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0)
      throw InputError(std::string("cannot write standard output: ") + std::strerror(errno));
  }
}

}  // namespace varnok::tools
