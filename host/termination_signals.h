#pragma once

namespace quorvel {

// SIGTERM and SIGINT (a session ending, Ctrl+C) quit the event loop
// normally, so that shutdown work such as the last log batch still runs.
void quitOnTerminationSignals();

} // namespace quorvel
