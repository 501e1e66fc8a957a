#pragma once

#include <QString>

#include <functional>

namespace quorvel {

// The one logging facade. `print` is the application's debug-print: the line
// goes to the console and to every sink (the daily log file among them).
// `debug` is the levelled debug output: it prints only while debug logging is
// on, and costs one flag test when it is off.
class AppLog {
public:
    using Sink = std::function<void(const QString& line)>;

    static void print(const QString& line);
    static void debug(const QString& line);
    // The console alone, bypassing the sinks: for a sink's own failures, which
    // must not loop back into it.
    static void printConsole(const QString& line);

    static bool debugEnabled();
    static void setDebugEnabled(bool enabled);
    // Console output can be silenced (benchmarks, noisy tests); sinks still run.
    static void setConsoleEnabled(bool enabled);

    // Returns a handle for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int handle);
};

} // namespace quorvel
