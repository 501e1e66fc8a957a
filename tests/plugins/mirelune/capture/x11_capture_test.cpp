// The X11 backend against a private Xvfb: listing, display and window
// frames, and what happens without an X server.

#include "capture_test_support.h"
#include "linux_capture_servers.h"
#include "x11_test_client.h"

#include "support/qt_printers.h"

#include "capture/x11_capture_backend.h"

#include <QEventLoop>

#include <unistd.h>

#include <chrono>

namespace mirelune::test {
namespace {

// The server comes first, so that the backend can name its display.
struct WithXvfb {
    // Base classes are built in the order they are listed, so this member exists before
    // CaptureFixture's constructor asks for its display.
    XvfbServer xvfb;
};

// The fixture points the real X11 backend at a private Xvfb with a steady clock; SetUp skips the
// test when that server failed to start, and otherwise connects the client the tests use to make
// monitors, windows and properties.
class X11Capture : private WithXvfb, public CaptureFixture {
protected:
    X11Capture()
        : CaptureFixture(std::make_unique<X11CaptureBackend>(xvfb.display()), std::make_shared<SteadyCaptureClock>())
    {
    }

    XvfbServer& server() { return xvfb; }

    void SetUp() override
    {
        if (!server().isRunning())
            GTEST_SKIP() << "SKIPPED: no private X server: " << server().error().toStdString();
        client = std::make_unique<X11TestClient>(server().display());
        ASSERT_TRUE(client->isConnected());
    }

    void TearDown() override
    {
        // Any capture a test started is stopped before the fixture, and with it the server, goes
        // away.
        if (plugin)
            call(QStringLiteral("stopCapture"));
    }

    // The newest event with a frame, once its frame count passed `after`.
    QVariantMap frameEventAfter(int64_t after)
    {
        QVariantMap found;
        // Events are scanned newest first, skipping those without a colour field, so the latest
        // frame past `after` wins; the map stays empty if runUntil stops first.
        runUntil([&] {
            for (qsizetype i = received.size() - 1; i >= 0; --i) {
                const QVariantMap& e = received[i];
                if (e.contains(QStringLiteral("screenColorField")) &&
                    e.value(QStringLiteral("processedFrames")).toLongLong() > after) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The expected cells when all nine hold the same colour.
    static QList<qint64> nine(qint64 colour) { return QList<qint64>(9, colour); }

    std::unique_ptr<X11TestClient> client;
};

TEST_F(X11Capture, ListsMonitorsThenOtherProgramsTitledVisibleWindows)
{
    const uint32_t output = client->firstOutput();
    // LEFT is primary and bound to the first output; RIGHT is neither.
    client->setMonitor("LEFT", true, 0, 0, 960, 1080, output);
    client->setMonitor("RIGHT", false, 960, 0, 960, 1080);

    // Of these windows only `other` and `noClass` should be listed: the rest carry this process's
    // pid, a class equal to the application name, no title, no mapping or the hidden state.
    const uint32_t other = client->window(10, 20, 300, 200, 0x112233);
    client->describe(other, "Music player", "Player", 4242);
    const uint32_t noClass = client->window(50, 60, 100, 80, 0x112233);
    client->describe(noClass, "Bare window", {}, 0);
    const uint32_t own = client->window(0, 0, 50, 50, 0x112233);
    client->describe(own, "Own window", "Other", uint32_t(::getpid()));
    const uint32_t ownBundle = client->window(0, 0, 50, 50, 0x112233);
    QCoreApplication::setApplicationName(QStringLiteral("QuorvelListingTest"));
    client->describe(ownBundle, "Own bundle", "QuorvelListingTest", 4343);
    const uint32_t untitled = client->window(0, 0, 50, 50, 0x112233);
    client->describe(untitled, {}, "Player", 4242);
    const uint32_t unmapped = client->window(0, 0, 50, 50, 0x112233, false);
    client->describe(unmapped, "Unmapped", "Player", 4242);
    const uint32_t hidden = client->window(0, 0, 50, 50, 0x112233);
    client->describe(hidden, "Hidden", "Player", 4242);
    client->setWords(hidden, "_NET_WM_STATE", XCB_ATOM_ATOM, {client->atom("_NET_WM_STATE_HIDDEN")});
    // The client list sets the window order, which is why `other` is expected before `noClass`.
    client->setClientList({other, own, ownBundle, untitled, unmapped, hidden, noClass});
    client->sync();
    // The test makes sure every request reached the server without error before it queries the
    // backend.
    ASSERT_EQ(xcb_connection_has_error(client->connection()), 0);

    const QVariantList sources = call(QStringLiteral("getAvailableSources")).value.toList();
    QStringList shown;
    for (const QVariant& s : sources) {
        const QVariantMap m = s.toMap();
        // One line per entry: title|appName|targetType|left,top widthxheight.
        shown.append(QStringLiteral("%1|%2|%3|%4,%5 %6x%7")
                         .arg(m.value("title").toString(), m.value("appName").toString())
                         .arg(m.value("targetType").toInt())
                         .arg(m.value("left").toDouble())
                         .arg(m.value("top").toDouble())
                         .arg(m.value("width").toDouble())
                         .arg(m.value("height").toDouble()));
        // Every entry carries exactly eight keys.
        EXPECT_EQ(m.size(), 8);
    }
    // Displays come first as type 0, the primary one first and titled apart from the numbered one,
    // and then windows as type 1; the window without a class gets the generic app name.
    EXPECT_EQ(shown.join(QLatin1Char('\n')).toStdString(), (QStringList{QStringLiteral("主显示器 (960x1080)|系统屏幕|0|0,0 960x1080"),
                                  QStringLiteral("显示器 2 (960x1080)|系统屏幕|0|960,0 960x1080"),
                                  QStringLiteral("Music player|Player|1|10,20 300x200"),
                                  QStringLiteral("Bare window|应用窗口|1|50,60 100x80")}).join(QLatin1Char('\n')).toStdString());
    ASSERT_EQ(sources.size(), 4);
    EXPECT_EQ(sources[2].toMap().value("id").toLongLong(), other);
    // A monitor's id is the atom of its name; a window's id is its X window id.
    EXPECT_EQ(sources[0].toMap().value("id").toLongLong(), client->atom("LEFT"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("getAvailableSources returning 4 sources")));
}

TEST_F(X11Capture, ADisplayPaintedOneColourGivesItInEveryCellWithoutSound)
{
    // With no sound server answering, a display capture still starts and logs once that it goes
    // without sound.
    NoPulseServer noSound;
    client->paintRoot(0x3366CC);
    client->sync();

    ASSERT_TRUE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}).value.toBool());
    const QVariantMap event = frameEventAfter(0);
    ASSERT_FALSE(event.isEmpty()) << "no frame within the deadline";
    // The painted 0x3366CC arrives as 0xFF3366CC in all cells, and the frame handed on is 640 ×
    // 360.
    EXPECT_EQ(cells(event), nine(0xFF3366CC));
    EXPECT_EQ(event.value("hueVideoWidth").toLongLong(), 640);
    EXPECT_EQ(event.value("hueVideoHeight").toLongLong(), 360);
    EXPECT_EQ(logLines().filter(QStringLiteral("capturing without sound: no sound server answers")).size(), 1);

    // Audio alone needs the sound server.
    EXPECT_FALSE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 2}}).value.toBool());
    EXPECT_TRUE(logLines().contains(QStringLiteral("startCapture failed: no monitor source for audio-only capture")));
}

TEST_F(X11Capture, AWindowIsFollowedWhenCoveredAndMoved)
{
    NoPulseServer noSound;
    client->paintRoot(0x000000);
    const uint32_t lamp = client->window(100, 100, 400, 300, 0xCC3322);
    client->describe(lamp, "Lamp", "Lamp", 4242);
    client->setClientList({lamp});
    client->sync();

    // targetId carries the X window id.
    ASSERT_TRUE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 1}, {"targetId", qint64(lamp)}})
                    .value.toBool());
    QVariantMap event = frameEventAfter(0);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(cells(event), nine(0xFFCC3322));

    // A window on top does not leak into the capture.
    client->window(50, 50, 600, 500, 0x22AA44);
    client->sync();
    int64_t frames = event.value("processedFrames").toLongLong();
    // Waiting for two more frames than the last one seen makes sure the frame checked was taken
    // after the change.
    event = frameEventAfter(frames + 2);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(cells(event), nine(0xFFCC3322));

    client->move(lamp, 900, 600);
    client->sync();
    frames = event.value("processedFrames").toLongLong();
    event = frameEventAfter(frames + 2);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(cells(event), nine(0xFFCC3322));
    EXPECT_TRUE(logLines().contains(QStringLiteral("startCapture using target window: 'Lamp' (id=%1)").arg(lamp)));
}

// A display capture with this program's window on the right third: no cell
// takes the window's colours; the cells it covers whole keep the colour they
// had, those it covers in part take the rest of their area, and the frame
// handed on marks the window's pixels as left out.
TEST_F(X11Capture, OurOwnWindowIsLeftOutOfADisplaysColours)
{
    NoPulseServer noSound;
    // The application name matches the class given to `own`, as with ownBundle in the listing
    // test.
    QCoreApplication::setApplicationName(QStringLiteral("QuorvelOwnWindowTest"));
    client->paintRoot(0x20C040);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(client->connection())).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    // Dark blue, as this program's pages are; mapped once a frame was seen.
    const uint32_t own = client->window(width * 2 / 3, 0, width - width * 2 / 3, height, 0x101A40, false);
    client->describe(own, "quorvel", "QuorvelOwnWindowTest", uint32_t(::getpid()));
    client->sync();

    ASSERT_TRUE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}).value.toBool());
    QVariantMap event = frameEventAfter(0);
    ASSERT_FALSE(event.isEmpty());
    ASSERT_EQ(cells(event), nine(0xFF20C040));

    xcb_map_window(client->connection(), own);
    // A second window of ours over the middle of the left third, in part.
    const uint32_t small = client->window(0, height / 3, width / 6, height / 3, 0x101A40);
    client->describe(small, "quorvel", "Other", uint32_t(::getpid()));
    client->sync();
    int64_t frames = event.value("processedFrames").toLongLong();
    event = frameEventAfter(frames + 3);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(cells(event), nine(0xFF20C040)) << "the window's blue reached a cell";

    const QByteArray frame = event.value("hueVideoFrame").toByteArray();
    const int64_t stride = event.value("hueVideoBytesPerRow").toLongLong();
    const int64_t w = event.value("hueVideoWidth").toLongLong();
    const int64_t h = event.value("hueVideoHeight").toLongLong();
    // The frame holds exactly stride · height bytes, and alpha is byte 3 of each pixel.
    ASSERT_EQ(frame.size(), stride * h);
    const auto alphaAt = [&](int64_t x, int64_t y) { return uint8_t(frame[qsizetype(y * stride + 4 * x + 3)]); };
    // x = w − 2 lies in the right third, and (w / 12, h / 2) inside the small window, while (w /
    // 12, h / 8) lies above it on the desktop.
    EXPECT_EQ(alphaAt(w - 2, h / 2), 0) << "our window";
    EXPECT_EQ(alphaAt(w / 12, h / 2), 0) << "our small window";
    EXPECT_EQ(alphaAt(w / 2, h / 2), 0xFF) << "the desktop";
    EXPECT_EQ(alphaAt(w / 12, h / 8), 0xFF) << "the desktop";
}

// Without an X server: the fallback entry, and a start that fails.
class NoX11Capture : public CaptureFixture {
protected:
    // The tests expect no X server to answer on this display.
    NoX11Capture()
        : CaptureFixture(std::make_unique<X11CaptureBackend>(QStringLiteral(":32767")),
                         std::make_shared<SteadyCaptureClock>())
    {
    }
};

TEST_F(NoX11Capture, ListsTheFallbackEntryAndRefusesToStart)
{
    // Without a server the listing falls back to a single display entry of type 0 and logs the
    // error once.
    const QVariantList sources = call(QStringLiteral("getAvailableSources")).value.toList();
    ASSERT_EQ(sources.size(), 1);
    const QVariantMap fallback = sources.front().toMap();
    EXPECT_EQ(fallback.value("title").toString(), QStringLiteral("主显示器"));
    EXPECT_EQ(fallback.value("appName").toString(), QStringLiteral("系统屏幕"));
    EXPECT_EQ(fallback.value("targetType").toInt(), 0);
    EXPECT_EQ(logLines().filter(QStringLiteral("getAvailableSources failed or nil: error=no X server")).size(), 1);

    // A start then fails, logs the same error once and leaves the plugin not capturing.
    EXPECT_FALSE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 0}}).value.toBool());
    EXPECT_EQ(logLines().filter(QStringLiteral("startCapture content query error: no X server")).size(), 1);
    EXPECT_FALSE(plugin->snapshot().isCapturing);
}

}  // namespace
}  // namespace mirelune::test
