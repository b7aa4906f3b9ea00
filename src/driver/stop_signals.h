#pragma once

namespace varnok {

// The first SIGINT or SIGTERM asks the search to stop at its next
// generation boundary, so that the best so far is written; a second one
// ends the process at once, as an unhandled signal would, with no result
// temporary left behind. Signals the caller ignores stay ignored.
void installCleanStop();

// The signal that asked for a stop, 0 while none has.
int stopSignal();

// The signal's name for messages ("SIGTERM").
const char* signalName(int signal);

}  // namespace varnok
