#pragma once

#include <QString>

namespace quorvel {

// quorvel's folders and files hold light addresses, the user's names and
// logs: they are for the user alone (folders 0700, files 0600), whatever the
// umask. Folders above quorvel's own, created on the way, keep the usual mode.
namespace PrivateFiles {

// Creates `path` with any missing parents and makes every folder from
// `ownRoot` down to `path` 0700 (only `path` itself when `ownRoot` is empty
// or not above it). False when the folder cannot be created.
bool makeFolder(const QString& path, const QString& ownRoot = {});

// Creates quorvel's data folder `path` as makeFolder does, and checks that
// the user may write in it. When it cannot be had, throws
// std::runtime_error naming the folder, the cause and what the user can do.
void makeDataFolder(const QString& path);

// Makes an existing file 0600. A missing file is left missing (true); a
// symbolic link is not followed (false).
bool restrictFile(const QString& path);

// Creates an empty file with mode 0600 when there is none; an existing one is
// restricted as restrictFile does.
bool createFile(const QString& path);

} // namespace PrivateFiles
} // namespace quorvel
