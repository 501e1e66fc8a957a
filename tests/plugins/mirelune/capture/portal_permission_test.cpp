// Consent through a fake ScreenCast portal on a private session bus: the
// permission answers and requests when the user grants, cancels, the portal
// fails, is absent or is an old version; the restore token across runs.

#include "capture_test_support.h"

#include "capture/portal_capture_backend.h"
#include "support/child_process.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <chrono>

namespace mirelune::test {

// The portal's ScreenCast interface as a desktop offers it; the user's
// answer in its dialog is scripted.
class FakeScreenCastPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
public:
    enum class Answer { grant, cancel, fail };

    explicit FakeScreenCastPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    uint version() const { return portalVersion; }
    uint availableSourceTypes() const { return 3; }

    Answer answer = Answer::grant;
    uint portalVersion = 4;
    QList<QVariantMap> selectOptions;
    int dialogs = 0;

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(senderPart(message), options.value("session_handle_token").toString());
        return respond(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message)
    {
        selectOptions.append(options);
        return respond(message, options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options,
                          const QDBusMessage& message)
    {
        ++dialogs;
        if (answer == Answer::cancel)
            return respond(message, options, 1, {});
        if (answer == Answer::fail)
            return respond(message, options, 2, {});
        QVariantMap results{{QStringLiteral("streams"),
                             QVariant::fromValue(QList<PortalStream>{{42, {{QStringLiteral("source_type"), 1u}}}})}};
        if (portalVersion >= 4)
            results.insert(QStringLiteral("restore_token"), QStringLiteral("secret-token-%1").arg(dialogs));
        return respond(message, options, 0, results);
    }
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        QDBusUnixFileDescriptor fd(fds[0]);
        ::close(fds[0]);
        ::close(fds[1]);
        return fd;
    }

private:
    static QString senderPart(const QDBusMessage& message)
    {
        QString sender = message.service().mid(1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // The request object's Response comes after the call's own reply.
    QDBusObjectPath respond(const QDBusMessage& message, const QVariantMap& options, uint response,
                            const QVariantMap& results)
    {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(message), options.value("handle_token").toString());
        QTimer::singleShot(0, this, [this, path, response, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

namespace {

// A private session bus, ended by process id.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int output = -1;
        m_pid = quorvel::test::spawnWithOutput({QByteArrayLiteral("/usr/bin/dbus-daemon"), QByteArrayLiteral("--session"),
                                                QByteArrayLiteral("--nofork"), QByteArrayLiteral("--nosyslog"),
                                                QByteArrayLiteral("--print-address=1")},
                                               &output, &m_error);
        if (m_pid <= 0)
            return;
        m_address = QString::fromLocal8Bit(quorvel::test::readLine(output, std::chrono::seconds(10)));
        ::close(output);
        if (m_address.isEmpty()) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            quorvel::test::stopProcess(std::exchange(m_pid, -1));
        }
    }
    ~PrivateSessionBus() { quorvel::test::stopProcess(m_pid); }

    bool isRunning() const { return m_pid > 0; }
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_address;
    QString m_error;
};

struct WithPortalBus {
    WithPortalBus()
        : client(QDBusConnection::connectToBus(bus.address(), QStringLiteral("mirelune-client-%1").arg(++runs)))
        , portalSide(QDBusConnection::connectToBus(bus.address(), QStringLiteral("mirelune-portal-%1").arg(runs)))
        , portal(portalSide)
    {
    }
    ~WithPortalBus()
    {
        QDBusConnection::disconnectFromBus(client.name());
        QDBusConnection::disconnectFromBus(portalSide.name());
    }
    // Offers the portal on the bus, or takes it away.
    bool offerPortal()
    {
        portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        return portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void withdrawPortal() { portalSide.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")); }

    static inline int runs = 0;
    PrivateSessionBus bus;
    QTemporaryDir settingsDir;
    QString settings = settingsDir.path() + QStringLiteral("/capture.ini");
    QDBusConnection client;
    QDBusConnection portalSide;
    FakeScreenCastPortal portal;
};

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

TEST_F(PortalPermission, SourcesAreTheFallbackEntryAndNoStreamIsMadeYet)
{
    ASSERT_TRUE(offer());
    const QVariantList sources = ask(QStringLiteral("getAvailableSources")).toList();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].toMap().value("title").toString(), QStringLiteral("主显示器"));
    EXPECT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(false));
}

}  // namespace
}  // namespace mirelune::test

#include "portal_permission_test.moc"
