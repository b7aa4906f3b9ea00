#include "common/result_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::filesIn;
using testing::readFile;
using testing::TempDir;

TEST(ResultFile, AppearsOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.write("result.txt", "earlier run\n");
  {
    ResultFile file(path);
    ASSERT_TRUE(file.isOpen());
    std::fputs("half of a new run", file.get());
    // Dropped without commit, as when the writing throws.
  }
  EXPECT_EQ(readFile(path), "earlier run\n");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"result.txt"});

  ResultFile file(path);
  std::fputs("new run\n", file.get());
  file.commit();
  EXPECT_EQ(readFile(path), "new run\n");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"result.txt"});
}

#if !defined(_WIN32)  // permission bits are POSIX's
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// A new file gets what a plain create gives under the umask; a replaced one
// keeps the permissions it had, so a private report stays private.
TEST(ResultFile, NewFilesGetTheUsualPermissionsReplacedOnesKeepTheirs) {
  TempDir dir;
  const struct {
    mode_t umask;
    mode_t earlier;  // 0: no earlier file
    mode_t expected;
  } cases[] = {{022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {022, 0600, 0600}, {077, 0664, 0664}, {022, 0640, 0640}};
  for (const auto& c : cases) {
    const std::string path = (dir.path() / "result.txt").string();
    std::filesystem::remove(path);
    if (c.earlier != 0) {
      dir.write("result.txt", "earlier\n");
      ::chmod(path.c_str(), c.earlier);
    }
    const mode_t mask = ::umask(c.umask);
    ResultFile file(path);
    std::fputs("new\n", file.get());
    file.commit();
    ::umask(mask);
    EXPECT_EQ(readFile(path), "new\n");
    EXPECT_EQ(modeOf(path), c.expected) << std::oct << "umask " << c.umask << ", earlier " << c.earlier;
  }
}

#endif

TEST(ResultFile, FailedWriteLeavesNothing) {
  TempDir dir;
  const std::string path = (dir.path() / "result.txt").string();
  ResultFile file(path);
  try {
    file.commit(ENOSPC);  // as when a write on the way failed
    ADD_FAILURE() << "a failed write was committed";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " + path + ": No space left on device");
  }
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// Many runs write at once: every temporary is found, however many are open
// (the registry once held 8 and left the rest behind).
TEST(ResultFile, EveryOpenTemporaryIsRemovedOnAFatalError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows removes no file that is still open: the handler's removal is for POSIX systems";
#endif
  for (const int open : {1, 9, 16, 17, 40}) {
    TempDir dir;
    std::vector<std::unique_ptr<ResultFile>> files;
    for (int i = 0; i < open; ++i) {
      files.push_back(std::make_unique<ResultFile>((dir.path() / std::to_string(i)).string()));
      ASSERT_TRUE(files.back()->isOpen());
    }
    ASSERT_EQ(filesIn(dir.path()).size(), static_cast<std::size_t>(open));
    removeResultTemporaries();  // what the terminate handler does
    EXPECT_TRUE(filesIn(dir.path()).empty()) << open << " open";
  }
}

#if !defined(_WIN32)  // a death by signal has no form on Windows
TEST(ResultFileDeathTest, TerminationSignalRemovesTheTemporaries) {
  const struct {
    int signal;
    int open;
  } cases[] = {{SIGTERM, 1}, {SIGHUP, 1}, {SIGHUP, 30}, {SIGINT, 30}};
  for (const auto& c : cases) {
    TempDir dir;
    EXPECT_EXIT(
        {
          installResultCleanup();
          std::vector<std::unique_ptr<ResultFile>> files;
          for (int i = 0; i < c.open; ++i) {
            files.push_back(std::make_unique<ResultFile>((dir.path() / std::to_string(i)).string()));
            std::fputs("interrupted", files.back()->get());
            std::fflush(files.back()->get());
          }
          std::raise(c.signal);
        },
        ::testing::KilledBySignal(c.signal), "");
    EXPECT_TRUE(filesIn(dir.path()).empty()) << "signal " << c.signal << ", " << c.open << " open";
  }
}
#endif

TEST(Output, FailedFileWritesAreRememberedAndStopTheWriter) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#endif
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  Output out(full);
  EXPECT_FALSE(out.discards());
  out.write("lost");
  out.flush();
  EXPECT_EQ(out.failure(), ENOSPC);
  EXPECT_TRUE(out.discards());
  std::fclose(full);
}

// Lists written in one go must read exactly as number-by-number writes,
// also across the buffer's end (a collecting writer holds 64 KiB) and
// after text that left it nearly full.
TEST(Output, ListsReadAsNumberByNumberWrites) {
  std::vector<int> values = {0, -1, 7, 2147483647, -2147483647 - 1, 10, 99, 100, -35};
  for (int power = 10; power <= 1000000000; power *= 10) {
    for (int value : {power - 1, power, power + 1}) values.push_back(value);
    if (power == 1000000000) break;
  }
  for (int i = 0; i < 30000; ++i) values.push_back(i * 7919 % 1000003);
  for (const std::size_t lead : {0, 1, 65530}) {
    std::string listed;
    std::string oneByOne;
    {
      Output out(listed);
      out.write(std::string(lead, 'x'));
      out.writeEachFollowedBy(values, ',');
      out.writeEachFollowedBy({}, ',');
      out.write('\n');
    }
    {
      Output out(oneByOne);
      out.write(std::string(lead, 'x'));
      for (int v : values) {
        out.writeInt(v);
        out.write(',');
      }
      out.write('\n');
    }
    EXPECT_EQ(listed, oneByOne) << "after " << lead << " bytes";
  }
}

}  // namespace
}  // namespace varnok
