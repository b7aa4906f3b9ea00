// Writes the bash completion script of varnok or varnok-mpi, made from
// their option tables, to a file; the build installs what it writes.
#include <cstdio>
#include <string_view>
#include <vector>

#include "driver/completion.h"
#include "launcher_options.h"

int main(int argc, char** argv) {
  const std::string_view program = argc == 3 ? argv[1] : "";
  std::vector<varnok::OptionRow> rows = varnok::commandOptions();
  if (program == "varnok-mpi") {
    varnok::mpi::LauncherOptions unused;
    const std::vector<varnok::OptionRow> own = varnok::mpi::launcherOptions(unused);
    rows.insert(rows.end(), own.begin(), own.end());
  } else if (program != "varnok") {
    std::fprintf(stderr, "usage: varnok-completion varnok|varnok-mpi FILE\n");
    return 2;
  }
  const std::string script = varnok::bashCompletion(program, rows);
  std::FILE* file = std::fopen(argv[2], "wb");
  const bool written = file != nullptr && std::fwrite(script.data(), 1, script.size(), file) == script.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "varnok-completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
