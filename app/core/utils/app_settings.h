#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class QSettings;

namespace quorvel {

// The application's preferences file (QSettings' default file,
// ~/.config/quorvel/quorvel.conf), which people also edit by hand.
//
// QSettings rewrites the whole file on every change: comments, lines it cannot
// parse and bytes that are not text would be dropped, and after reading such
// a file it reports a format error even when its write succeeded. A file in
// that state is therefore never rewritten; a clean one is, and its status
// then speaks of the write alone.
//
// A file far larger than any settings file (damaged, or written by a runaway
// program) is never read at all: QSettings parses a file whole, in one
// uninterruptible step, which would hold up the start for as long as it takes.
class AppSettings {
public:
    // A real settings file is a few kilobytes.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Why a rewrite would not keep the file as it is, or nothing. A missing
    // file is fine.
    static std::optional<QString> damage(const QString& path);
    // Why the file is too large to be read, or nothing.
    static std::optional<QString> oversize(const QString& path);
    static QString filePath();

    // Call before anything opens the preferences: when the file is too large
    // to read, QSettings is pointed at an empty file in a private temporary
    // folder instead, for this process only. Defaults apply, changes last for
    // the session, and the user's file is neither read nor written.
    static void setAsideIfOversized();

    // The value under `key` of a file quorvel only reads (protocol.ini,
    // service.ini); nothing when the file is missing or too large to read,
    // which is reported once per file.
    static QVariant readOnlyValue(const QString& path, const QString& key);

    // Reports once per process, naming the file, when it cannot be read
    // cleanly (the values that were readable are still used) or was set
    // aside.
    static void reportReadProblems(const QSettings& settings);

    // Stores the values together. Returns why they were not stored, or
    // nothing when they were.
    static std::optional<QString> store(const std::vector<std::pair<QString, QVariant>>& values);

    // Tests: report again.
    static void resetReportsForTesting();
};

} // namespace quorvel
