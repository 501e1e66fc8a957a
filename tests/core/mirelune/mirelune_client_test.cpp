/*
 * Exercises MireluneService from the app side, first against a scripted platform end of its method
 * and event channels, then against the real plugin driven by a step-driven synthetic capture
 * backend. Each service call is run to completion with runTask, and posted events are then
 * drained, so replies, signals and deferred deletions have landed before any assertion. The
 * fixture builds the messenger first, then the scripted plugin and the service on it, and attaches
 * the signal spies last. The tests check which arguments leave the service, which fallbacks odd
 * replies give, and which signals incoming events raise.
 */
#include "core/mirelune/mirelune_service.h"

#include "capture/synthetic_capture_backend.h"
#include "mirelune_plugin.h"

#include "scripted_plugin.h"
#include "support/async_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Up to eight rounds of posted events are delivered, deferred deletes included, so a reply that
// queues further work, such as a signal emitted from a queued slot, has finished before a test
// reads a spy.
void settle()
{
    deliverPostedEvents({.rounds = 8, .deferredDeletes = true, .otherEvents = false});
}

template <typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    // The drain runs after the task so that queued work the task started also completes before its
    // value is used.
    auto result = runTask(std::move(task));
    settle();
    // An unfinished task is recorded as a failure here but does not abort, and whatever value the
    // holder carries is still returned.
    EXPECT_TRUE(result->done);
    return result->value;
}

// Used for tasks that yield nothing, where only completion matters; the caller decides whether to
// assert it.
inline bool awaitDone(QCoro::Task<> task)
{
    auto result = runTask(std::move(task));
    settle();
    return result->done;
}

// Members are constructed in declaration order, and that order matters: the messenger must exist
// before the plugin and the service that take it, and the spies need the service to exist.
class MireluneClient : public ::testing::Test {
protected:
    Messenger messenger;
    ScriptedPlugin plugin{messenger};
    MireluneService service{&messenger};
    QSignalSpy stats{&service, &MireluneService::statsReceived};
    QSignalSpy relaunch{&service, &MireluneService::needsRelaunch};
    QSignalSpy granted{&service, &MireluneService::permissionGranted};

    // Draining here lets the service's stream subscription reach the plugin, which is why a test
    // can assert that the plugin's sink is valid.
    void SetUp() override { settle(); }
};

}  // namespace

// The expected maps fix how values are reshaped on the way out: sensitivity 0 goes as 0, 2 as 1
// and 9 as 3; a segment count of 0 goes as 1 and 40 as 16; brightness 5.0 goes as 4.0 and -1.0 as
// 0.0. The palette lists pass through unchanged, and stopCapture sends no arguments.
TEST_F(MireluneClient, ArgumentsAreClampedAsTheyAreSent)
{
    struct Case {
        std::function<QCoro::Task<>()> call;
        QString method;
        QVariant arguments;
    };
    const Case cases[] = {
        {[&] { return service.setAudioSensitivity(0); }, "setAudioSensitivity", QVariantMap{{"level", 0}}},
        {[&] { return service.setAudioSensitivity(9); }, "setAudioSensitivity", QVariantMap{{"level", 3}}},
        {[&] { return service.setAudioSensitivity(2); }, "setAudioSensitivity", QVariantMap{{"level", 1}}},
        {[&] { return service.setRhythmSegmentCount(0); }, "setRhythmSegmentCount", QVariantMap{{"count", 1}}},
        {[&] { return service.setRhythmSegmentCount(40); }, "setRhythmSegmentCount", QVariantMap{{"count", 16}}},
        {[&] { return service.setRhythmMasterBrightness(5.0); }, "setRhythmMasterBrightness", QVariantMap{{"value", 4.0}}},
        {[&] { return service.setRhythmMasterBrightness(-1.0); }, "setRhythmMasterBrightness", QVariantMap{{"value", 0.0}}},
        {[&] { return service.setRhythmPalette({0.3, 0.4}, {255, 0, 0}); }, "setRhythmPalette",
         QVariantMap{{"xyPairs", QVariantList{0.3, 0.4}}, {"rgbBytes", QVariantList{255, 0, 0}}}},
        {[&] { return service.stopCapture(); }, "stopCapture", QVariant()},
    };
    for (const Case& c : cases) {
        // Clearing before each case means the size check counts only the single call that this
        // setter made.
        plugin.calls.clear();
        EXPECT_TRUE(awaitDone(c.call()));
        ASSERT_EQ(plugin.calls.size(), 1);
        EXPECT_EQ(plugin.calls[0].method, c.method);
        EXPECT_EQ(plugin.calls[0].arguments, c.arguments) << c.method.toStdString();
    }
    plugin.calls.clear();
    // The default scripted answer succeeds with no value, so this also shows a valueless reply
    // read as false.
    EXPECT_EQ(await(service.startCapture(MireluneTargetType::display, std::nullopt)), false);  // a null reply
    ASSERT_EQ(plugin.calls.size(), 1);
    // A missing target id is sent as a 64-bit zero with audio enabled, and the display target type
    // goes as 0.
    EXPECT_EQ(plugin.calls[0].arguments,
              QVariant(QVariantMap{{"targetType", 0}, {"targetId", QVariant::fromValue<qint64>(0)}, {"enableAudio", true}}));
}

// Each malformed reply kind is applied to every call in turn: no value, a string, an error, and
// not-implemented. Calls with results must come back with their fallbacks (false, unknown, or an
// empty list), and calls without results must still complete rather than hang.
TEST_F(MireluneClient, OddRepliesGiveTheFallbacks)
{
    enum class Reply { null, text, error, notImplemented };
    for (Reply kind : {Reply::null, Reply::text, Reply::error, Reply::notImplemented}) {
        plugin.answer = [kind](const MethodCall&, MethodResult& r) {
            switch (kind) {
            case Reply::null:
                r.success();
                break;
            case Reply::text:
                r.success(QStringLiteral("yes"));
                break;
            case Reply::error:
                r.error(QStringLiteral("E"), QStringLiteral("failed"));
                break;
            case Reply::notImplemented:
                r.notImplemented();
                break;
            }
        };
        // The kind is streamed with every expectation so that a failure names the reply kind that
        // caused it.
        const int k = static_cast<int>(kind);
        EXPECT_EQ(await(service.startCapture(MireluneTargetType::window, 4)), false) << k;
        EXPECT_EQ(await(service.supportsSystemSharingPicker()), false) << k;
        EXPECT_EQ(await(service.requestPermission()), false) << k;
        EXPECT_EQ(await(service.showPermissionGuideWindow()), false) << k;
        EXPECT_EQ(await(service.configureGraphicsAudioBaseScale(1.0)), false) << k;
        EXPECT_EQ(await(service.checkPermission()), DesktopPermissionStatus::unknown) << k;
        // The one-element default makes a missing result count as size 1 and fail, so only an
        // empty list passes.
        EXPECT_EQ(await(service.getAvailableSources()).value_or(QList<DisplayWindowInfo>{{}}).size(), 0) << k;
        const std::function<QCoro::Task<>()> nothingBack[] = {
            [&] { return service.presentSystemPicker(); }, [&] { return service.openSystemPermissionSettings(); },
            [&] { return service.relaunchApp(); }, [&] { return service.beginSustainedExecution(); },
            [&] { return service.endSustainedExecution(); }};
        for (const auto& call : nothingBack)
            EXPECT_TRUE(awaitDone(call())) << k;
    }

    // The permission answer: 0..3 by index; anything else is unknown.
    struct Permission {
        QVariant reply;
        DesktopPermissionStatus status;
    };
    for (const Permission& p : {Permission{0, DesktopPermissionStatus::granted}, Permission{1, DesktopPermissionStatus::denied},
                                Permission{2, DesktopPermissionStatus::restricted}, Permission{3, DesktopPermissionStatus::unknown},
                                Permission{-1, DesktopPermissionStatus::unknown}, Permission{7, DesktopPermissionStatus::unknown},
                                Permission{QVariant(), DesktopPermissionStatus::unknown},
                                Permission{"0", DesktopPermissionStatus::unknown}}) {
        // The answer captures p by reference; this is sound only because each await finishes
        // before the loop moves on.
        plugin.answer = [&](const MethodCall&, MethodResult& r) { r.success(p.reply); };
        EXPECT_EQ(await(service.checkPermission()), p.status) << p.reply.toString().toStdString();
    }

    // A source list with one element that is no map gives no sources.
    plugin.answer = [](const MethodCall&, MethodResult& r) {
        // One good map and one bare number: the whole list is refused, not just the bad element.
        r.success(QVariantList{QVariantMap{{"id", 1}}, 3});
    };
    EXPECT_EQ(await(service.getAvailableSources())->size(), 0);
}

// Six events go out through the platform sink. Only needsRelaunch true raises needsRelaunch, and
// stats arrive only for the two maps carrying capture fields. The list, the string, the
// relaunch-only map and the error raise no stats.
TEST_F(MireluneClient, EventsReachTheirStreams)
{
    ASSERT_TRUE(plugin.sink.isValid());
    plugin.sink.success(QVariantList{1});
    plugin.sink.success(QStringLiteral("x"));
    plugin.sink.success(QVariantMap{{"needsRelaunch", true}});
    plugin.sink.success(QVariantMap{{"needsRelaunch", false}, {"isCapturing", true}, {"processedFrames", 3}});
    plugin.sink.error(QStringLiteral("E"), QStringLiteral("ignored"));
    plugin.sink.success(QVariantMap{{"isCapturing", true}, {"processedFrames", 3}});
    settle();
    EXPECT_EQ(relaunch.count(), 1);
    ASSERT_EQ(stats.count(), 2);
    EXPECT_TRUE(stats.at(0).at(0).value<CaptureFrameStats>().isCapturing);

    QList<MethodReply> replies;
    // A platform-to-app call: the service must emit permissionGranted(true) and reply with no
    // value.
    plugin.channel.invokeMethod(QStringLiteral("onPermissionGranted"), {},
                                [&](const MethodReply& r) { replies.append(r); });
    settle();
    EXPECT_EQ(granted.count(), 1);
    EXPECT_TRUE(granted.at(0).at(0).toBool());
    ASSERT_EQ(replies.size(), 1);
    EXPECT_FALSE(replies[0].value.isValid());
}

// Because the backend is step-driven and the clock is manual, frames, audio and ticks happen only
// when the test triggers them, which keeps the order of stats events fixed.
TEST(MireluneClientWithThePlugIn, CapturesFromTheSyntheticSource)
{
    Messenger messenger;
    mirelune::SyntheticCaptureSettings settings;
    settings.stepDriven = true;
    auto backend = std::make_unique<mirelune::SyntheticCaptureBackend>(settings);
    auto* source = backend.get();
    auto clock = std::make_shared<mirelune::ManualCaptureClock>();
    // The plugin is created by registerWith and deleted by the test at the end.
    auto* plugin = mirelune::MirelunePlugin::registerWith(messenger, std::move(backend), clock, {});
    MireluneService service(&messenger);
    QSignalSpy stats(&service, &MireluneService::statsReceived);
    settle();

    EXPECT_EQ(await(service.checkPermission()), DesktopPermissionStatus::granted);
    const auto sources = await(service.getAvailableSources());
    ASSERT_TRUE(sources && sources->size() == 1);
    EXPECT_EQ((*sources)[0].title, QStringLiteral("主显示器 (1920x1080)"));
    EXPECT_EQ(await(service.startCapture(MireluneTargetType::display, (*sources)[0].id)), true);
    // The stream that startCapture opened; until completeStart is called and events are drained,
    // it delivers nothing.
    auto stream = source->latestStream();
    ASSERT_TRUE(stream);
    stream->completeStart();
    settle();
    stream->deliverFrame();
    for (int i = 0; i < 4; ++i)
        stream->deliverAudio(480);
    // Advancing the manual clock by 0.02 lets a tick's stats event go out after the frame and
    // audio.
    clock->advance(0.02);
    settle();
    ASSERT_GE(stats.count(), 2);
    // The second stats event is the one carrying the delivered frame.
    const auto framed = stats.at(1).at(0).value<CaptureFrameStats>();
    ASSERT_TRUE(framed.hueVideoFrame);
    EXPECT_EQ(framed.hueVideoFrame->width, 640);
    EXPECT_EQ(framed.screenColorField.colors()[4], 0xFF336699u);
    // The tick's event carries no frame; the counter stood still, so the
    // frame stays.
    const auto ticked = stats.last().at(0).value<CaptureFrameStats>();
    EXPECT_TRUE(ticked.nativeDspValid);
    ASSERT_TRUE(ticked.hueVideoFrame);
    // Equal data pointers show that the kept frame shares the earlier bytes rather than holding a
    // copy.
    EXPECT_EQ(ticked.hueVideoFrame->bytes.constData(), framed.hueVideoFrame->bytes.constData());

    awaitDone(service.setAudioSensitivity(4));
    // A sensitivity of 4 reaches the plugin's bridge as 3.
    EXPECT_EQ(plugin->bridgeForTesting().sensitivityLevel(), 3);
    awaitDone(service.stopCapture());
    EXPECT_FALSE(stats.last().at(0).value<CaptureFrameStats>().isCapturing);
    delete plugin;
}
