#include "driver/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "common/platform.h"
#include "common/result_file.h"

namespace varnok {

namespace {

// SIGUSR1 as well where there is one: mpirun hands it on to the ranks and
// then ends with their status, while a SIGTERM sent to mpirun itself makes
// it end with 1 whatever they return.
#if defined(SIGUSR1)
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGUSR1};
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
#endif

std::atomic<int> requested{0};
std::atomic<bool> searching{false};

[[noreturn]] void endBeforeSearch(int signal) {
  removeResultTemporaries();
  const char* message = "varnok: stopped by SIGTERM before the search started\n";
  if (signal == SIGINT) message = "varnok: stopped by SIGINT before the search started\n";
#if defined(SIGUSR1)
  if (signal == SIGUSR1) message = "varnok: stopped by SIGUSR1 before the search started\n";
#endif
  writeToStandardError(message);
  std::_Exit(128 + signal);
}

void onStopSignal(int signal) {
  // Some systems put the default back on delivery: the second must still come here.
  std::signal(signal, onStopSignal);
  if (!searching.load()) endBeforeSearch(signal);
  int none = 0;
  if (requested.compare_exchange_strong(none, signal)) return;
  endProcessBySignal(signal);
}

}  // namespace

void installCleanStop() {
  for (int signal : kStopSignals) {
    if (std::signal(signal, onStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

void searchStarts() { searching.store(true); }

int stopSignal() { return requested.load(); }

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#if defined(SIGUSR1)
    case SIGUSR1:
      return "SIGUSR1";
#endif
    default:
      return "a signal";
  }
}

}  // namespace varnok
