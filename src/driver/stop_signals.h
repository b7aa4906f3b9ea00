#pragma once

namespace varnok {

// SIGINT, SIGTERM and (where there is one) SIGUSR1 all stop a run.
// Until searchStarts() has been called, the first of them ends
// the process at once with a line on standard error and status 128 + the
// signal's number: before the search there is nothing to save, and a
// blocking open (a FIFO without a writer) must not hold the stop off.
// From then on the first one asks the search to stop at its next
// generation boundary, so that the best so far is written; a second one
// ends the process at once, as an unhandled signal would, with no result
// temporary left behind. Signals the caller ignores stay ignored.
void installCleanStop();

// From here on the first signal waits for the next generation boundary.
void searchStarts();

// The signal that asked for a stop, 0 while none has.
int stopSignal();

// The signal's name for messages ("SIGTERM").
const char* signalName(int signal);

}  // namespace varnok
