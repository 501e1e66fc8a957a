#pragma once

#include "single_instance.h"

#include <memory>

class QWindow;

namespace quorvel {

// What a start may do with quorvel's data folder.
struct FolderClaim {
    // The guard to keep while the program runs; none when this start ends.
    std::unique_ptr<SingleInstance> instance;
    // The start's exit status when it ends: 0 when the running copy showed
    // its window, non-zero when it could not be reached or nothing can guard
    // the folder.
    int exitStatus = 0;
    // Why no lock can guard the folder, with what to do: the start shows it
    // in the start-up error window in place of the application, and fails.
    QString failure;
};

// Claims quorvel's data folder for this process. When another copy runs on
// the folder, that copy is asked to show its window and standard error says
// so; a copy that is quitting is waited for (within its own bound to quit),
// and this start then runs. When nothing can guard the folder, standard
// error says why, and the claim holds nothing and carries the failure.
FolderClaim claimDataFolder();

// Brings `window` to the front whenever a later start asks for it.
void showWindowOnRequest(SingleInstance& instance, QWindow& window);

} // namespace quorvel
