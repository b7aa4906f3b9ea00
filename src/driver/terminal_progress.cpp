#include "driver/terminal_progress.h"

#include <vector>

#include "common/platform.h"

namespace varnok {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr int kAssumedColumns = 80;

std::string threadsText(int workers) { return workers == 1 ? "1 thread" : std::to_string(workers) + " threads"; }

std::string clockText(double seconds) {
  const long long whole = static_cast<long long>(seconds);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string formatted(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The pieces in the order shown, each with its rank: while the line is too
// wide, the piece ranked last goes; the first piece alone is cut to fit.
struct Piece {
  int rank;
  std::string text;
};

std::string fitted(std::vector<Piece> pieces, int columns, const char* separator = "  ") {
  // The last column stays free: writing there wraps on some terminals.
  const std::size_t room = static_cast<std::size_t>(columns > 1 ? columns - 1 : 1);
  while (true) {
    std::string line = pieces[0].text;
    for (std::size_t k = 1; k < pieces.size(); ++k) line.append(separator).append(pieces[k].text);
    if (line.size() <= room) return line;
    if (pieces.size() == 1) return line.substr(0, room);
    auto least = pieces.begin();
    for (auto at = pieces.begin(); at != pieces.end(); ++at) {
      if (at->rank > least->rank) least = at;
    }
    pieces.erase(least);
  }
}

int columnsOf(std::FILE* terminal, int given) {
  const int columns = given != 0 ? given : terminalColumns(terminal);
  return columns > 0 ? columns : kAssumedColumns;
}

// Removes a line that was drawn.
void clearLine(std::FILE* terminal, bool& drawn) {
  if (terminal == nullptr || !drawn) return;
  std::fputs("\r\x1b[K", terminal);
  std::fflush(terminal);
  drawn = false;
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* terminal, const Parameters& parameters, std::uint32_t seed)
    : TerminalProgress(isTerminal(terminal) ? terminal : nullptr, 0, Clock::now, parameters, seed) {}

TerminalProgress::TerminalProgress(std::FILE* stream, int columns, std::function<Clock::time_point()> clock,
                                   const Parameters& parameters, std::uint32_t seed)
    : terminal_(stream),
      columns_(columns),
      clock_(std::move(clock)),
      parameters_(parameters),
      seed_(seed),
      start_(clock_()) {}

void TerminalProgress::startFrom(int generation, long long evaluations) {
  startGeneration_ = generation;
  startEvaluations_ = evaluations;
}

std::string TerminalProgress::lineFor(const SearchProgress& progress, double elapsed, int columns) const {
  const double perSecond = elapsed > 0 ? static_cast<double>(progress.evaluations - startEvaluations_) / elapsed : 0.0;
  // While the line is too wide, the threads go, then the seed, then the rate.
  std::vector<Piece> pieces;
  const std::string rate = formatted("%.0f evaluations/s", perSecond);
  if (parameters_.terminationMode == 0) {
    const int limit = parameters_.maxGenerations > 1 ? parameters_.maxGenerations : 1;
    const int done = progress.generation - startGeneration_;
    const double left = done > 0 ? elapsed / done * (limit - progress.generation) : 0.0;
    pieces = {{0, formatted("varnok: generation %d/%d", progress.generation, limit)},
              {1, formatted("best %.6f", progress.best)},
              {3, rate},
              {2, clockText(elapsed) + " elapsed, " + clockText(left) + " left"},
              {5, threadsText(progress.workers)},
              {4, "seed " + std::to_string(seed_)}};
  } else {
    pieces = {{0, formatted("varnok: generation %d", progress.generation)},
              {1, formatted("gap %.6f (stops at 0.001)", progress.gap)},
              {2, formatted("best %.6f", progress.best)},
              {4, rate},
              {3, clockText(elapsed) + " elapsed"},
              {6, threadsText(progress.workers)},
              {5, "seed " + std::to_string(seed_)}};
  }
  return fitted(std::move(pieces), columns);
}

void TerminalProgress::update(const SearchProgress& progress) {
  if (terminal_ == nullptr) return;
  const Clock::time_point now = clock_();
  if (drawn_ && now - lastDrawn_ < kRedrawInterval) return;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::fputs("\r", terminal_);
  std::fputs(lineFor(progress, elapsed, columnsOf(terminal_, columns_)).c_str(), terminal_);
  std::fputs("\x1b[K", terminal_);
  std::fflush(terminal_);
  lastDrawn_ = now;
  drawn_ = true;
}

void TerminalProgress::clear() { clearLine(terminal_, drawn_); }

std::string runsLineFor(int done, int runs, int running, std::optional<double> best, int columns) {
  std::vector<Piece> pieces = {{0, formatted("runs %d/%d", done, runs)}, {2, formatted("%d running", running)}};
  if (best) pieces.push_back({1, formatted("best %.6f", *best)});
  return fitted(std::move(pieces), columns, ", ");
}

RunsProgress::RunsProgress(std::FILE* terminal, int runs, int columns)
    : terminal_(isTerminal(terminal) || columns != 0 ? terminal : nullptr), runs_(runs), columns_(columns) {}

void RunsProgress::draw(int done, int running, std::optional<double> best, bool force) {
  if (terminal_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  std::fputs("\r\x1b[K", terminal_);
  std::fputs(runsLineFor(done, runs_, running, best, columnsOf(terminal_, columns_)).c_str(), terminal_);
  std::fflush(terminal_);
  drawn_ = true;
}

void RunsProgress::clear() { clearLine(terminal_, drawn_); }

}  // namespace varnok
