// The program itself over the real Bluetooth path: quorvel started with its
// stored lights behind the BlueZ double, then quit the way a session ends it.
#include "bluez_lights.h"

#include "support/light_protocol_support.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// What a crash of the heap or a sanitizer leaves on the program's output.
const char* const kHeapReports[] = {"AddressSanitizer", "corrupted", "malloc", "free(): ", "double free",
                                    "Segmentation fault"};

TEST(BluezQuit, QuittingWithThreeConnectedLightsLetsThemGoAndEndsCleanly)
{
    // Three lights paired in an earlier run: the program reconnects them
    // after its first frame.
    StoredLights world(3);
    ASSERT_TRUE(world.ready()) << world.bluez.error().toStdString();
    BluezControl& control = world.control;
    const QStringList& ids = world.ids;

    QProcess quorvel;
    quorvel.setProcessEnvironment(bluezProgramEnvironment());
    quorvel.setProcessChannelMode(QProcess::MergedChannels);
    quorvel.start(QStringLiteral(QUORVEL_EXECUTABLE), {});
    ASSERT_TRUE(quorvel.waitForStarted(10000));

    QString output;
    const auto allAuthenticated = [&] {
        for (const QString& id : std::as_const(ids)) {
            if (!control.lightState(id).value(QStringLiteral("authenticated")).toBool())
                return false;
        }
        return true;
    };
    const QDeadlineTimer limit(90s);
    while (!allAuthenticated() && !limit.hasExpired() && quorvel.state() == QProcess::Running) {
        quorvel.waitForReadyRead(200);
        output += QString::fromUtf8(quorvel.readAll());
    }
    ASSERT_TRUE(allAuthenticated()) << output.right(8000).toStdString();
    for (const QString& id : std::as_const(ids))
        EXPECT_TRUE(control.lightState(id).value(QStringLiteral("notifying")).toBool()) << id.toStdString();

    // Ended as a session ends it, while the lights answer their first queries.
    quorvel.terminate();
    const bool finished = quorvel.waitForFinished(30000);
    output += QString::fromUtf8(quorvel.readAll());
    ASSERT_TRUE(finished) << output.right(8000).toStdString();
    EXPECT_EQ(quorvel.exitStatus(), QProcess::NormalExit) << output.right(8000).toStdString();
    EXPECT_EQ(quorvel.exitCode(), 0) << output.right(8000).toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("deleted while connected"))) << output.right(8000).toStdString();
    for (const char* report : kHeapReports)
        EXPECT_FALSE(output.contains(QLatin1String(report))) << report;

    // Each link was closed by the program, not cut when it went.
    for (const QString& id : std::as_const(ids)) {
        const QVariantMap state = control.lightState(id);
        EXPECT_FALSE(state.value(QStringLiteral("linked")).toBool()) << id.toStdString();
        EXPECT_FALSE(state.value(QStringLiteral("notifying")).toBool()) << id.toStdString();
    }
    QFile log(world.dirs.appDataDir() + QStringLiteral("/logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
              + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains(QLatin1String("[Main] Lights released: 3 of 3 confirmed their disconnect."))) << written.right(8000).toStdString();
}

} // namespace
