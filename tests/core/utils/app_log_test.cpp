#include "log/app_log.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AppLog, PrintReachesSinksAndDebugFollowsItsSwitch)
{
    QStringList lines;
    const int handle = AppLog::addSink([&](const QString& line) { lines << line; });
    AppLog::setConsoleEnabled(false);
    const bool wasDebug = AppLog::debugEnabled();

    AppLog::print(QStringLiteral("[Test] printed"));
    AppLog::setDebugEnabled(false);
    AppLog::debug(QStringLiteral("[Test] hidden"));
    AppLog::setDebugEnabled(true);
    AppLog::debug(QStringLiteral("[Test] shown"));
    AppLog::removeSink(handle);
    AppLog::print(QStringLiteral("[Test] after removal"));

    AppLog::setDebugEnabled(wasDebug);
    AppLog::setConsoleEnabled(true);
    EXPECT_EQ(lines, (QStringList{"[Test] printed", "[Test] shown"}));
}
