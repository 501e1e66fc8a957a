// relaunchApp: the program again, with its arguments, only once quitting is
// certain, and never through a shell.

#include "capture_test_support.h"

#include "relauncher.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>

namespace mirelune::test {
namespace {

using Relaunch = CaptureFixture;

// The relauncher gets three hooks here: one handed the step to run once quitting is certain, one
// that asks the application to quit, and one that starts a program and reports success; the test
// only records each.
TEST_F(Relaunch, StartsThisProgramWithItsArgumentsOnlyOnceQuittingIsCertain)
{
    std::function<void()> quitting;
    int waits = 0, quitRequests = 0;
    QList<QPair<QString, QStringList>> launched;
    plugin->setRelauncherForTesting(Relauncher({[&](std::function<void()> then) {
                                                    ++waits;
                                                    // Keeping the continuation lets the test decide when
                                                    // the quit is final; until it runs, nothing may be
                                                    // launched.
                                                    quitting = std::move(then);
                                                },
                                                [&] { ++quitRequests; },
                                                [&](const QString& program, const QStringList& arguments) {
                                                    launched.append({program, arguments});
                                                    return true;
                                                }}));

    EXPECT_TRUE(call(QStringLiteral("relaunchApp")).value.isNull());
    // A quit that the application cancels starts nothing; asking again does
    // not arm a second start.
    EXPECT_TRUE(call(QStringLiteral("relaunchApp")).value.isNull());
    // Both calls ask to quit, but only the first hands over a continuation, so the later confirmed
    // quit can launch once, not twice.
    EXPECT_EQ(quitRequests, 2);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(launched.isEmpty());

    ASSERT_TRUE(quitting);
    // Running the kept continuation stands for the application really quitting, and only now is a
    // start expected.
    quitting();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].first, QCoreApplication::applicationFilePath());
    // The program path goes in as the program, so the argument list drops its first entry.
    EXPECT_EQ(launched[0].second, QCoreApplication::arguments().mid(1));
    // Both calls are logged even though only one of them armed a start.
    EXPECT_EQ(logLines().filter(QStringLiteral("relaunchApp called")).size(), 2);
}

TEST(Relauncher, APathWithQuotesAndSpacesStartsTheRightProgramWithNoShell)
{
    QTemporaryDir root;
    // Quotes, a semicolon and a command substitution in the directory name would split the path or
    // run something if it passed through a shell; here the program must still be found and
    // started.
    const QString dir = root.path() + QStringLiteral("/it's a \"quoted\" dir; $(echo x)");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString program = dir + QStringLiteral("/start me 'now'");
    const QString output = root.path() + QStringLiteral("/arguments");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script prints $0 and then each argument on its own line into a temporary file, and
        // only then renames it, so the polling loop below never reads a half-written result.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$QUORVEL_RELAUNCH_OUT.tmp\"\n"
                     "mv \"$QUORVEL_RELAUNCH_OUT.tmp\" \"$QUORVEL_RELAUNCH_OUT\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The output path reaches the script through the environment, so it adds nothing to the
    // arguments under test.
    qputenv("QUORVEL_RELAUNCH_OUT", output.toLocal8Bit());
    const QStringList arguments{QStringLiteral("--scene"), QStringLiteral("a b"), QStringLiteral("it's"),
                                QStringLiteral("$(touch %1/pwned)").arg(root.path()), QStringLiteral("\"; ls")};

    std::function<void()> quitting;
    // The launch hook is left empty, and the test then expects the script really to run.
    Relauncher relauncher({[&](std::function<void()> then) { quitting = std::move(then); }, [] {}, {}});
    relauncher.relaunch(program, arguments);
    // Nothing may start before the quit is certain.
    EXPECT_FALSE(QFile::exists(output));
    ASSERT_TRUE(quitting);
    quitting();

    // The started process runs on its own, so the test polls every 10 ms for up to 20 seconds for
    // its output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFile::exists(output) && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the program did not start";
    const QStringList lines = QString::fromLocal8Bit(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // $0 equal to the program path and every argument unchanged on its own line show that nothing
    // re-split or expanded them.
    EXPECT_EQ(lines, QStringList{program} + arguments);
    // This file would appear only if the $(touch …) argument had been run as a command.
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/pwned")));
    qunsetenv("QUORVEL_RELAUNCH_OUT");
}

}  // namespace
}  // namespace mirelune::test
