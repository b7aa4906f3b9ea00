#include "driver/stop_signals.h"

#include <atomic>
#include <csignal>

#include "common/result_file.h"

namespace varnok {

namespace {

std::atomic<int> requested{0};

void onStopSignal(int signal) {
  // Some systems put the default back on delivery: the second must still come here.
  std::signal(signal, onStopSignal);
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
