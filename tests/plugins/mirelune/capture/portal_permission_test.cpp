// Consent through a fake ScreenCast portal on a private session bus: the
// permission answers and requests when the user grants, cancels, the portal
// fails, is absent or is an old version; the restore token across runs.

#include "capture_test_support.h"
#include "fake_screencast_portal.h"

#include "capture/portal_capture_backend.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>

namespace mirelune::test {

namespace {

class PortalPermission : protected WithPortalBus, public CaptureFixture {
protected:
    PortalPermission()
        : CaptureFixture(std::make_unique<PortalCaptureBackend>(client, settings), std::make_shared<ManualCaptureClock>())
    {
    }

    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "SKIPPED: no private session bus: " << bus.error().toStdString();
    }

    // A call whose reply comes back over the bus.
    QVariant ask(const QString& method, const QVariant& arguments = {})
    {
        QList<quorvel::MethodReply> replies;
        channel.invokeMethod(method, arguments, [&](const quorvel::MethodReply& reply) { replies.append(reply); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (replies.isEmpty() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(replies.size(), 1) << method.toStdString();
        return replies.value(0).value;
    }

    // A second run of the program: a new backend on the same settings.
    void restart()
    {
        delete plugin;
        plugin = MirelunePlugin::registerWith(messenger, std::make_unique<PortalCaptureBackend>(client, settings),
                                              std::make_shared<ManualCaptureClock>(), log);
    }
    QVariant askAfterRestart(const QString& method)
    {
        restart();
        return ask(method);
    }

    FakeScreenCastPortal& fake() { return portal; }
    bool offer() { return offerPortal(); }
};

TEST_F(PortalPermission, AnswersFollowTheUsersChoiceAndAnErrorIsNeverAGrant)
{
    struct Case {
        const char* name;
        bool present;
        uint version;
        FakeScreenCastPortal::Answer answer;
        bool requestGranted;
        int after;
        int afterRestart;
    };
    const Case cases[] = {
        {"granted", true, 4, FakeScreenCastPortal::Answer::grant, true, 0, 0},
        {"granted, old version", true, 3, FakeScreenCastPortal::Answer::grant, true, 0, 3},
        {"cancelled", true, 4, FakeScreenCastPortal::Answer::cancel, false, 1, 3},
        {"failed", true, 4, FakeScreenCastPortal::Answer::fail, false, 3, 3},
        {"absent", false, 4, FakeScreenCastPortal::Answer::grant, false, 3, 3},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program with settings of its own.
        settings = settingsDir.path() + QStringLiteral("/case%1.ini").arg(++run);
        restart();
        fake().portalVersion = c.version;
        fake().answer = c.answer;
        if (c.present)
            ASSERT_TRUE(offer());
        else
            withdrawPortal();
        EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(3)) << "never asked";
        EXPECT_EQ(ask(QStringLiteral("requestPermission")), QVariant(c.requestGranted));
        EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(c.after));
        EXPECT_EQ(askAfterRestart(QStringLiteral("checkPermission")), QVariant(c.afterRestart));
    }
}

TEST_F(PortalPermission, AGrantIsKeptAcrossRunsByItsTokenWhichNeverReachesTheLog)
{
    ASSERT_TRUE(offer());
    EXPECT_EQ(ask(QStringLiteral("requestPermission")), QVariant(true));
    ASSERT_EQ(fake().selectOptions.size(), 1);
    EXPECT_EQ(fake().selectOptions[0].value("persist_mode").toUInt(), 2u);
    EXPECT_EQ(fake().selectOptions[0].value("types").toUInt(), 3u);
    EXPECT_FALSE(fake().selectOptions[0].contains("restore_token"));

    // The next run asks with the token, and the settings page asks again.
    EXPECT_EQ(askAfterRestart(QStringLiteral("checkPermission")), QVariant(0));
    EXPECT_TRUE(ask(QStringLiteral("openSystemPermissionSettings")).isNull());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake().dialogs < 2 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(fake().selectOptions.size(), 2);
    EXPECT_EQ(fake().selectOptions[1].value("restore_token").toString(), QStringLiteral("secret-token-1"));

    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(QStringLiteral("secret-token"))) << line.toStdString();
}

TEST_F(PortalPermission, SourcesAreTheFallbackEntry)
{
    ASSERT_TRUE(offer());
    const QVariantList sources = ask(QStringLiteral("getAvailableSources")).toList();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].toMap().value("title").toString(), QStringLiteral("主显示器"));
}

// With no session bus every portal call fails before it is sent; its answer
// comes back already finished. The check still ends, as unknown, and a
// request as not granted, so the page can offer its guide again.
TEST_F(PortalPermission, WithNoSessionBusTheCheckEndsAsUnknown)
{
    QTemporaryDir nowhere;
    QDBusConnection refusing = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + nowhere.path() + QStringLiteral("/no-bus"), QStringLiteral("mirelune-refused"));
    ASSERT_FALSE(refusing.isConnected());
    delete plugin;
    plugin = MirelunePlugin::registerWith(messenger, std::make_unique<PortalCaptureBackend>(refusing, settings),
                                          std::make_shared<ManualCaptureClock>(), log);
    EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(3));
    EXPECT_EQ(ask(QStringLiteral("requestPermission")), QVariant(false));
    EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(3)) << "a failed request is no answer";
    delete plugin;
    plugin = nullptr;
    QDBusConnection::disconnectFromBus(refusing.name());
}

}  // namespace
}  // namespace mirelune::test

