#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace hue_recovered {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a
// reader sees either the old file or the whole new one. On failure neither a
// partial file nor the temporary file is left, and `error` (when given) names
// the path: "Cannot open file for writing: ", "Failed to write all bytes to: "
// or "Cannot replace file: " followed by `path`. The folder must exist. The
// new file is created with `mode` (less the umask).
bool WriteFileBytesAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                              unsigned mode = 0666);

}  // namespace hue_recovered
