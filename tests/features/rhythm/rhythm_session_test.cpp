// Rhythm sessions end to end: the synthetic capture source through the real
// plug-in, the capture client, the page's controller and the renderer to
// simulated lights.
#include "rhythm_test_support.h"

#include "core/ble_adapter/simulated_ble_central.h"
#include "core/models/music_palette.h"
#include "core/services/app_snackbar.h"
#include "support/log_capture.h"
#include "l10n/translator.h"

#include <QFile>
#include <QSettings>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtime (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Each test gets a freshly built RhythmSession, and the helpers below read what the simulated
// lights received. Red and blue are told apart only by the x and y written on the wire, never by
// brightness, so a dimmed or eased segment still counts as the colour it carries.
class RhythmSessionTest : public ::testing::Test {
protected:
    RhythmSession s;

    static bool isRed(const SimulatedLight::RhythmSegment& seg) { return wireX(seg) > 0.55 && wireY(seg) < 0.4; }
    static bool isBlue(const SimulatedLight::RhythmSegment& seg) { return wireY(seg) < 0.15 && wireX(seg) < 0.25; }

    // Lights 0 and 1 on the left wall, light 2 on the right.
    void placeLeftAndRight()
    {
        // Lights 0 and 1 sit at x = -0.9 and light 2 at x = 0.9. The game and video tests then
        // expect the split frame to make the first two red and the third blue, so moving a
        // placement changes which colour each light should show.
        s.layout = DesktopRhythmLayout(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId),
                                       {LayoutDevicePlacement{.deviceId = s.ids()[0], .position = {-0.9, 0, 0}},
                                        LayoutDevicePlacement{.deviceId = s.ids()[1], .position = {-0.9, 0.3, 0}},
                                        LayoutDevicePlacement{.deviceId = s.ids()[2], .position = {0.9, 0, 0}}},
                                       {});
    }

    // Only lights 0 to 2 are summed, since those are the only lights these tests follow.
    int totalWrites() const { return s.rhythmWrites(0) + s.rhythmWrites(1) + s.rhythmWrites(2); }
};

} // namespace

TEST_F(RhythmSessionTest, MusicClicksBecomeFramesInThePalettesColoursPeakingOnTheClicks)
{
    auto& c = s.open(s.ids());
    const QColor red(255, 0, 0);
    // The palette becomes the selected one only once the event loop has settled, which is why
    // settle() runs before the check.
    auto saving = c.saveCreatedPalette(MusicPalette("custom_red", "Red", {red, red, red}, true));
    RhythmSession::settle();
    ASSERT_EQ(c.selectedPaletteId(), "custom_red");
    QList<CaptureFrameStats> events;
    QObject listening;
    // The listening object is the connection's context. It is declared after events, so it is
    // destroyed first and the connection goes with it before the list it appends to is gone.
    QObject::connect(s.service.get(), &MireluneService::statsReceived, &listening,
                     [&](const CaptureFrameStats& e) { events << e; });
    // The music steps run for 100 × 20 ms = 2 s, which gives four clicks, one every 25 steps.
    ASSERT_TRUE(s.start());
    // Clicks every 0.5 s: one every 25 steps of 20 ms.
    for (int i = 0; i < 100; ++i)
        s.musicStep();

    for (int light = 0; light < 3; ++light) {
        const auto& frames = s.framesOf(light);
        // At least 90 frames are required from 100 steps, so a few steps may pass without a write.
        ASSERT_GE(frames.size(), 90u) << light;
        for (const auto& f : frames)
            ASSERT_EQ(int(f.size()), s.counts[std::size_t(light)]) << light;
        // The engine eases toward the palette: late frames are all red.
        for (const auto& seg : frames.back())
            EXPECT_TRUE(isRed(seg)) << light << " x " << wireX(seg) << " y " << wireY(seg);
        // The brightest frames of each click interval follow the click.
        for (std::size_t from = 20; from + 25 <= frames.size(); from += 25) {
            // The windows are 25 frames long and start at frame 20, so with 100 frames they are
            // [20,45), [45,70) and [70,95). Within each one the brightest first segment is found.
            std::size_t peak = from;
            for (std::size_t k = from; k < from + 25; ++k)
                if (frames[k][0].brightness > frames[peak][0].brightness)
                    peak = k;
            EXPECT_GT(frames[peak][0].brightness, 0) << light;
            // The check (peak + 1) % 25 <= 4 accepts peaks at frames 24 to 28 of a window, that
            // is, on a click or up to four frames after it. For example, peak 49 gives 0 and
            // passes, while peak 45 gives 21 and fails.
            EXPECT_LE((peak + 1) % 25, 4u) << light << " peak at frame " << peak;
        }
    }
    // The fixtures reached the plug-in's engine: its events carry every
    // light's segments, and the page wrote them by index.
    ASSERT_FALSE(events.isEmpty());
    // The plug-in's last event must carry exactly as many spatial segments for each device as that
    // light has segments.
    const CaptureFrameStats& last = events.last();
    for (int light = 0; light < 3; ++light) {
        int own = 0;
        for (const auto& seg : last.spatialSegments)
            own += seg.deviceId == s.ids()[light] ? 1 : 0;
        EXPECT_EQ(own, s.counts[std::size_t(light)]) << light;
    }
}

TEST_F(RhythmSessionTest, MusicFramesAreGatedBySequenceAndShapedPerLight)
{
    auto& c = s.open(s.ids());
    ASSERT_TRUE(s.start());
    // The frames written while the session started are cleared, so only frames from the events
    // built below are counted.
    s.frames.clear();

    CaptureFrameStats e;
    e.isCapturing = true;
    e.nativeDspValid = true;
    e.seg1Brightness = 1.0;
    e.seg2Brightness = 0.5;
    e.seg3Brightness = 0.0;
    e.seg1X = 0.61, e.seg2X = 0.32, e.seg3X = 0.15;
    e.nativeRhythmFrameSequence = 0;
    // The controller writes nothing for a valid engine event whose sequence is 0.
    c.handleCaptureFrame(e);  // sequence 0: never written
    RhythmSession::settle();
    EXPECT_EQ(totalWrites(), 0);

    e.nativeRhythmFrameSequence = 7;
    // The five-segment light has the event's segments repeated 1, 2, 3, 1, 2;
    // the three-segment light its own spatial segments by index.
    const QString mid = s.ids()[1];
    // The indices are added out of order, 2, 0, 1. The check at the end of this block then finds x
    // = 0.5 + 0.01·k at position k, which shows the segments are placed by segmentIndex and not by
    // arrival.
    for (int index : {2, 0, 1}) {
        DesktopSpatialSegmentOutput seg;
        seg.deviceId = mid;
        seg.segmentIndex = index;
        seg.brightness = 0.2 * (index + 1);
        seg.transitionCode = 300;
        seg.x = 0.5 + 0.01 * index;
        seg.y = 0.3;
        e.spatialSegments << seg;
    }
    // Of the three events, only the first with sequence 7 may be written. Repeating 7 and then
    // sending 6 must each be dropped, leaving one write per light.
    c.handleCaptureFrame(e);
    c.handleCaptureFrame(e);  // repeated sequence
    e.nativeRhythmFrameSequence = 6;
    c.handleCaptureFrame(e);  // older sequence
    RhythmSession::settle();
    ASSERT_EQ(s.rhythmWrites(0), 1);
    ASSERT_EQ(s.rhythmWrites(1), 1);
    ASSERT_EQ(s.rhythmWrites(2), 1);
    const auto& five = s.framesOf(2)[0];
    // The segment brightnesses 1.0, 0.5 and 0.0 become the bytes 255, 128 and 0 (0.5 × 255 = 127.5
    // rounds up). On the five-segment light they repeat as 1, 2, 3, 1, 2.
    const int bytes[] = {255, 128, 0, 255, 128};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(five[std::size_t(k)].brightness, bytes[k]) << k;
    const auto& three = s.framesOf(1)[0];
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(wireX(three[std::size_t(k)]), 0.5 + 0.01 * k, 1e-4);
        EXPECT_EQ(three[std::size_t(k)].level, 255);
    }
    // The views show the event's three colours and its loudest segment.
    EXPECT_EQ(c.visualizerColors().size(), 3);
    // The level is the loudest of the three segment brightnesses, here seg1's 1.0.
    EXPECT_DOUBLE_EQ(c.visualizerLevel(), 1.0);

    // Invalid engine values are not gated and write darkness.
    e.nativeDspValid = false;
    e.spatialSegments.clear();
    // The sequence is still 6, older than 7, yet light 2 gets a second write. This shows that
    // invalid engine values bypass the sequence gate.
    c.handleCaptureFrame(e);
    RhythmSession::settle();
    ASSERT_EQ(s.rhythmWrites(2), 2);
    for (const auto& seg : s.framesOf(2)[1])
        EXPECT_EQ(seg.brightness, 0);
    EXPECT_DOUBLE_EQ(c.visualizerLevel(), 0.0);
}

TEST_F(RhythmSessionTest, GameModeFollowsTheScreenAndReRendersOnFreshSound)
{
    placeLeftAndRight();
    auto& c = s.open(s.ids());
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kGame);
    ASSERT_TRUE(s.start());
    // Game mode gives the plug-in a graphics audio scale of 0.85, while video mode gives 1.0.
    EXPECT_FLOAT_EQ(s.plugin->graphicsAudioBaseScale(), 0.85f);
    s.deliverSplitFrame();
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    ASSERT_EQ(s.rhythmWrites(0), 1);
    ASSERT_EQ(s.rhythmWrites(2), 1);
    for (int light : {0, 1})
        for (const auto& seg : s.framesOf(light).back())
            EXPECT_TRUE(isRed(seg)) << light << " x " << wireX(seg) << " y " << wireY(seg);
    for (const auto& seg : s.framesOf(2).back())
        EXPECT_TRUE(isBlue(seg)) << " x " << wireX(seg) << " y " << wireY(seg);
    // The visualizer shows one colour per segment of the three lights, 1 + 3 + 5.
    EXPECT_EQ(c.visualizerColors().size(), 1 + 3 + 5);

    // Fresh sound alone renders the same frame again while the switch is on.
    const int before = totalWrites();
    // A music step with no new screen frame still writes once to each light, adding 3 to the
    // total, while the with-audio switch is on.
    s.musicStep();
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    EXPECT_EQ(totalWrites(), before + 3);

    // With the switch off, the same step writes nothing.
    c.setVideoWithAudio(false);
    const int quiet = totalWrites();
    s.musicStep();
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    EXPECT_EQ(totalWrites(), quiet);
}

TEST_F(RhythmSessionTest, VideoModeRunsOneTickLate)
{
    placeLeftAndRight();
    auto& c = s.open(s.ids());
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kVideo);
    ASSERT_TRUE(s.start());
    EXPECT_FLOAT_EQ(s.plugin->graphicsAudioBaseScale(), 1.0f);
    // The first frame is held, so this tick writes nothing.
    s.deliverSplitFrame(true);
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    EXPECT_EQ(totalWrites(), 0);  // the first frame is held back

    // The second frame is delivered with the other argument. Finding the red and blue layout shows
    // that the first frame is the one written, one tick late.
    s.deliverSplitFrame(false);
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    ASSERT_EQ(s.rhythmWrites(0), 1);
    // The first frame's colours, one tick late.
    EXPECT_TRUE(isRed(s.framesOf(0).back()[0]));
    EXPECT_TRUE(isBlue(s.framesOf(2).back()[0]));
}

TEST_F(RhythmSessionTest, WithoutEligibleLightsTheCardShakesAndThePickerFollows)
{
    auto& c = s.open({});
    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    QSignalSpy picker(&c, &DesktopRhythmSyncController::devicePickerRequested);
    // With no eligible lights, switching on shakes the card once and posts a notice, and neither
    // syncing nor a platform activity starts.
    c.toggleMasterSync(true);
    RhythmSession::settle();
    EXPECT_EQ(c.shakeCount(), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][1].toString(), quorvel::tr("desktop_rhythm_select_lights_first"));
    // The picker is requested exactly 240 ms after the press: nothing at 239 ms, one request at
    // 240 ms.
    s.clock.advance(239ms);
    EXPECT_EQ(picker.size(), 0);
    s.clock.advance(1ms);
    EXPECT_EQ(picker.size(), 1);
    EXPECT_FALSE(c.isSyncing());
    EXPECT_FALSE(c.isToggling());
    EXPECT_EQ(s.platform->begun, 0);

    // A chosen light that is offline is kept but not eligible until it is back.
    c.completeDevicePicker({s.ids()[1]}, false);
    EXPECT_EQ(c.desktopDeviceIds(), QStringList{s.ids()[1]});
    s.setReady(s.devices[1], false);
    EXPECT_TRUE(c.eligibleDeviceIds().isEmpty());
    // The spy is created after the light went offline, so it records only the change from the
    // light coming back.
    QSignalSpy changed(&c, &DesktopRhythmSyncController::stateChanged);
    s.setReady(s.devices[1], true);
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(c.eligibleDeviceIds(), QStringList{s.ids()[1]});
}

TEST_F(RhythmSessionTest, StartsThatEndEarly)
{
    // The captured log is used to count each refusal reason exactly once.
    LogCapture logs;
    // No permission: a notice, nothing begun.
    auto& c = s.open(s.ids());
    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    s.platform->permission = DesktopPermissionStatus::denied;
    // The check's result is kept in a variable and settled before the toggle, so the denied status
    // is already known when the press comes.
    auto checking = c._initPermissionCheck();
    RhythmSession::settle();
    c.toggleMasterSync(true);
    RhythmSession::settle();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), quorvel::tr("desktop_rhythm_grant_permission_first"));
    EXPECT_EQ(s.platform->begun, 0);
    EXPECT_FALSE(c.isToggling());

    // A refused capture for music: the activity ends and the notice says
    // what is missing, the sound server or its source; the log says why.
    s.platform->permission = DesktopPermissionStatus::granted;
    auto again = c._initPermissionCheck();
    RhythmSession::settle();
    auto settings = s.source->settings();
    struct Missing {
        bool server;
        const char* message;
        const char* logged;
    };
    // Each refused music start still begins and ends one platform activity, so this counter must
    // match both begun and ended after every pass.
    int begun = 0;
    for (const Missing& m : {Missing{false, "desktop_rhythm_no_sound_server", "no synthetic sound server"},
                             Missing{true, "desktop_rhythm_no_monitor_source", "no synthetic sound source"}}) {
        SCOPED_TRACE(m.message);
        settings.soundServerAnswers = m.server;
        settings.hasAudioSource = false;
        s.source->setSettings(settings);
        // The notices are cleared on each pass, so exactly one new notice is expected per refusal.
        notices.clear();
        c.toggleMasterSync(true);
        RhythmSession::settle();
        ++begun;
        EXPECT_FALSE(c.isSyncing());
        EXPECT_FALSE(c.isToggling());
        EXPECT_EQ(s.platform->begun, begun);
        EXPECT_EQ(s.platform->ended, begun);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), quorvel::tr("desktop_rhythm_start_failed"));
        EXPECT_EQ(notices[0][1].toString(), quorvel::tr(m.message));
        EXPECT_EQ(logs.count(QStringLiteral("music capture did not start: ") + QLatin1String(m.logged)), 1);
    }

    // A double press starts once.
    settings.soundServerAnswers = true;
    settings.hasAudioSource = true;
    s.source->setSettings(settings);
    // Two presses before settling must yield a single start, one activity and one stream.
    c.toggleMasterSync(true);
    c.toggleMasterSync(true);
    RhythmSession::settle();
    EXPECT_TRUE(c.isSyncing());
    EXPECT_EQ(s.platform->begun, begun + 1);
    ASSERT_EQ(s.source->streams().size(), 1u);
    const auto musicStream = s.source->latestStream();
    // Completing the stream's start is what lets the following stop see a running capture and stop
    // it.
    musicStream->completeStart();
    RhythmSession::settle();
    c.toggleMasterSync(false);
    RhythmSession::settle();
    EXPECT_FALSE(c.isSyncing());
    EXPECT_TRUE(musicStream->stopped());
    EXPECT_EQ(s.platform->ended, begun + 1);

    // The system's picker started capture itself: no request is sent.
    s.platform->systemPicker = true;
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kGame);
    c.toggleMasterSync(true);
    RhythmSession::settle();
    EXPECT_TRUE(c.isSyncing());
    EXPECT_EQ(s.source->latestStream(), musicStream);
    // The mode of a running session does not change.
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kMusic);
    EXPECT_EQ(c.selectedCategoryIndex(), DesktopRhythmSyncController::kGame);
}

TEST_F(RhythmSessionTest, APageThatGoesDuringItsStartStopsCaptureQuietly)
{
    auto& c = s.open(s.ids());
    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    c.toggleMasterSync(true);
    RhythmSession::settle();
    auto stream = s.source->latestStream();
    ASSERT_TRUE(stream && stream->startRequested());
    // The page is closed and destroyed while its stream is still starting. Completing the start
    // afterwards must stop the stream and end the activity without posting a notice.
    s.controller->onClose();
    s.controller.reset();
    stream->completeStart();
    RhythmSession::settle();
    EXPECT_TRUE(stream->stopped());
    EXPECT_EQ(s.platform->begun, 1);
    EXPECT_GE(s.platform->ended, 1);
    EXPECT_EQ(notices.size(), 0);
}

TEST_F(RhythmSessionTest, BluetoothGoingOffStopsTheSession)
{
    auto& c = s.open(s.ids());
    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    ASSERT_TRUE(s.start());
    EXPECT_EQ(c.bluetoothState(), AdapterBluetoothState::on);
    // Bluetooth powering off during a session stops syncing, stops the capture stream, posts one
    // notice and relabels the button.
    s.lights.central->setStatus(BleCentralStatus::poweredOff);
    RhythmSession::settle();
    EXPECT_FALSE(c.isSyncing());
    EXPECT_EQ(c.bluetoothState(), AdapterBluetoothState::off);
    EXPECT_TRUE(s.source->latestStream()->stopped());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][1].toString(), quorvel::tr("desktop_rhythm_sync_stopped_bt_off"));
    EXPECT_EQ(c.masterButtonLabel(), quorvel::tr("desktop_rhythm_bt_off"));
    // Off while idle only changes the state.
    s.lights.central->setStatus(BleCentralStatus::ready);
    RhythmSession::settle();
    s.lights.central->setStatus(BleCentralStatus::unsupported);
    RhythmSession::settle();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(c.masterButtonLabel(), quorvel::tr("desktop_rhythm_bt_unavailable"));
}

TEST_F(RhythmSessionTest, AStopDuringAWriteDropsTheWaitingFrame)
{
    for (SimulatedLight* light : s.lights.lights)
        light->setWriteLatency(200ms);
    auto& c = s.open(s.ids());
    ASSERT_TRUE(s.start());
    // With 200 ms write latency, the first step's writes are still in flight when the second step
    // comes, so each light holds one waiting frame.
    s.musicStep();  // first frames in flight
    s.musicStep();  // their successors wait
    EXPECT_EQ(c.inFlightDeviceIds().size(), 3);
    EXPECT_EQ(c.pendingMusicFrameCount(), 3);
    // Stopping drops the three waiting frames but leaves the three in-flight writes to finish.
    c.toggleMasterSync(false);
    RhythmSession::settle();
    EXPECT_FALSE(c.isSyncing());
    EXPECT_EQ(c.pendingMusicFrameCount(), 0);
    EXPECT_EQ(c.inFlightDeviceIds().size(), 3);
    // Waiting 400 ms, twice the latency, lets every in-flight write complete. The total then stays
    // at the first three writes.
    s.clock.advance(400ms);
    RhythmSession::settle();
    EXPECT_TRUE(c.inFlightDeviceIds().isEmpty());
    EXPECT_EQ(totalWrites(), 3);  // only the writes already on their way
}

TEST_F(RhythmSessionTest, LoadedSettingsAreClampedAndReachThePlugIn)
{
    // The stored brightness of 0.05 loads clamped to 0.1 and the sensitivity of 7 to 4. The
    // palette id "nowhere" matches no palette.
    QSettings().setValue(MusicSyncStorageService::kMaxBrightnessKey, 0.05);
    QSettings().setValue(MusicSyncStorageService::kSensitivityKey, 7);
    QSettings().setValue(MusicSyncStorageService::kSelectedPaletteIdKey, "nowhere");
    // The unknown id "gone" is dropped, and the other two keep the order they were given in.
    auto& c = s.open({s.ids()[1], "gone", s.ids()[0]});
    EXPECT_DOUBLE_EQ(c.maxBrightness(), 0.1);
    EXPECT_EQ(c.sensitivityLevel(), 4);
    EXPECT_EQ(c.desktopDeviceIds(), (QStringList{s.ids()[1], s.ids()[0]}));
    EXPECT_EQ(c.palettes().size(), 3);
    auto& bridge = s.plugin->bridgeForTesting();
    // The page's level 4 reaches the bridge as 3, while a level of 0 set later reaches it as 0.
    EXPECT_EQ(bridge.sensitivityLevel(), 3);
    EXPECT_FLOAT_EQ(bridge.masterBrightness(), 0.1f);
    // The first eligible light in the registry's order has one segment.
    EXPECT_EQ(bridge.segmentCount(), 1);
    // A palette id that names no palette: one device colour, three preview ones.
    EXPECT_EQ(c.currentPaletteBleColors().size(), 1u);
    EXPECT_EQ(c.selectedPaletteColors().size(), 3);
    EXPECT_EQ(c.visualizerPaletteColors()[0], QColor(0x23, 0x8D, 0xFF));
    c.setSensitivityLevel(0);
    RhythmSession::settle();
    EXPECT_EQ(bridge.sensitivityLevel(), 0);
    // Called with true, the value reaches both the bridge and storage, as the last two checks
    // show.
    c.setMaxBrightness(0.6, true);
    RhythmSession::settle();
    EXPECT_FLOAT_EQ(bridge.masterBrightness(), 0.6f);
    EXPECT_DOUBLE_EQ(MusicSyncStorageService::instance().getMaxBrightness(), 0.6);
}

TEST_F(RhythmSessionTest, ALayoutThatFailsToLoadKeepsTheOneThePageHad)
{
    placeLeftAndRight();
    auto& c = s.open(s.ids());
    ASSERT_NE(c.desktopLayout().placementFor(s.ids()[0]), nullptr);
    // The session's layout now fails to load during start. The placement the page already had must
    // survive, and the left light must still turn red.
    s.layoutFails = true;
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kGame);
    ASSERT_TRUE(s.start());
    ASSERT_NE(c.desktopLayout().placementFor(s.ids()[0]), nullptr);
    s.deliverSplitFrame();
    s.clock.advance(DesktopRhythmSyncController::kTickInterval);
    RhythmSession::settle();
    EXPECT_TRUE(isRed(s.framesOf(0).back()[0]));
}

namespace {

// The memory the program holds, in kB: its resident pages, or under a
// sanitizer (whose allocator keeps freed blocks aside for a while and adds
// pages of its own) the bytes it has allocated and not yet freed.
long heldKb()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under a sanitizer, the allocator's count of live bytes is used, divided by 1024 to give kB.
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    // The second field of statm is the number of resident pages, which is converted to kB with the
    // page size. For example, 2500 pages × 4 kB = 10000 kB with 4096-byte pages. If the file
    // cannot be read or has too few fields, 0 is returned.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
#endif
}

} // namespace

TEST_F(RhythmSessionTest, SlowLightsTakeOneWriteAtATimeAndDropOlderFrames)
{
    for (SimulatedLight* light : s.lights.lights)
        light->setWriteLatency(200ms);
    placeLeftAndRight();
    auto& c = s.open(s.ids());
    for (int mode : {DesktopRhythmSyncController::kGame, DesktopRhythmSyncController::kMusic}) {
        c.setSelectedCategoryIndex(mode);
        ASSERT_TRUE(s.start()) << mode;
        s.frames.clear();
        // Memory is sampled at step 60, about 2 s in, and the final growth is measured from there.
        long heldAt2s = 0;
        int mostWaiting = 0;
        // 10 s at 30 frames a second, with sound.
        for (int step = 0; step < 300; ++step) {
            if (mode == DesktopRhythmSyncController::kGame)
                s.deliverSplitFrame(step % 2 == 0);
            s.source->latestStream()->deliverAudio(1600);
            s.captureClock->advance(0.033);
            RhythmSession::settle();
            s.clock.advance(33ms);
            RhythmSession::settle();
            mostWaiting = std::max(mostWaiting, c.pendingMusicFrameCount());
            ASSERT_LE(c.inFlightDeviceIds().size(), 3);
            if (step == 60)
                heldAt2s = heldKb();
        }
        // One write in flight per light: at most one per 200 ms reaches it.
        for (int light = 0; light < 3; ++light) {
            // With one write in flight at a time, 9.9 s / 200 ms gives about 49.5 writes, so 51 is
            // the upper bound. 30 is a lower floor that still shows the frames keep moving.
            EXPECT_LE(s.rhythmWrites(light), 51) << mode << " light " << light;
            EXPECT_GE(s.rhythmWrites(light), 30) << mode << " light " << light;
        }
        // At most one frame waits per light, so older frames must have been replaced rather than
        // queued.
        EXPECT_LE(mostWaiting, 3);
        // Held memory may grow by less than 4096 kB between the 2 s mark and the end.
        EXPECT_LT(heldKb() - heldAt2s, 4096) << "held memory grew";
        // Before the next mode, the session is stopped and the in-flight writes are allowed to
        // drain.
        c.toggleMasterSync(false);
        RhythmSession::settle();
        s.clock.advance(400ms);
        RhythmSession::settle();
        EXPECT_TRUE(c.inFlightDeviceIds().isEmpty());
    }
}
