#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Writes `bytes` to `temporaryPath` (same folder), forces them to disk and
// renames the file over `path`, so that a reader sees the old file or the
// new one, never a cut or empty one, even after a power loss. Throws
// std::runtime_error; a failed write removes its temporary file and leaves
// `path` untouched.
void replaceFile(const QString& path, const QString& temporaryPath, const QByteArray& bytes);

// The whole file, when it holds at most `limit` bytes. Throws
// std::runtime_error otherwise, without reading a larger file.
QByteArray readFileWithin(const QString& path, qint64 limit);

} // namespace quorvel
