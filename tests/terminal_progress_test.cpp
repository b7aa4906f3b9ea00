// The status line that a run keeps on standard error when, and only when,
// standard error is a terminal: standard error is the slave side of a
// pseudo-terminal here, and the test reads what reached its master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;

struct TerminalRun {
  int status = -1;
  std::string terminal;
};

TerminalRun runOnTerminal(const TempDir& dir) {
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // Standard output to the null device, standard error left on the terminal.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(VARNOK_EXECUTABLE, VARNOK_EXECUTABLE, "net.txt", "par.txt", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  TerminalRun run;
  char chunk[4096];
  for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;) run.terminal.append(chunk, static_cast<std::size_t>(got));
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ::close(master);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

int countOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(TerminalProgress, LineIsDrawnRedrawnAndClearedOnATerminalOnly) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  // Enough generations (a second or more) for the line to be redrawn.
  dir.write("par.txt", "0\n10000\n0.8\n0.2\n50\n1\n");
  const TerminalRun run = runOnTerminal(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.terminal.find("\rvarnok: generation 1/10000  best "), std::string::npos) << run.terminal;
  EXPECT_GE(countOf(run.terminal, "\rvarnok: generation "), 2) << run.terminal;
  EXPECT_NE(run.terminal.find(" evaluations/s  "), std::string::npos);
  EXPECT_NE(run.terminal.find(" left  seed "), std::string::npos);
  // Gone at the end: the last thing written clears the line.
  const std::string clear = "\r\x1b[K";
  ASSERT_GE(run.terminal.size(), clear.size());
  EXPECT_EQ(run.terminal.substr(run.terminal.size() - clear.size()), clear);

  // Not a terminal: nothing at all on standard error.
  const auto piped = testing::runVarnok({"net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace varnok
