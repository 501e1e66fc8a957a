#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel {

class DailyLogWriter;

// Sends every line printed through AppLog::print, time-stamped, to the day's
// log file as well ("logs/yyyy-MM-dd.log" in the application data folder),
// and offers levelled logging (d, i, e) for development builds.
class LogUtils {
public:
    enum class Level { debug, info, error };

    // Sets up the file output once; later calls do nothing. A folder that
    // cannot be used leaves logging on the console only.
    static void init();
    // Hooks the file output into AppLog::print; once per process.
    static void installDebugPrintCapture();

    static void d(const QString& message) { log(Level::debug, message); }
    static void i(const QString& message) { log(Level::info, message); }
    static void e(const QString& message) { log(Level::error, message); }

    // Writes the pending lines now, on the calling thread.
    static void flushLogBuffer();
    // Stops the writer's thread and writes what is pending; runs when the
    // application object goes. Lines logged later reach the console only.
    static void shutdown();
    // The archive of every log file, or nothing (no logs, or a failure).
    static std::optional<QString> compressLogs();
    // Empty until the file output is set up.
    static QString currentLogFile();

    // "yyyy-MM-dd HH:mm:ss.SSS [debugPrint] message", or nothing for a
    // message that is empty once trailing white space is removed.
    static std::optional<QString> capturedLine(const QDateTime& time, const QString& message);

private:
    LogUtils() = delete;
    static void log(Level level, const QString& message);
    static DailyLogWriter* writer();
};

} // namespace quorvel
