// libFuzzer target: any bytes as one of the files that report reads about a
// consensus (the first byte chooses): its table, its node table, the
// community files of its runs folder, or that folder's run list. Bad input
// is refused, never a crash, and the page's data stays valid JSON.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/run_list.h"
#include "tool_inputs.h"

namespace {

using namespace varnok;

// A consensus table of the scratch cover (4 communities of 3, 2, 3, 2 nodes).
constexpr std::string_view kTable =
    "community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge\tmembers\n"
    "0\t3\t4\t1.0000\t1.0000\t1.0000\t0.3750\t0\t0 1 2\n"
    "1\t2\t3\t0.7500\t0.7500\t0.7500\t0.2500\t0\t2 3\n"
    "2\t3\t3\t0.7500\t0.5000\t0.7500\t0.3750\t0\t4 5 6\n"
    "3\t2\t2\t0.5000\t0.5000\t0.5000\t0.2500\t0\t6 7\n";

void put(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A runs folder made afresh: the given files, as FOLDER/seed-S/net.txt_community.txt.
std::string runsFolder() {
  const std::filesystem::path folder = fuzz::scratch() / "runs";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] & 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  put(fuzz::scratch() / "table.tsv", kTable);
  std::vector<std::string> words{fuzz::inScratch("net.txt"), fuzz::inScratch("cover.txt"), "--consensus",
                                 fuzz::inScratch("table.tsv")};
  if (mode == 0) {
    put(fuzz::scratch() / "table.tsv", rest);
  } else if (mode == 1) {
    put(fuzz::scratch() / "nodes.tsv", rest);
    words.insert(words.end(), {"--node-shares", fuzz::inScratch("nodes.tsv")});
  } else {
    const std::string folder = runsFolder();
    if (mode == 2) {
      // The runs' community files, split at NUL bytes.
      std::size_t at = 0;
      for (std::uint32_t seed = 1; at <= rest.size() && seed <= 4; ++seed) {
        const std::size_t end = std::min(rest.find('\0', at), rest.size());
        put(std::filesystem::path(folder) / runFolderName(seed) / "net.txt_community.txt", rest.substr(at, end - at));
        at = end + 1;
      }
    } else {
      for (std::uint32_t seed = 1; seed <= 3; ++seed)
        put(std::filesystem::path(folder) / runFolderName(seed) / "net.txt_community.txt", "0\t1\t2\n4\t5\n");
      put(std::filesystem::path(folder) / kRunListName, rest);
    }
    words.insert(words.end(), {"--runs-folder", folder});
  }
  words.insert(words.end(), {"-o", fuzz::inScratch("out.html")});
  if (fuzz::runTool(tools::runReport, words) == 0) fuzz::checkPage("out.html");
  return 0;
}
