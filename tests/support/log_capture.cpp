#include "support/log_capture.h"

#include "log/app_log.h"

namespace quorvel::test {
namespace {

// Captures may nest (a fixture's and a test's own); the console speaks again
// only when the last one ends.
int g_quietCaptures = 0;

} // namespace

int countContaining(const QStringList& lines, const QString& fragment)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

LogCapture::LogCapture()
{
    if (g_quietCaptures++ == 0)
        AppLog::setConsoleEnabled(false);
    m_handle = AppLog::addSink([this](const QString& line) { lines << line; });
}

LogCapture::~LogCapture()
{
    AppLog::removeSink(m_handle);
    if (--g_quietCaptures == 0)
        AppLog::setConsoleEnabled(true);
}

} // namespace quorvel::test
