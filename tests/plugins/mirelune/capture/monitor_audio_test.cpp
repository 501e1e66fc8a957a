// The system sound from the monitor source of a private PulseAudio server's
// null sink: rhythm values and beats from a click track, the device status,
// the server ending mid-capture, and no server at all.

#include "capture_test_support.h"
#include "linux_capture_servers.h"

#include "capture/x11_capture_backend.h"

#include <QEventLoop>
#include <QFile>


#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace mirelune::test {
namespace {

using Clock = std::chrono::steady_clock;

struct WithServers {
    XvfbServer xvfb{320, 240};
    PulseServer pulse;
};

class MonitorSourceAudio : private WithServers, public CaptureFixture {
protected:
    MonitorSourceAudio()
        : CaptureFixture(std::make_unique<X11CaptureBackend>(xvfb.display()), std::make_shared<SteadyCaptureClock>())
    {
    }

    void SetUp() override
    {
        if (!xvfb.isRunning())
            GTEST_SKIP() << "SKIPPED: no private X server: " << xvfb.error().toStdString();
        if (!pulse.isRunning())
            GTEST_SKIP() << "SKIPPED: no private sound server: " << pulse.error().toStdString();
    }

    void TearDown() override
    {
        if (plugin)
            call(QStringLiteral("stopCapture"));
    }

    template <typename Done>
    bool runUntil(Done&& done, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    PulseServer& server() { return pulse; }
};

TEST_F(MonitorSourceAudio, AClickTrackGivesRhythmValuesAndBeatsSoonAfterEachClick)
{
    ASSERT_TRUE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 2}}).value.toBool());
    ASSERT_TRUE(runUntil([&] { return plugin->snapshot().isCapturing; }));

    // The rhythm trace records each interpolation tick on the capture's own
    // media clock (the steady clock here) with its beat flag: beats are timed
    // where the engine produced them, not when a busy test thread got to them.
    call(QStringLiteral("startRhythmTrace"), QVariantMap{{"durationMs", 20000}});
    bool valid = false;
    double loudest = 0;
    const qsizetype seen = received.size();
    ClickTrack clicks(0.5, 3.0);  // six clicks
    ASSERT_TRUE(clicks.start()) << "the test cannot play into the sink";
    qsizetype checked = seen;
    runUntil([&] {
        for (; checked < received.size(); ++checked) {
            const QVariantMap& e = received[checked];
            valid = valid || e.value("nativeDspValid").toBool();
            loudest = std::max(loudest, e.value("audioPeakLevel").toDouble());
        }
        return clicks.finished();
    });
    clicks.join();

    EXPECT_TRUE(valid);
    EXPECT_GT(loudest, 0.0);
    std::vector<Clock::time_point> beats;
    QFile trace(log->tracePath());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly)) << trace.fileName().toStdString();
    const QList<QByteArray> rows = trace.readAll().split('\n');
    for (const QByteArray& row : rows.mid(1)) {
        const QList<QByteArray> fields = row.split(',');
        if (fields.size() < 2 || fields.back().trimmed() != "1")
            continue;
        const std::chrono::duration<double> at(fields.front().toDouble());
        beats.push_back(Clock::time_point(std::chrono::duration_cast<Clock::duration>(at)));
    }
    // Six clicks; the engine needs a few to learn the level before it
    // calls one a beat.
    ASSERT_GE(beats.size(), 2u);
    // The engine reports a beat when its 200 ms beat window closes, so a
    // click early in a window is reported up to 200 ms later, plus the
    // capture path (10 ms fragments, a 512-sample hop, a 20 ms tick).
    const std::vector<Clock::time_point> clickTimes = clicks.clickTimes();
    std::vector<int64_t> lateness;
    for (const Clock::time_point beat : beats) {
        // The latest click before the beat, and how long the beat took.
        Clock::time_point click{};
        for (const Clock::time_point c : clickTimes)
            if (c <= beat)
                click = c;
        ASSERT_NE(click, Clock::time_point{});
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(beat - click).count();
        lateness.push_back(late);
        EXPECT_LE(late, 300) << "a beat came " << late << " ms after its click";
    }
    std::sort(lateness.begin(), lateness.end());
    std::cout << "beat after click, median ms: " << lateness[lateness.size() / 2] << '\n';
}

TEST_F(MonitorSourceAudio, TheStatusNamesTheMonitorAndInstallingNeedsNothing)
{
    const QVariantMap status = call(QStringLiteral("checkAudioDriverStatus")).value.toMap();
    EXPECT_EQ(status, (QVariantMap{{"installed", true}, {"deviceName", "Quorvel Audio"}, {"bundledAvailable", false}}));
    const QVariantMap install = call(QStringLiteral("installAudioDriver")).value.toMap();
    EXPECT_EQ(install.value("success"), QVariant(true));
    ASSERT_TRUE(install.contains("error"));
    EXPECT_TRUE(install.value("error").isNull());
}

TEST_F(MonitorSourceAudio, TheServerEndingMidCaptureGoesIdleWithTheEventAndALogLine)
{
    ASSERT_TRUE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 2}}).value.toBool());
    ASSERT_TRUE(runUntil([&] { return plugin->snapshot().isCapturing; }));
    const qsizetype before = received.size();
    server().stop();

    ASSERT_TRUE(runUntil([&] { return !plugin->snapshot().isCapturing; }));
    ASSERT_TRUE(runUntil([&] { return received.size() > before; }));
    const QVariantMap idle = received.back();
    EXPECT_FALSE(idle.value("isCapturing").toBool());
    EXPECT_EQ(idle.size(), 15);
    EXPECT_EQ(logLines().filter(QStringLiteral("capture stream DID STOP WITH ERROR: the sound server went away")).size(),
              1);
}

// A sound server nobody runs.
struct WithoutSound {
    XvfbServer xvfb{320, 240};
    NoPulseServer noPulse;
};

class NoSoundServer : private WithoutSound, public CaptureFixture {
protected:
    NoSoundServer()
        : CaptureFixture(std::make_unique<X11CaptureBackend>(xvfb.display()), std::make_shared<SteadyCaptureClock>())
    {
    }
    void SetUp() override
    {
        if (!xvfb.isRunning())
            GTEST_SKIP() << "SKIPPED: no private X server: " << xvfb.error().toStdString();
    }
};

TEST_F(NoSoundServer, StatusAndInstallSayWhatIsMissingAndAudioAloneDoesNotStart)
{
    const QString missing = QStringLiteral("no sound server answers (PulseAudio, or PipeWire with pipewire-pulse)");
    // Which part is missing, for the application to tell the user.
    EXPECT_EQ(call(QStringLiteral("checkAudioDriverStatus")).value.toMap(),
              (QVariantMap{{"installed", false},
                           {"deviceName", "Quorvel Audio"},
                           {"bundledAvailable", false},
                           {"reason", "noSoundServer"},
                           {"error", missing}}));
    EXPECT_EQ(call(QStringLiteral("installAudioDriver")).value.toMap(),
              (QVariantMap{{"success", false}, {"error", missing}}));
    EXPECT_FALSE(call(QStringLiteral("startCapture"), QVariantMap{{"targetType", 2}}).value.toBool());
    EXPECT_TRUE(logLines().contains(QStringLiteral("startCapture failed: no monitor source for audio-only capture")));
}

}  // namespace
}  // namespace mirelune::test
