// Writes the bash completion script of varnok, varnok-mpi or varnok-tools,
// made from their option tables, to a file; the build installs what it
// writes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/completion.h"
#include "launcher_options.h"
#if defined(VARNOK_WITH_TOOLS)
#include "tools_completion.h"
#endif

namespace {

// The script, or "" for a program this build knows nothing of.
std::string scriptFor(std::string_view program) {
  std::vector<varnok::OptionRow> rows = varnok::commandOptions();
  if (program == "varnok") return varnok::bashCompletion(program, rows);
  if (program == "varnok-mpi") {
    varnok::mpi::LauncherOptions unused;
    const std::vector<varnok::OptionRow> own = varnok::mpi::launcherOptions(unused);
    rows.insert(rows.end(), own.begin(), own.end());
    return varnok::bashCompletion(program, rows);
  }
#if defined(VARNOK_WITH_TOOLS)
  if (program == "varnok-tools") return varnok::tools::toolsCompletion(varnok::tools::subcommands());
#endif
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string script = argc == 3 ? scriptFor(argv[1]) : "";
  if (script.empty()) {
    std::fprintf(stderr, "usage: varnok-completion varnok|varnok-mpi|varnok-tools FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  const bool written = file != nullptr && std::fwrite(script.data(), 1, script.size(), file) == script.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "varnok-completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
