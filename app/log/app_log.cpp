/*
 * Every line goes through one escaping and length-bounding step before it reaches the console or
 * the registered sinks. Sinks and holders live in global maps keyed by increasing integer handles,
 * and each map has its own mutex. The debug and console switches are atomics read without locking.
 * Holders are copied out under their lock and run unlocked, which lets them print and lets others
 * deregister meanwhile.
 */
#include "log/app_log.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace quorvel {
namespace {

bool debugFromEnvironment()
{
    // Any value other than an empty one or "0" turns debug logging on. With the variable unset,
    // debug builds log and release builds do not.
    const QByteArray value = qgetenv("QUORVEL_DEBUG_LOG");
    if (!value.isEmpty())
        return value != "0";
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

std::atomic<bool> g_debug{debugFromEnvironment()};
std::atomic<bool> g_console{true};
std::mutex g_sinkMutex;
// A std::map keyed by increasing handles calls the sinks in the order they were added. Handles are
// never reused.
std::map<int, AppLog::Sink> g_sinks;
int g_nextSink = 1;
std::mutex g_holderMutex;
std::map<int, AppLog::Holder> g_holders;
int g_nextHolder = 1;

QString cut(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // With limit 256 and a high surrogate at index 255, 255 characters are kept. The note then
    // counts the remaining characters, including that high surrogate.
    qsizetype keep = limit;
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never split a character
    return text.left(keep) + QStringLiteral("… (%1 more characters)").arg(text.size() - keep);
}

// Tabs stay: they are readable and start no line. Besides the C0 and C1
// controls, the Unicode line and paragraph separators break lines in some
// viewers.
bool needsEscape(char16_t c, bool keepLineBreaks)
{
    if (c == u'\t')
        return false;
    if (c == u'\n')
        return !keepLineBreaks;
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

QString escapeOf(char16_t c)
{
    switch (c) {
    case u'\n': return QStringLiteral("\\n");
    case u'\r': return QStringLiteral("\\r");
    default: break;
    }
    if (c <= 0xff)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString AppLog::escaped(const QString& text, qsizetype limit, bool keepLineBreaks)
{
    const qsizetype size = text.size();
    // The fast path returns the text untouched when it is short enough and has nothing to escape.
    if (size <= limit
        && std::none_of(text.cbegin(), text.cend(), [keepLineBreaks](QChar c) { return needsEscape(c.unicode(), keepLineBreaks); }))
        return text;
    QString out;
    out.reserve(std::min(size, limit) + 16);
    qsizetype i = 0;
    for (; i < size; ++i) {
        const QChar c = text.at(i);
        if (needsEscape(c.unicode(), keepLineBreaks)) {
            const QString escape = escapeOf(c.unicode());
            // An escape is written whole or not at all. The limit counts output characters,
            // escapes included, but not the trailing note.
            if (out.size() + escape.size() > limit)
                break;
            out += escape;
        } else if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            if (out.size() + 2 > limit)
                break; // never split a character
            out += c;
            out += text.at(++i);
        } else {
            if (out.size() + 1 > limit)
                break;
            out += c;
        }
    }
    // The note counts the input characters left unread, not their escaped length.
    if (i < size)
        out += QStringLiteral("… (%1 more characters)").arg(size - i);
    return out;
}

QString AppLog::clip(const QString& value)
{
    return cut(value, kMaxValueLength);
}

QString AppLog::bounded(const QString& line)
{
    return escaped(line);
}

void AppLog::printConsole(const QString& line)
{
    if (g_console.load(std::memory_order_relaxed)) {
        // Callers here print records of several lines of their own.
        const QByteArray utf8 = escaped(line, kMaxLineLength, true).toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void AppLog::print(const QString& text)
{
    emitLine(bounded(text));
}

void AppLog::printLines(const QStringList& lines)
{
    QStringList safe;
    safe.reserve(lines.size());
    for (const QString& line : lines)
        safe << bounded(line);
    emitLine(safe.join(QLatin1Char('\n')));
}

void AppLog::emitLine(const QString& line)
{
    printConsole(line);
    // Sinks run while g_sinkMutex is held, and std::mutex is not recursive. A sink therefore must
    // not call print, addSink or removeSink; printConsole is the path for reporting its own
    // failures.
    std::lock_guard lock(g_sinkMutex);
    for (const auto& [handle, sink] : g_sinks)
        sink(line);
}

void AppLog::debug(const QString& line)
{
    if (g_debug.load(std::memory_order_relaxed))
        print(line);
}

bool AppLog::debugEnabled()
{
    return g_debug.load(std::memory_order_relaxed);
}

void AppLog::setDebugEnabled(bool enabled)
{
    g_debug.store(enabled, std::memory_order_relaxed);
}

void AppLog::setConsoleEnabled(bool enabled)
{
    g_console.store(enabled, std::memory_order_relaxed);
}

int AppLog::addSink(Sink sink)
{
    std::lock_guard lock(g_sinkMutex);
    const int handle = g_nextSink++;
    g_sinks.emplace(handle, std::move(sink));
    return handle;
}

void AppLog::removeSink(int handle)
{
    std::lock_guard lock(g_sinkMutex);
    g_sinks.erase(handle);
}

int AppLog::addHolder(Holder writeHeld)
{
    std::lock_guard lock(g_holderMutex);
    const int handle = g_nextHolder++;
    g_holders.emplace(handle, std::move(writeHeld));
    return handle;
}

void AppLog::removeHolder(int handle)
{
    std::lock_guard lock(g_holderMutex);
    g_holders.erase(handle);
}

void AppLog::writeHeldLines()
{
    // Unlocked while a holder writes: its lines go through print, and a
    // holder may go meanwhile.
    std::vector<int> handles;
    {
        // Only the handles are copied here. Each holder is then looked up again, so one removed in
        // the meantime is skipped, and one added during the pass is not run.
        std::lock_guard lock(g_holderMutex);
        for (const auto& entry : g_holders)
            handles.push_back(entry.first);
    }
    for (const int handle : handles) {
        Holder writeHeld;
        {
            std::lock_guard lock(g_holderMutex);
            const auto found = g_holders.find(handle);
            if (found == g_holders.end())
                continue;
            writeHeld = found->second;
        }
        // The holder runs without the lock held, so its lines can go through print and it can
        // remove itself.
        writeHeld();
    }
}

} // namespace quorvel
