#pragma once

// What the App fuzz targets share: one application object for the run, the
// user's folders kept out of reach, logs formatted but never printed, and
// the event loop drained after each input so nothing piles up between runs.

#include <cstddef>
#include <cstdint>

namespace quorvel::fuzz {

// Once, from LLVMFuzzerInitialize.
void startApp();

// Runs posted events and deferred deletions until none are left.
void settle();

// Replaces `name` in the App's data folder with `bytes`.
void writeAppFile(const char* name, const std::uint8_t* bytes, std::size_t size);

} // namespace quorvel::fuzz
