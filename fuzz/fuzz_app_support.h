#pragma once

// What the App fuzz targets share: one application object for the run, the
// user's folders kept out of reach, logs formatted but never printed, and
// the event loop drained after each input so nothing piles up between runs.

#include <cstddef>
#include <cstdint>

class QString;

namespace quorvel::fuzz {

// Once, from LLVMFuzzerInitialize. With gui, a QGuiApplication on the
// platform QT_QPA_PLATFORM names (offscreen in scripts/fuzz): fonts and
// painting need one.
void startApp(bool gui = false);

// Runs posted events and deferred deletions, eight rounds.
void settle();

// Replaces `name` in the App's data folder with `bytes`, as writeFile does;
// gives the file's path.
QString writeAppFile(const char* name, const std::uint8_t* bytes, std::size_t size);

// Replaces the file at `path` with `bytes`. Each file
// written gets a later modification time than the last, so that QSettings,
// which keeps a file it has read until its size or time changes, reads it
// again.
void writeFile(const QString& path, const std::uint8_t* bytes, std::size_t size);
void removeFile(const QString& path);

} // namespace quorvel::fuzz
