// The status line that a run keeps on standard error when, and only when,
// standard error is a terminal. Its text, width and redraws are tested on a
// file with a clock of the test's; one short run on a pseudo-terminal shows
// that the command draws it there, and clears it before its last lines.
#include "driver/terminal_progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;
using testing::TempDir;
using Clock = TerminalProgress::Clock;

int countOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

std::string contentOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
  return text;
}

TEST(TerminalProgress, LineShowsTheRunAndFitsTheWidth) {
  const Parameters limited{0, 20000, 0.8, 0.2, 50, 1};
  const Parameters converging{1, 0, 0.8, 0.2, 50, 1};
  const SearchProgress progress{8028, 0.410867, 0.25, 361000, 3};
  TerminalProgress wide(nullptr, 200, Clock::now, limited, 1797855701);
  EXPECT_EQ(wide.lineFor(progress, 2.0, 200),
            "varnok: generation 8028/20000  best 0.410867  180500 evaluations/s  0:02 elapsed, 0:02 left  "
            "3 threads  seed 1797855701");
  // Narrower terminals lose the threads, the seed, then the rate; the last
  // column stays free.
  EXPECT_EQ(wide.lineFor(progress, 2.0, 118),
            "varnok: generation 8028/20000  best 0.410867  180500 evaluations/s  0:02 elapsed, 0:02 left  "
            "seed 1797855701");
  EXPECT_EQ(wide.lineFor(progress, 2.0, 80), "varnok: generation 8028/20000  best 0.410867  0:02 elapsed, 0:02 left");
  EXPECT_EQ(wide.lineFor(progress, 2.0, 20), "varnok: generation ");
  for (const int columns : {1, 20, 40, 60, 80, 100, 120}) {
    EXPECT_LT(wide.lineFor(progress, 2.0, columns).size(), static_cast<std::size_t>(std::max(columns, 2)));
  }
  TerminalProgress gap(nullptr, 200, Clock::now, converging, 7);
  EXPECT_EQ(gap.lineFor(progress, 3725.0, 200),
            "varnok: generation 8028  gap 0.250000 (stops at 0.001)  best 0.410867  97 evaluations/s  1:02:05 elapsed  "
            "3 threads  seed 7");
  // A resumed run counts its rate and time left from where it resumed.
  TerminalProgress resumed(nullptr, 200, Clock::now, limited, 1);
  resumed.startFrom(8000, 360000);
  EXPECT_NE(resumed.lineFor(progress, 2.0, 200).find("  500 evaluations/s  0:02 elapsed, 14:15 left"),
            std::string::npos);
}

// Many runs' line fits 40 columns (the last one free) up to 10^4 runs:
// narrower, the running count goes, then the best.
TEST(TerminalProgress, RunsLineFitsTheWidth) {
  const struct {
    int done, runs, running;
    std::optional<double> best;
    int columns;
    const char* line;
  } cases[] = {
      {3, 10, 4, 0.410867, 80, "runs 3/10, 4 running, best 0.410867"},
      {3, 10, 4, 0.410867, 40, "runs 3/10, 4 running, best 0.410867"},
      {0, 10, 10, std::nullopt, 40, "runs 0/10, 10 running"},
      {9999, 10000, 1, 0.410867, 42, "runs 9999/10000, 1 running, best 0.410867"},
      {9999, 10000, 1, 0.410867, 40, "runs 9999/10000, best 0.410867"},
      {9000, 10000, 1000, 0.410867, 40, "runs 9000/10000, best 0.410867"},
      {9000, 10000, 1000, 0.410867, 24, "runs 9000/10000"},
      {9000, 10000, 1000, 0.410867, 10, "runs 9000"},
  };
  for (const auto& c : cases) {
    const std::string line = runsLineFor(c.done, c.runs, c.running, c.best, c.columns);
    EXPECT_EQ(line, c.line) << c.columns << " columns";
    EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns));
  }
  // On a stream it is drawn in place, and cleared.
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    RunsProgress status(stream, 10, 40);
    status.draw(3, 4, 0.5, true);
  }
  EXPECT_EQ(contentOf(stream), "\r\x1b[Kruns 3/10, 4 running, best 0.500000\r\x1b[K");
  std::fclose(stream);
}

TEST(TerminalProgress, RedrawsAtMostFourTimesASecondAndClearsTheLine) {
  Clock::time_point now{};
  std::FILE* file = std::tmpfile();
  const Parameters parameters{0, 100, 0.8, 0.2, 10, 1};
  {
    TerminalProgress line(
        file, 80, [&] { return now; }, parameters, 3);
    for (int generation = 1; generation <= 100; ++generation) {
      now += std::chrono::milliseconds(20);  // 12.5 generations per redraw
      line.update({generation, 0.5, 0.1, 10L * generation});
    }
    line.clear();
    line.clear();  // nothing more once cleared
  }
  const std::string written = contentOf(file);
  std::fclose(file);
  EXPECT_EQ(countOf(written, "\rvarnok: generation "), 8);  // at 1, then every 250 ms of the 2 s
  EXPECT_EQ(written.rfind("\rvarnok: generation 1/100  best 0.500000  ", 0), 0u) << written;
  EXPECT_EQ(countOf(written, "\x1b[K"), 9);
  const std::string clear = "\r\x1b[K";
  EXPECT_EQ(written.substr(written.size() - clear.size()), clear);
}

struct TerminalRun {
  int status = -1;
  std::string terminal;
};

TerminalRun runOnTerminal(const TempDir& dir, unsigned short columns) {
  int master = -1;
  struct winsize size {};
  size.ws_col = columns;
  size.ws_row = 24;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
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
  for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;)
    run.terminal.append(chunk, static_cast<std::size_t>(got));
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ::close(master);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(TerminalProgress, CommandDrawsItOnATerminalOnly) {
  TempDir dir;
  dir.write("net.txt", readFile(VARNOK_SOURCE_DIR "/examples/karate.txt"));
  dir.write("par.txt", "0\n2\n0.8\n0.2\n10\n1\n");
  const TerminalRun run = runOnTerminal(dir, 60);
  EXPECT_EQ(run.status, 0);
  const std::size_t drawn = run.terminal.find("\rvarnok: generation 1/2  best ");
  ASSERT_NE(drawn, std::string::npos) << run.terminal;
  EXPECT_LT(run.terminal.find("\x1b[K", drawn) - drawn, 60u);  // the 60-column terminal's width
  // Cleared before the run's summary, which ends what the terminal shows.
  const std::size_t cleared = run.terminal.rfind("\r\x1b[K");
  const std::size_t summary = run.terminal.find("varnok: 2 generations, best fitness ");
  ASSERT_NE(summary, std::string::npos) << run.terminal;
  EXPECT_LT(cleared, summary);

  // Not a terminal: nothing of it on standard error.
  const auto piped = testing::runVarnok({"net.txt", "par.txt"}, dir.path(), ">/dev/null");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(testing::withoutSummary(piped.err), "");
}

}  // namespace
}  // namespace varnok
