/*
 * Routes application logging to a daily file through one process-wide DailyLogWriter. init sets up
 * the writer once, moves it to a thread of its own, flushes it at quit and registers shutdown for
 * teardown. installDebugPrintCapture adds an AppLog sink that time-stamps each printed line into
 * the file. log frames levelled records in box-drawing borders and falls back to the console until
 * init has run or while no log file exists.
 */
#include "core/services/log_utils.h"

#include "core/services/app_storage_path.h"
#include "core/services/daily_log_writer.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <utility>

namespace quorvel {
namespace {

// exchange(true) lets only the first caller through; a second init or capture install returns at
// once.
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_captureInstalled{false};
// Set only when an application object exists. shutdown takes it with std::exchange, so the thread
// is stopped and deleted at most once.
QThread* g_writerThread = nullptr;

QString levelName(LogUtils::Level level)
{
    switch (level) {
    case LogUtils::Level::debug: return QStringLiteral("Level.debug");
    case LogUtils::Level::info: return QStringLiteral("Level.info");
    case LogUtils::Level::error: return QStringLiteral("Level.error");
    }
    return {};
}

// For an info message "a\nb" this gives a top border, a "Level.info HH:mm:ss.zzz" row, a divider,
// one row each for "a" and "b", and a bottom border, each border 60 dashes wide.
QString frameRecord(LogUtils::Level level, const QString& message)
{
    static const QString rule(60, QChar(0x2500));
    const QString time = Clock::instance().now().toString(QStringLiteral("HH:mm:ss.zzz"));
    QString body;
    for (const QString& line : message.split(QLatin1Char('\n')))
        body += QStringLiteral("\n\u2502 ") + AppLog::escaped(line);
    return QChar(0x250C) + rule + QStringLiteral("\n\u2502 ") + levelName(level) + QLatin1Char(' ') + time
        + QStringLiteral("\n\u251C") + rule + body + QStringLiteral("\n\u2514") + rule;
}

// Only trailing white space is removed; leading indentation stays in the captured line.
QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

DailyLogWriter* LogUtils::writer()
{
    // Lives for the process; it is only ever touched after init().
    static DailyLogWriter* writer = new DailyLogWriter;
    return writer;
}

void LogUtils::init()
{
    if (g_initialized.exchange(true))
        return;
    DailyLogWriter* output = writer();
    try {
        // A setup failure is printed, not rethrown; log() then sends records to the console while
        // the writer has no current file.
        output->setUp(AppStoragePath::getAppDirectory());
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("Error initializing file logger: ") + QString::fromUtf8(error.what()));
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Batches are written on a thread of their own: a slow or full disk
        // never stalls the interface, nor its handling of a quit request.
        g_writerThread = new QThread;
        g_writerThread->setObjectName(QStringLiteral("quorvel-log-writer"));
        // After the move, the writer's own event handling runs on that thread, while direct calls
        // such as flush() run on whichever thread makes them.
        output->moveToThread(g_writerThread);
        g_writerThread->start();
        // Lines still pending when the application quits would otherwise be lost.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [output] { output->flush(); });
        // qAddPostRoutine runs shutdown as the application object is destroyed, which comes after
        // aboutToQuit has flushed.
        qAddPostRoutine(&LogUtils::shutdown);
    }
}

void LogUtils::installDebugPrintCapture()
{
    if (g_captureInstalled.exchange(true))
        return;
    DailyLogWriter* output = writer();
    AppLog::addSink([output](const QString& message) {
        // capturedLine returns nothing for blank messages, so empty prints add no line to the
        // file.
        if (const auto line = capturedLine(Clock::instance().now(), message))
            output->append(*line);
    });
}

std::optional<QString> LogUtils::capturedLine(const QDateTime& time, const QString& message)
{
    const QString trimmed = trimmedEnd(message);
    if (trimmed.isEmpty())
        return std::nullopt;
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [debugPrint] ") + trimmed;
}

void LogUtils::log(Level level, const QString& message)
{
    // The first record before init is only printed in a short form; it then starts init and is not
    // written to the file.
    if (!g_initialized.load()) {
        AppLog::print(QLatin1Char('[') + levelName(level) + QStringLiteral("] ") + message + QLatin1Char(' '));
        init();
        return;
    }
    // Levelled records are a development aid; release builds drop them.
    if (!AppLog::debugEnabled())
        return;
    const QString record = frameRecord(level, message);
    // With no log file set up, the framed record goes to the console instead of the writer.
    if (writer()->currentLogFile().isEmpty())
        AppLog::printConsole(record);
    else
        writer()->append(record);
}

void LogUtils::flushLogBuffer()
{
    if (g_initialized.load())
        writer()->flush();
}

void LogUtils::shutdown()
{
    // Lines held back (a light's run of identical frames, counted) are
    // written now: nothing asks for them after this.
    AppLog::writeHeldLines();
    // The writer's thread is ended and waited for before the final flush, so that flush runs here
    // with the other thread stopped.
    if (QThread* thread = std::exchange(g_writerThread, nullptr)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    flushLogBuffer();
}

std::optional<QString> LogUtils::compressLogs()
{
    try {
        return writer()->compressLogs(AppStoragePath::getAppDirectory());
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("Error compressing logs: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QString LogUtils::currentLogFile()
{
    // Before init the writer is not asked, so callers get an empty name.
    return g_initialized.load() ? writer()->currentLogFile() : QString();
}

} // namespace quorvel
