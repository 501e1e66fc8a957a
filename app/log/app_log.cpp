#include "log/app_log.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace quorvel {
namespace {

bool debugFromEnvironment()
{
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
std::map<int, AppLog::Sink> g_sinks;
int g_nextSink = 1;

QString cut(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never split a character
    return text.left(keep) + QStringLiteral("… (%1 more characters)").arg(text.size() - keep);
}

} // namespace

QString AppLog::clip(const QString& value)
{
    return cut(value, kMaxValueLength);
}

QString AppLog::bounded(const QString& line)
{
    return cut(line, kMaxLineLength);
}

void AppLog::printConsole(const QString& line)
{
    if (g_console.load(std::memory_order_relaxed)) {
        const QByteArray utf8 = bounded(line).toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void AppLog::print(const QString& text)
{
    const QString line = bounded(text);
    printConsole(line);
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

} // namespace quorvel
