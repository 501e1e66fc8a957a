/*
 * Guards the hand-edited preferences file and the read-only service files around QSettings. Before
 * anything opens the preferences, setAsideIfOversized may point QSettings' user-scope paths at a
 * temporary folder; reportReadProblems later logs, once per process, why the file was set aside or
 * could not be read cleanly. store checks damage before QSettings may rewrite the file, so a file
 * that a rewrite would alter is left untouched. readOnlyValue reads other files and refuses any
 * past the size bound. The report flag, the set-aside message and the set of reported paths are
 * shared by the whole process.
 */
#include "core/utils/app_settings.h"

#include "log/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>

namespace quorvel {
namespace {

// Set once a read problem is logged; exchange lets only the first caller that sets it do the
// logging, even across threads.
std::atomic<bool> g_readReported{false};
// Why the preferences file was set aside, naming it; empty when it was not.
QString g_setAside;
QMutex g_oversizeMutex;
// Paths readOnlyValue has already reported as oversize, guarded by g_oversizeMutex so that each
// file is logged once.
QSet<QString> g_oversizeReported;

// Where QSettings() keeps its file, found without opening it: opening reads it.
QString defaultFilePath()
{
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    // An organization and application both named quorvel give "<config>/quorvel/quorvel.conf".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organization
        + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

bool isKeptLine(QByteArray line)
{
    line = line.trimmed();
    // Blank lines, lines with '=' and "[section]" headers count as kept; any other line, such as
    // "; note" or "# note", would be lost on a rewrite.
    if (line.isEmpty() || line.contains('='))
        return true;
    return line.startsWith('[') && line.endsWith(']');
}

} // namespace

QString AppSettings::filePath()
{
    return QSettings().fileName();
}

std::optional<QString> AppSettings::oversize(const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    // A file of exactly kMaxFileBytes still passes; a missing file has size 0 and passes too.
    if (size <= kMaxFileBytes)
        return std::nullopt;
    return QStringLiteral("it is %1 bytes, far more than a settings file holds (at most %2)").arg(size).arg(kMaxFileBytes);
}

void AppSettings::setAsideIfOversized()
{
    // Only the first call that finds an oversized file redirects QSettings; later calls return at
    // once.
    if (!g_setAside.isEmpty())
        return;
    const QString path = defaultFilePath();
    const auto reason = oversize(path);
    if (!reason)
        return;
    // Static, so the folder is created on the first oversized finding only and lives until the
    // process ends.
    static QTemporaryDir session(QDir::tempPath() + QStringLiteral("/quorvel-settings-XXXXXX"));
    // Without a temporary folder, a folder that can never exist: nothing is
    // read and every change is refused.
    const QString folder = session.isValid() ? session.path() : QStringLiteral("/dev/null/quorvel");
    // Both formats are redirected, so QSettings() finds no file of either kind in the folder
    // instead of the user's file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    g_setAside = QStringLiteral("%1 is not read: %2. quorvel starts with its defaults, keeps changes for this "
                                "session only and leaves the file as it is.")
                     .arg(path, *reason);
}

QVariant AppSettings::readOnlyValue(const QString& path, const QString& key)
{
    // Checked on every call, so a file that shrinks back under the bound is read again.
    if (const auto reason = oversize(path)) {
        const QMutexLocker lock(&g_oversizeMutex);
        if (!g_oversizeReported.contains(path)) {
            g_oversizeReported.insert(path);
            AppLog::print(QStringLiteral("[Settings] %1 is not read: %2. Its values count as unset; the file is left "
                                         "as it is.")
                              .arg(path, *reason));
        }
        return {};
    }
    const QSettings file(path, QSettings::IniFormat);
    return file.value(key);
}

std::optional<QString> AppSettings::damage(const QString& path)
{
    if (auto reason = oversize(path))
        return reason;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // The decoded text is thrown away; only hasError matters. A NUL byte is refused separately
    // because it is valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
        return QStringLiteral("it holds bytes that are not text");
    qsizetype lineNumber = 0;
    // Lines count from 1; a "\r\n" ending leaves a '\r' that trimmed removes.
    for (const QByteArray& line : bytes.split('\n')) {
        ++lineNumber;
        if (!isKeptLine(line))
            return QStringLiteral("line %1 is a comment or cannot be read").arg(lineNumber);
    }
    QSettings settings(path, QSettings::IniFormat);
    (void)settings.allKeys();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("it cannot be parsed");
    return std::nullopt;
}

void AppSettings::reportReadProblems(const QSettings& settings)
{
    if (g_readReported.load())
        return;
    // A set-aside file is reported instead of parsed: settings then points into the temporary
    // folder, whose status says nothing of the user's file.
    if (!g_setAside.isEmpty()) {
        if (!g_readReported.exchange(true))
            AppLog::print(QStringLiteral("[Settings] ") + g_setAside);
        return;
    }
    (void)settings.allKeys(); // the status is known once the file has been read
    // exchange returns the old flag, so when two threads both see an error, only the one that set
    // it logs.
    if (settings.status() == QSettings::NoError || g_readReported.exchange(true))
        return;
    // damage may find nothing, for example when the file is gone since QSettings read it, so a
    // generic reason stands in.
    const auto reason = damage(settings.fileName()).value_or(QStringLiteral("it cannot be read"));
    AppLog::print(QStringLiteral("[Settings] Could not read all of %1: %2. Its readable values are used; "
                                 "quorvel will not rewrite it.")
                      .arg(settings.fileName(), reason));
}

std::optional<QString> AppSettings::store(const std::vector<std::pair<QString, QVariant>>& values)
{
    const QString path = filePath();
    // Checking before QSettings touches the file keeps a damaged file from being rewritten, which
    // would drop its comments and unreadable lines.
    if (const auto reason = damage(path))
        return QStringLiteral("%1 is left as it is, since %2").arg(path, *reason);
    QSettings settings;
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
    // The file read cleanly, so any error now is the write's own.
    switch (settings.status()) {
    case QSettings::NoError: return std::nullopt;
    case QSettings::AccessError: return QStringLiteral("%1 is not writable").arg(path);
    case QSettings::FormatError: return QStringLiteral("%1 could not be written").arg(path);
    }
    // A status outside the listed cases also counts as a failed write.
    return QStringLiteral("%1 could not be written").arg(path);
}

void AppSettings::resetReportsForTesting()
{
    // g_setAside is kept, so a set-aside file is reported again on the next call.
    g_readReported = false;
    const QMutexLocker lock(&g_oversizeMutex);
    g_oversizeReported.clear();
}

} // namespace quorvel
