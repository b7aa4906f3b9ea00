// The memory fit reads the limits of the process's cgroups: version 2 and
// version 1 layouts, limits of the groups above, and no limit at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/platform.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::TempDir;

#if !defined(_WIN32)  // Windows has no cgroups
// Both the group list and the folder that holds the group files are passed in, so the result does
// not depend on the cgroups of the machine that runs the test.
TEST(CgroupMemory, TheSmallestRoomOfTheGroupAndThoseAboveIt) {
  struct File {
    const char* path;
    const char* text;
  };
  struct Case {
    const char* name;
    const char* groups;
    std::vector<File> files;
    // No value means that no limit applies, which differs from a small room.
    std::optional<unsigned long long> room;
  };
  // Room is limit minus usage, and the smallest along the path counts: a/b leaves 5000 - 100 =
  // 4900, its parent a leaves 900 - 300 = 600, so 600. With usage 200 over limit 100 the unsigned
  // difference would wrap, and 1 is expected.
  const Case cases[] = {
      {"version 2", "0::/job\n", {{"job/memory.max", "1000\n"}, {"job/memory.current", "400\n"}}, 600},
      {"version 2 without a limit",
       "0::/job\n",
       {{"job/memory.max", "max\n"}, {"job/memory.current", "400\n"}},
       std::nullopt},
      {"version 2, the parent's limit is smaller",
       "0::/a/b\n",
       {{"a/b/memory.max", "5000\n"},
        {"a/b/memory.current", "100\n"},
        {"a/memory.max", "900\n"},
        {"a/memory.current", "300\n"}},
       600},
      {"version 1, the memory controller's line",
       "4:cpu:/x\n3:memory,hugetlb:/job\n",
       {{"memory/job/memory.limit_in_bytes", "2048\n"}, {"memory/job/memory.usage_in_bytes", "48\n"}},
       2000},
      {"over the limit leaves a byte", "0::/job\n", {{"job/memory.max", "100\n"}, {"job/memory.current", "200\n"}}, 1},
      {"no memory group", "4:cpu:/x\n", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps job/memory.max of one case out of the next.
    const TempDir root;
    for (const File& file : c.files) {
      std::filesystem::create_directories((root.path() / file.path).parent_path());
      root.write(file.path, file.text);
    }
    EXPECT_EQ(cgroupMemoryRoom(c.groups, root.path().string()), c.room) << c.name;
  }
}
#endif

}  // namespace
}  // namespace varnok
