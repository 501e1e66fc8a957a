#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Writes `bytes` to `temporaryPath` (same folder), flushes it to disk and
// renames it over `path`, so that a reader sees the old file or the new one,
// never a cut one. Throws std::runtime_error; a failed write removes its
// temporary file and leaves `path` untouched.
void replaceFile(const QString& path, const QString& temporaryPath, const QByteArray& bytes);

} // namespace quorvel
