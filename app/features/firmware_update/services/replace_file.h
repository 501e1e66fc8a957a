#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Writes `bytes` to `temporaryPath` (same folder) and renames it over `path`,
// so that a reader sees the old file or the new one, never a cut one. Throws
// std::runtime_error; a failed write removes its temporary file and leaves
// `path` untouched. Only the update service's caches are written this way:
// they are not forced to disk (a sync costs several milliseconds on every
// answer), since a file cut short by a power loss reads as no cache and is
// fetched again.
void replaceFile(const QString& path, const QString& temporaryPath, const QByteArray& bytes);

} // namespace quorvel
