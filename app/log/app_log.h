#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel {

// The one logging facade. `print` is the application's debug-print: the line
// goes to the console and to every sink (the daily log file among them).
// Lines carry names, advertisements and server answers: every control
// character but the tab is written as an escape (\n, \r, \x1b), so a value
// can neither start a line of its own nor reach the terminal as a command.
// `debug` is the levelled debug output: it prints only while debug logging is
// on, and costs one flag test when it is off.
class AppLog {
public:
    using Sink = std::function<void(const QString& line)>;

    // Lines longer than kMaxLineLength are cut there, with a note of how much
    // was left out, so no stored or received value can flood the console or
    // the day's file.
    static constexpr qsizetype kMaxLineLength = 8192;
    static constexpr qsizetype kMaxValueLength = 256;

    static void print(const QString& line);
    // One message over several lines (a summary): the line breaks between
    // `lines` are kept, everything inside each is escaped as print does.
    static void printLines(const QStringList& lines);
    static void debug(const QString& line);
    // The console alone, bypassing the sinks: for a sink's own failures, which
    // must not loop back into it.
    static void printConsole(const QString& line);

    // A value for a log line (a name, a text from a light or a file), cut to
    // kMaxValueLength: cheap to format whatever its size.
    static QString clip(const QString& value);
    // The line as print() writes it.
    static QString bounded(const QString& line);
    // `text` with its control characters escaped and cut at `limit`
    // characters; the line breaks too unless `keepLineBreaks`.
    static QString escaped(const QString& text, qsizetype limit = kMaxLineLength, bool keepLineBreaks = false);

    static bool debugEnabled();
    static void setDebugEnabled(bool enabled);
    // Console output can be silenced (benchmarks, noisy tests); sinks still run.
    static void setConsoleEnabled(bool enabled);

    // Returns a handle for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int handle);

    // Code that holds lines back to write them later (a run of identical
    // frames, written with its count) registers how to write them now; the
    // log's close asks for them, so that no held line is lost at a quit. A
    // holder runs on the thread that asks (the UI thread, as the program
    // ends); one removed meanwhile is not run.
    using Holder = std::function<void()>;
    static int addHolder(Holder writeHeld);
    static void removeHolder(int handle);
    static void writeHeldLines();

private:
    // To the console and every sink, as it is.
    static void emitLine(const QString& line);
};

} // namespace quorvel
