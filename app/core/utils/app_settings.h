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
class AppSettings {
public:
    // Why a rewrite would not keep the file as it is, or nothing. A missing
    // file is fine.
    static std::optional<QString> damage(const QString& path);
    static QString filePath();

    // Reports once per process, naming the file, when it cannot be read
    // cleanly; the values that were readable are still used.
    static void reportReadProblems(const QSettings& settings);

    // Stores the values together. Returns why they were not stored, or
    // nothing when they were.
    static std::optional<QString> store(const std::vector<std::pair<QString, QVariant>>& values);

    // Tests: report again.
    static void resetReportsForTesting();
};

} // namespace quorvel
