/*
 * Checks AppLog's fan-out, its debug switch and how it escapes text. Each output test registers a
 * sink that collects lines and turns console output off, then restores the switches afterwards
 * because AppLog is global.
 */
#include "log/app_log.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AppLog, PrintReachesSinksAndDebugFollowsItsSwitch)
{
    QStringList lines;
    // The handle returned by addSink is the only way to remove this sink again.
    const int handle = AppLog::addSink([&](const QString& line) { lines << line; });
    AppLog::setConsoleEnabled(false);
    // The debug switch is saved so the test can restore whatever state it found.
    const bool wasDebug = AppLog::debugEnabled();

    AppLog::print(QStringLiteral("[Test] printed"));
    AppLog::setDebugEnabled(false);
    AppLog::debug(QStringLiteral("[Test] hidden"));
    AppLog::setDebugEnabled(true);
    AppLog::debug(QStringLiteral("[Test] shown"));
    AppLog::removeSink(handle);
    // The sink was removed above, so this line must not reach the collected list.
    AppLog::print(QStringLiteral("[Test] after removal"));

    AppLog::setDebugEnabled(wasDebug);
    AppLog::setConsoleEnabled(true);
    EXPECT_EQ(lines, (QStringList{"[Test] printed", "[Test] shown"}));
}

TEST(AppLog, ControlCharactersAreEscapedAndValuesStayReadable)
{
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"line breaks", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        {"escape, bell, NUL", QStringLiteral("x\x1b[31my\x07") + QChar(0) + QStringLiteral("z"),
         QStringLiteral("x\\x1b[31my\\x07\\x00z")},
        {"tab kept", QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {"DEL and C1", QStringLiteral("a\x7f") + QChar(0x85) + QChar(0x9b), QStringLiteral("a\\x7f\\x85\\x9b")},
        {"Unicode separators", QStringLiteral("a") + QChar(0x2028) + QChar(0x2029), QStringLiteral("a\\u2028\\u2029")},
        {"names as they are", QStringLiteral("台灯 Lámpara 😀 \\n"), QStringLiteral("台灯 Lámpara 😀 \\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLog::escaped(c.in), c.out) << c.name;
        // Escaped output passes through unchanged a second time: the backslashes added by escaping
        // are not escaped again, as the last case also shows for a literal backslash-n.
        EXPECT_EQ(AppLog::escaped(c.out), c.out) << c.name << ": escaping twice changes nothing";
    }
    // A cut never splits an escape.
    const QString cut = AppLog::escaped(QString(10, QChar(0x1b)), 6);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("\\x1b…"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("(9 more characters)"))) << cut.toStdString();
}

TEST(AppLog, EveryPrintedLineIsOneLineAndASummaryKeepsOnlyItsOwnBreaks)
{
    QStringList lines;
    const int handle = AppLog::addSink([&](const QString& line) { lines << line; });
    AppLog::setConsoleEnabled(false);
    // The CR LF is escaped, so the timestamp-like text that follows stays on the same log line and
    // cannot pose as a line of its own.
    AppLog::print(QStringLiteral("[Test] name=Desk\r\n2026-01-01 00:00:00.000 [Forged] line"));
    AppLog::printLines({QStringLiteral("[Test] first"), QStringLiteral("[Test] value=a\nb")});
    AppLog::removeSink(handle);
    AppLog::setConsoleEnabled(true);

    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[Test] name=Desk\\r\\n2026-01-01 00:00:00.000 [Forged] line"));
    // printLines hands a single entry to the sink with real newlines between its items, while a
    // newline inside an item is escaped.
    EXPECT_EQ(lines[1].split(QLatin1Char('\n')), (QStringList{"[Test] first", "[Test] value=a\\nb"}));
}
