// Capture through the fake portal with a real PipeWire stream: a private
// daemon carries the test screen whose node the portal hands out; its colour
// reaches the event cells. The system picker: a pick captures, a second pick
// replaces it, a cancel keeps it; without the portal, the permission request
// alone. The backend chosen for each kind of session.

#include "capture_test_support.h"
#include "fake_screencast_portal.h"
#include "linux_capture_servers.h"
#include "pipewire_test_server.h"
#include "x11_test_client.h"

#include "capture/pipewire_video_stream.h"
#include "capture/portal_capture_backend.h"

#include <QEventLoop>
#include <QSettings>

#include <unistd.h>

#include <algorithm>

#include <chrono>

namespace mirelune::test {
namespace {

using namespace std::chrono_literals;

class PortalStream : protected WithPortalBus, public CaptureFixture {
protected:
    PortalStream()
        : CaptureFixture(std::make_unique<PortalCaptureBackend>(client, settings), std::make_shared<SteadyCaptureClock>())
    {
    }

    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "SKIPPED: no private session bus: " << bus.error().toStdString();
        if (!pipewire.isRunning())
            GTEST_SKIP() << "SKIPPED: no private PipeWire daemon: " << pipewire.error().toStdString();
        portal.remote = [this] { return pipewire.connect(); };
    }

    void TearDown() override
    {
        if (plugin)
            call(QStringLiteral("stopCapture"));
    }

    // Another run of the program with settings of its own, its windows
    // shown by the X server `x11Display` names (if any).
    void freshRun(const QString& settingsName, const QString& x11Display = {})
    {
        delete plugin;
        plugin = MirelunePlugin::registerWith(
            messenger, std::make_unique<PortalCaptureBackend>(client, settingsDir.filePath(settingsName), x11Display),
            std::make_shared<SteadyCaptureClock>(), log);
        subscription.cancel();
        subscription = events.listen({}, [this](const quorvel::ChannelEvent& event) {
            received.append(event.value.toMap());
        });
    }

    // A screen of one colour on the daemon, which the portal hands out next.
    std::unique_ptr<PipeWireTestScreen> share(uint32_t rgb, const char* format = "BGRx")
    {
        auto screen = std::make_unique<PipeWireTestScreen>(pipewire, 320, 180, format);
        screen->setColour(rgb);
        QString error;
        EXPECT_TRUE(screen->start(&error)) << error.toStdString();
        portal.nodeId = screen->nodeId();
        return screen;
    }

    // A call whose reply comes back over the bus.
    QVariant ask(const QString& method, const QVariant& arguments = {})
    {
        QList<quorvel::MethodReply> replies;
        channel.invokeMethod(method, arguments, [&](const quorvel::MethodReply& reply) { replies.append(reply); });
        EXPECT_TRUE(runUntil([&] { return !replies.isEmpty(); }, 20s)) << method.toStdString();
        return replies.value(0).value;
    }

    // Waits for an event of the running capture whose cells are all `argb`.
    bool cellsBecome(qint64 argb)
    {
        const QList<qint64> wanted(9, argb);
        const auto shown = [&] {
            for (qsizetype i = received.size() - 1; i >= 0; --i)
                if (received[i].contains(QStringLiteral("screenColorField")))
                    return cells(received[i]) == wanted;
            return false;
        };
        const bool seen = runUntil(shown, 20s);
        if (!seen)
            ADD_FAILURE() << "the plug-in's log:\n" << logLines().join(QLatin1Char('\n')).toStdString();
        return seen;
    }

    bool idleEventSeen() const
    {
        return std::any_of(received.cbegin(), received.cend(), [](const QVariantMap& event) {
            return event.value(QStringLiteral("isCapturing")) == QVariant(false);
        });
    }

    PipeWireServer pipewire;
};

TEST_F(PortalStream, TheSharedScreensColourReachesTheCellsAndAHeldGrantIsReused)
{
    ASSERT_TRUE(offerPortal());
    int run = 0;
    for (const char* format : {"BGRx", "RGBx"}) {
        SCOPED_TRACE(format);
        // A program run that never asked before.
        freshRun(QStringLiteral("run%1.ini").arg(++run));
        auto screen = share(0x3366CC, format);
        ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}, {"enableAudio", false}}),
                  QVariant(true));
        EXPECT_TRUE(cellsBecome(0xFF3366CC));
        screen->setColour(0xCC3322);
        EXPECT_TRUE(cellsBecome(0xFFCC3322));
        const QVariantMap last = received.last();
        EXPECT_EQ(last.value("hueVideoWidth").toLongLong(), 640);
        EXPECT_EQ(last.value("hueVideoHeight").toLongLong(), 360);
        EXPECT_EQ(screen->linksMade(), 1);
        EXPECT_EQ(portal.dialogs, run);

        // The grant is held: the next start asks nobody and has a PipeWire
        // connection of its own.
        call(QStringLiteral("stopCapture"));
        screen->setColour(0x22AA44);
        ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(true));
        EXPECT_TRUE(cellsBecome(0xFF22AA44));
        EXPECT_EQ(portal.dialogs, run);
        EXPECT_EQ(portal.remotesOpened, 2 * run);
        EXPECT_EQ(screen->linksMade(), 2);
        call(QStringLiteral("stopCapture"));
    }
}

// Running through XWayland, this program's windows lie in the desktop's
// coordinates, as the portal's monitor does: a window of ours over the
// monitor's right third (and beyond its edges) is left out of the colours,
// the cells it covers whole keep theirs, and the frame marks its pixels
// (scaled from the monitor's desktop size to the frame). A window of ours
// elsewhere on the desktop marks nothing.
TEST_F(PortalStream, OurWindowOnTheSharedMonitorIsLeftOutOfItsColours)
{
    XvfbServer xvfb;
    if (!xvfb.isRunning())
        GTEST_SKIP() << "SKIPPED: no private X server: " << xvfb.error().toStdString();
    X11TestClient x(xvfb.display());
    ASSERT_TRUE(x.isConnected());
    ASSERT_TRUE(offerPortal());
    // The monitor is 640 × 360 on the desktop, its picture 320 × 180.
    portal.monitorArea = QRect(1000, 200, 640, 360);
    const uint32_t over = x.window(1420, 100, 400, 700, 0x101A40, false);
    x.describe(over, "quorvel", "quorvel-portal-test", uint32_t(::getpid()));
    const uint32_t elsewhere = x.window(100, 100, 300, 300, 0x101A40);
    x.describe(elsewhere, "quorvel", "quorvel-portal-test", uint32_t(::getpid()));
    x.sync();
    freshRun(QStringLiteral("xwayland.ini"), xvfb.display());

    const auto eventAfter = [&](int64_t frames) {
        QVariantMap found;
        runUntil([&] {
            for (qsizetype i = received.size() - 1; i >= 0; --i)
                if (received[i].value(QStringLiteral("processedFrames")).toLongLong() > frames &&
                    received[i].contains(QStringLiteral("screenColorField"))) {
                    found = received[i];
                    return true;
                }
            return false;
        }, 20s);
        return found;
    };
    auto screen = share(0x20C040);
    ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}, {"enableAudio", false}}),
              QVariant(true));
    ASSERT_TRUE(cellsBecome(0xFF20C040));

    xcb_map_window(x.connection(), over);
    x.sync();
    QVariantMap event = eventAfter(0);
    event = eventAfter(event.value(QStringLiteral("processedFrames")).toLongLong() + 2);
    ASSERT_FALSE(event.isEmpty());
    // The window shows on the monitor only once the desktop knows where it is.
    screen->setPanel(210, 0, 110, 180, 0x101A40);
    event = eventAfter(event.value(QStringLiteral("processedFrames")).toLongLong() + 4);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(cells(event), QList<qint64>(9, 0xFF20C040)) << "the window's blue reached a cell";

    const QByteArray frame = event.value("hueVideoFrame").toByteArray();
    const int64_t stride = event.value("hueVideoBytesPerRow").toLongLong();
    ASSERT_EQ(event.value("hueVideoWidth").toLongLong(), 640);
    ASSERT_EQ(frame.size(), stride * 360);
    const auto alphaAt = [&](int64_t px, int64_t py) { return uint8_t(frame[qsizetype(py * stride + 4 * px + 3)]); };
    EXPECT_EQ(alphaAt(421, 0), 0) << "our window, at the monitor's top";
    EXPECT_EQ(alphaAt(639, 359), 0) << "our window, at the monitor's corner";
    EXPECT_EQ(alphaAt(418, 180), 0xFF) << "the monitor left of our window";
    EXPECT_EQ(alphaAt(150, 60), 0xFF) << "our other window is not on this monitor";
}

TEST_F(PortalStream, ACancelledDialogLeavesTheCaptureIdle)
{
    ASSERT_TRUE(offerPortal());
    portal.answer = FakeScreenCastPortal::Answer::cancel;
    ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(true));
    EXPECT_TRUE(runUntil([&] { return logLines().contains(QStringLiteral("capture ended (start failed), going idle")); }));
    EXPECT_FALSE(plugin->snapshot().isCapturing);
    EXPECT_EQ(portal.remotesOpened, 0);
}

TEST_F(PortalStream, WhenTheDesktopStopsTheStreamTheCaptureGoesIdle)
{
    ASSERT_TRUE(offerPortal());
    auto screen = share(0x3366CC);
    ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(true));
    ASSERT_TRUE(cellsBecome(0xFF3366CC));
    received.clear();
    screen.reset();
    EXPECT_TRUE(runUntil([&] { return idleEventSeen(); })) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logLines().contains(QStringLiteral("capture ended (stream stopped), going idle")));
    EXPECT_FALSE(plugin->snapshot().isCapturing);
}

TEST_F(PortalStream, WhenTheDesktopEndsTheSharingTheCaptureGoesIdleAndTheNextStartAsksAgain)
{
    ASSERT_TRUE(offerPortal());
    auto screen = share(0x3366CC);
    ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(true));
    ASSERT_TRUE(cellsBecome(0xFF3366CC));
    ASSERT_EQ(ask(QStringLiteral("checkPermission")), QVariant(0));
    ASSERT_TRUE(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("portal/restoreToken")));

    // The user stops sharing: the desktop closes the session (its node may
    // stay a while).
    received.clear();
    portal.closeSessionFromDesktop();
    EXPECT_TRUE(runUntil([&] { return idleEventSeen(); }));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("capture stream DID STOP WITH ERROR: the desktop closed the capture session")));
    EXPECT_FALSE(plugin->snapshot().isCapturing);
    screen.reset();
    // The grant is gone, in this run and the next.
    EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(3));
    EXPECT_FALSE(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("portal/restoreToken")));

    auto next = share(0x22AA44);
    ASSERT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(true));
    EXPECT_TRUE(cellsBecome(0xFF22AA44));
    EXPECT_EQ(portal.dialogs, 2);
    ASSERT_EQ(portal.selectOptions.size(), 2);
    EXPECT_FALSE(portal.selectOptions[1].contains("restore_token"));

    // A session this side replaced is not the running one: its closing changes nothing.
    const QString replaced = portal.lastSession;
    const uint64_t before = plugin->snapshot().captureGeneration;
    EXPECT_TRUE(ask(QStringLiteral("presentSystemPicker")).isNull());
    EXPECT_TRUE(runUntil([&] { return plugin->snapshot().captureGeneration > before; }));
    const uint64_t capture = plugin->snapshot().captureGeneration;
    portal.lastSession = replaced;
    portal.closeSessionFromDesktop();
    // Answered after the signal, by the same sender.
    EXPECT_EQ(ask(QStringLiteral("checkPermission")), QVariant(0));
    next->setColour(0xCC3322);
    EXPECT_TRUE(cellsBecome(0xFFCC3322));
    EXPECT_EQ(plugin->snapshot().captureGeneration, capture);
    EXPECT_TRUE(plugin->snapshot().isCapturing);
}

TEST_F(PortalStream, EachPickCapturesTheScreenReplacingTheLastAndACancelKeepsIt)
{
    ASSERT_TRUE(offerPortal());
    EXPECT_EQ(ask(QStringLiteral("supportsSystemSharingPicker")), QVariant(true));

    auto first = share(0x3366CC);
    EXPECT_TRUE(ask(QStringLiteral("presentSystemPicker")).isNull());
    EXPECT_TRUE(cellsBecome(0xFF3366CC));
    const uint64_t firstCapture = plugin->snapshot().captureGeneration;

    auto second = share(0xCC3322);
    EXPECT_TRUE(ask(QStringLiteral("presentSystemPicker")).isNull());
    EXPECT_TRUE(cellsBecome(0xFFCC3322));
    const uint64_t secondCapture = plugin->snapshot().captureGeneration;
    EXPECT_GT(secondCapture, firstCapture);
    // The picker asks without the restore token, so that the dialog shows.
    ASSERT_EQ(portal.selectOptions.size(), 2);
    EXPECT_FALSE(portal.selectOptions[1].contains("restore_token"));

    portal.answer = FakeScreenCastPortal::Answer::cancel;
    EXPECT_TRUE(ask(QStringLiteral("presentSystemPicker")).isNull());
    EXPECT_TRUE(runUntil([&] { return portal.dialogs == 3; }));
    EXPECT_TRUE(runUntil([&] { return logLines().contains(QStringLiteral("system picker closed without a choice")); }));
    second->setColour(0x22AA44);
    EXPECT_TRUE(cellsBecome(0xFF22AA44));
    EXPECT_EQ(plugin->snapshot().captureGeneration, secondCapture);
    EXPECT_TRUE(plugin->snapshot().isCapturing);
}

TEST_F(PortalStream, WithoutThePortalThePickerOnlyAsksForPermission)
{
    EXPECT_EQ(ask(QStringLiteral("supportsSystemSharingPicker")), QVariant(false));
    EXPECT_TRUE(ask(QStringLiteral("presentSystemPicker")).isNull());
    EXPECT_TRUE(runUntil(
        [&] { return logLines().contains(QStringLiteral("requestScreenCapturePermission called, result=false")); }));
    EXPECT_FALSE(plugin->snapshot().isCapturing);
    EXPECT_EQ(portal.dialogs, 0);
    // And a start has no screen to capture.
    EXPECT_EQ(ask(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}), QVariant(false));
}

TEST(PortalChoice, WaylandSessionsUseThePortalAndTheOthersX11)
{
    using Kind = CaptureBackendChoice::Kind;
    struct Case {
        const char* requested;
        const char* sessionType;
        const char* waylandDisplay;
        Kind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"", "wayland", "wayland-0", Kind::portal, "Wayland session"},
        {"", "Wayland", "", Kind::portal, "Wayland session"},
        {"", "", "wayland-1", Kind::portal, "Wayland display without a session type"},
        {"", "x11", "wayland-0", Kind::x11, "x11 session"},
        {"", "tty", "", Kind::x11, "tty session"},
        {"", "", "", Kind::x11, "no Wayland session"},
        {"x11", "wayland", "wayland-0", Kind::x11, "QUORVEL_CAPTURE_BACKEND=x11"},
        {" Portal ", "x11", "", Kind::portal, "QUORVEL_CAPTURE_BACKEND=portal"},
        {"synthetic", "wayland", "", Kind::synthetic, "QUORVEL_CAPTURE_BACKEND=synthetic"},
        {"none", "", "", Kind::none, "QUORVEL_CAPTURE_BACKEND=none"},
        {"bogus", "wayland", "", Kind::portal, "Wayland session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requested) + "|" + c.sessionType + "|" + c.waylandDisplay);
        const CaptureBackendChoice choice = chooseCaptureBackend(QString::fromLatin1(c.requested),
                                                                 QString::fromLatin1(c.sessionType),
                                                                 QString::fromLatin1(c.waylandDisplay));
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.reason, QString::fromLatin1(c.reason));
    }
}

TEST(PipeWireFrames, AtMostThirtyASecondOnAFixedGrid)
{
    VideoFramePacer pacer(30);
    const auto period = std::chrono::nanoseconds(33'333'333);
    int admitted = 0;
    // A 60 Hz source with jitter: every other frame, none lost to the jitter.
    for (int i = 0; i < 600; ++i) {
        const auto jitter = std::chrono::microseconds((i % 3 - 1) * 900);
        admitted += pacer.admit(std::chrono::nanoseconds(1'000'000'000) + i * period / 2 + jitter);
    }
    EXPECT_EQ(admitted, 300);

    // One that fell behind does not catch up with a burst.
    VideoFramePacer late(30);
    EXPECT_TRUE(late.admit(0ns));
    EXPECT_TRUE(late.admit(500ms));
    EXPECT_FALSE(late.admit(510ms));
    EXPECT_TRUE(late.admit(534ms));
}

TEST(PipeWireFrames, RgbOrderedPixelsComeOutAsBgra)
{
    const uint8_t rgbx[4 * 4 * 2] = {0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0,
                                     0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0,
                                     0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0};
    PipeWireFrameConverter converter;
    for (const auto& [order, first] : {std::pair{PipeWireFrameConverter::Order::rgb, 0x33},
                                       std::pair{PipeWireFrameConverter::Order::bgr, 0x11}}) {
        ASSERT_TRUE(converter.convert(order, rgbx, 4, 2, 16));
        const CaptureVideoFrame frame = converter.frame();
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.data[0], first);
        EXPECT_EQ(frame.data[1], 0x22);
        EXPECT_EQ(frame.data[3], 0xFF);
    }
    EXPECT_FALSE(converter.convert(PipeWireFrameConverter::Order::bgr, rgbx, 4, 2, 15)) << "stride too small";
}

}  // namespace
}  // namespace mirelune::test
