/*
 * Sets up the one Qt application the fuzz targets share, drains its event queue, and writes input
 * bytes to files. startApp runs once before the others; the application object it creates is never
 * deleted and lives for the whole run. writeAppFile only builds a path in the App's data folder
 * and hands over to writeFile. writeFile gives each file a modification time taken from one
 * counter that every call to either function shares.
 */
#include "fuzz_app_support.h"

#include "core/services/app_storage_path.h"
#include "log/app_log.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace quorvel::fuzz {

void startApp(bool gui)
{
    // Static, because a Qt application object keeps the argc and argv it is given, so they must
    // stay valid for as long as it exists.
    static int argc = 1;
    static char name[] = "quorvel-fuzz";
    static char* argv[] = {name, nullptr};
    test::isolateProcessFolders();
    if (gui)
        new QGuiApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));
    // Every log line is still built (its formatting is input handling too).
    AppLog::setConsoleEnabled(false);
    AppLog::setDebugEnabled(true);
}

void settle()
{
    // Delivering one event can post another or schedule a deletion, so each round picks up what
    // the round before it queued, up to eight rounds deep.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletions get their own call, because no event loop is running here to dispatch
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString writeAppFile(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    const QString path = AppStoragePath::getAppDirectory() + QLatin1Char('/') + QLatin1String(name);
    writeFile(path, bytes, size);
    return path;
}

void writeFile(const QString& path, const std::uint8_t* bytes, std::size_t size)
{
    // Each call adds one before using the value, so the first file gets 1'700'000'001 and the next
    // 1'700'000'002. Two quick writes therefore never share a time.
    static qint64 secondsSinceEpoch = 1'700'000'000;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Aborts the run rather than let the target read a stale file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(reinterpret_cast<const char*>(bytes), qint64(size));
    file.setFileTime(QDateTime::fromSecsSinceEpoch(++secondsSinceEpoch), QFileDevice::FileModificationTime);
}

void removeFile(const QString& path)
{
    QFile::remove(path);
}

} // namespace quorvel::fuzz
