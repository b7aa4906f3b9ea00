#include "driver/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "common/platform.h"
#include "common/result_file.h"

namespace varnok {

namespace {

std::atomic<int> requested{0};
std::atomic<bool> searching{false};

[[noreturn]] void endBeforeSearch(int signal) {
  removeResultTemporaries();
  writeToStandardError(signal == SIGINT ? "varnok: stopped by SIGINT before the search started\n"
                                        : "varnok: stopped by SIGTERM before the search started\n");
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
  for (int signal : {SIGINT, SIGTERM}) {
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
    default:
      return "a signal";
  }
}

}  // namespace varnok
