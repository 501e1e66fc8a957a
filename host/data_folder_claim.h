#pragma once

#include "single_instance.h"

#include <memory>

class QWindow;

namespace quorvel {

// Claims quorvel's data folder for this process. Returns the guard to keep
// while the program runs, or none when another copy runs on the folder: that
// copy has then been asked to show its window and standard error says so.
std::unique_ptr<SingleInstance> claimDataFolder();

// Brings `window` to the front whenever a later start asks for it.
void showWindowOnRequest(SingleInstance& instance, QWindow& window);

} // namespace quorvel
