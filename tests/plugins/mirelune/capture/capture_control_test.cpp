/*
 * Drives the capture plug-in through its method and event channels with a step-driven synthetic
 * stream and a manual clock, and checks which state events it sends and when. Tests start a
 * capture, push audio buffers or frames into the returned stream, and advance the clock in
 * interpolation periods. They then call take() to run queued work and collect the events sent
 * since the previous take. Each start first sends an idle event from the stop it performs, so
 * tests discard that event before counting. The last test drops the manual clock and runs a
 * free-running source with a real clock on their own threads while starts and stops hit the main
 * thread.
 */
#include "capture_test_support.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <thread>

using namespace mirelune;
using namespace mirelune::test;

namespace {

// Adds audio feeding, clock stepping and event collection to the shared fixture; every helper acts
// on the fixture's clock, stream and received list.
class CaptureControl : public CaptureFixture {
protected:
    // A loud click train as 480-frame float stereo buffers.
    void feedAudio(SyntheticCaptureStream& stream, int buffers)
    {
        // Each call hands the stream one 480-frame buffer, so two buffers give 960 frames, which
        // is enough for the first 512-frame hop and so the first DSP output.
        for (int i = 0; i < buffers; ++i)
            stream.deliverAudio(480);
    }
    // Moves the manual clock by whole interpolation periods, and the tests count one rhythm tick
    // per period; tick(50) is the one second the blocked-thread test relies on.
    void tick(int ticks = 1) { clock->advance(ticks * MirelunePlugin::kInterpolationPeriod); }
    QList<QVariantMap> take()
    {
        // Settling first lets deliveries the plugin has queued reach the listener, so they count
        // toward this take rather than the next.
        settle();
        // Empties received, so each take returns only the events that arrived since the previous
        // one.
        return std::exchange(received, {});
    }
};

// Holds the fifteen keys an idle event carries, sorted once so the list compares directly with
// sortedKeys().
const QStringList kIdleKeys = [] {
    QStringList k{"isCapturing",    "fps",          "audioPeakLevel", "bassLevel",      "midLevel",
                  "trebleLevel",    "bassOnset",    "seg1Brightness", "seg2Brightness", "seg3Brightness",
                  "isBeat",         "transitionCode", "nativeDspValid", "processedFrames", "screenColorField"};
    k.sort();
    return k;
}();

}  // namespace

TEST_F(CaptureControl, AudioOnlyCaptureSendsTheTwentyFiveKeysAndOpensNoVideo)
{
    // Target type 2 is audio-only: the stream is opened with includeScreen false.
    auto stream = startCapture(2);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->target().includeScreen);
    ASSERT_EQ(take().size(), 1);  // the idle event of the stop that starts a capture
    EXPECT_TRUE(plugin->snapshot().isCapturing);

    // Before the first hop ticks send nothing.
    tick(3);
    // Without DSP output a tick has nothing to publish, so three ticks still send no event.
    EXPECT_TRUE(take().isEmpty());

    // Two 480-frame buffers fill one 512-frame hop, which gives the first DSP output.
    feedAudio(*stream, 2);
    tick();
    const QList<QVariantMap> events = take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(sortedKeys(events[0]), alwaysPresentKeys());
    EXPECT_TRUE(events[0].value("nativeDspValid").toBool());
    // The first tick with output numbers its event 1.
    EXPECT_EQ(events[0].value("nativeRhythmFrameSequence").toULongLong(), 1u);
    // 50 events per second matches one tick per 20 ms period.
    EXPECT_EQ(events[0].value("fps").toDouble(), 50.0);
    // Audio of an audio-only capture does not reach the graphics analyser, so its timestamp stays
    // 0.
    EXPECT_EQ(plugin->snapshot().graphicsAudioCapturedAtNs, 0u);

    // Sequence numbers: +1 per tick with output, from 0 again after a restart.
    for (uint64_t expected = 2; expected <= 4; ++expected) {
        tick();
        const auto more = take();
        ASSERT_EQ(more.size(), 1);
        EXPECT_EQ(more[0].value("nativeRhythmFrameSequence").toULongLong(), expected);
    }
    // A restart discards its idle event and the sequence starts again at 1.
    auto again = startCapture(2);
    take();
    feedAudio(*again, 2);
    // Advancing by zero lets the new loop's first tick run immediately, without waiting for a
    // period.
    clock->advance(0);  // a new loop ticks at once
    EXPECT_EQ(take().value(0).value("nativeRhythmFrameSequence").toULongLong(), 1u);
}

TEST_F(CaptureControl, ScreenCaptureSendsTheFrameOncePerNewFrame)
{
    auto stream = startCapture(0);
    take();
    stream->deliverFrame();
    const QList<QVariantMap> first = take();
    ASSERT_EQ(first.size(), 1);
    // An event caused by a new frame carries the always-present keys, the screen keys and the
    // frame keys.
    EXPECT_EQ(sortedKeys(first[0]), withKeys(withKeys(alwaysPresentKeys(), kScreenKeys), kFrameKeys));
    // No audio has arrived yet, so the DSP values are not valid.
    EXPECT_FALSE(first[0].value("nativeDspValid").toBool());
    EXPECT_EQ(first[0].value("processedFrames").toLongLong(), 1);
    EXPECT_EQ(first[0].value("hueVideoWidth").toLongLong(), 640);
    // 2560 bytes per row are 640 pixels × 4 bytes.
    EXPECT_EQ(first[0].value("hueVideoBytesPerRow").toLongLong(), 2560);
    // The frame is 360 rows of 2560 bytes, 921600 bytes in all.
    EXPECT_EQ(first[0].value("hueVideoFrame").toByteArray().size(), 2560 * 360);
    EXPECT_EQ(first[0].value("hueVideoCapturedAtMs").toLongLong(), clock->wallClockMs());
    const QVariantList colours = first[0].value("screenColorField").toMap().value("colors").toList();
    // The colour field has nine cells, and each cell holds the same colour value.
    ASSERT_EQ(colours.size(), 9);
    for (const QVariant& c : colours)
        EXPECT_EQ(c.toLongLong(), 0xFF336699LL);

    // Ticks between frames repeat the state without the frame.
    feedAudio(*stream, 2);
    tick();
    const auto ticked = take();
    ASSERT_EQ(ticked.size(), 1);
    // A tick event keeps the screen keys but drops the frame keys, since no new frame came.
    EXPECT_EQ(sortedKeys(ticked[0]), withKeys(alwaysPresentKeys(), kScreenKeys));
    EXPECT_GT(ticked[0].value("graphicsAudioCapturedAtNs").toLongLong(), 0);

    // A frame between ticks repeats the last tick's rhythm values.
    stream->deliverFrame();
    const auto framed = take();
    ASSERT_EQ(framed.size(), 1);
    EXPECT_TRUE(framed[0].contains("hueVideoFrame"));
    // The frame event copies these rhythm values from the last tick rather than computing new
    // ones.
    for (const char* key : {"nativeRhythmFrameSequence", "isBeat", "seg1Brightness", "bassLevel"})
        EXPECT_EQ(framed[0].value(key), ticked[0].value(key)) << key;
}

TEST_F(CaptureControl, StopSendsTheFifteenKeyIdleEventEvenWhenIdle)
{
    auto stream = startCapture(0);
    take();
    // Two frames make processedFrames 2, and the idle event still reports that count after the
    // stop.
    stream->deliverFrame();
    stream->deliverFrame();
    take();
    call("stopCapture");
    auto events = take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(sortedKeys(events[0]), kIdleKeys);
    EXPECT_FALSE(events[0].value("isCapturing").toBool());
    EXPECT_EQ(events[0].value("transitionCode").toLongLong(), 64);
    EXPECT_EQ(events[0].value("processedFrames").toLongLong(), 2);
    EXPECT_TRUE(stream->stopped());

    // A second stop while already idle still sends exactly one event.
    call("stopCapture");
    events = take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("processedFrames").toLongLong(), 2);
    EXPECT_EQ(events[0].value("screenColorField").toMap().value("colors").toList().value(0).toLongLong(),
              4278190080LL);
}

TEST_F(CaptureControl, GenerationsKeepStaleStartsAndStreamsOut)
{
    // Two starts: the second one's stop ends the first; the first's late
    // completion stops its own stream and changes nothing.
    EXPECT_TRUE(call("startCapture", QVariantMap{{"targetType", 0}}).value.toBool());
    auto first = backend->latestStream();
    EXPECT_TRUE(call("startCapture", QVariantMap{{"targetType", 0}}).value.toBool());
    auto second = backend->latestStream();
    ASSERT_NE(first, second);
    // Each start stops what ran before it, so each one sends its own idle event.
    EXPECT_EQ(take().size(), 2);  // one idle event per start
    // The second start completes first; the first one's later completion belongs to an older
    // generation, so its stream is stopped and the plugin state is left unchanged.
    second->completeStart();
    first->completeStart();
    settle();
    EXPECT_TRUE(first->stopped());
    EXPECT_FALSE(second->stopped());
    EXPECT_TRUE(plugin->snapshot().isCapturing);
    first->deliverFrame();
    second->deliverFrame();
    // Only the second stream's frame is counted.
    EXPECT_EQ(plugin->snapshot().frameCount, 1);

    // A stop while a start is pending: capturing never begins.
    EXPECT_TRUE(call("startCapture", QVariantMap{{"targetType", 2}}).value.toBool());
    auto pending = backend->latestStream();
    // The stop comes before completion, so the completed stream is stopped and no timers stay
    // active.
    call("stopCapture");
    pending->completeStart();
    settle();
    EXPECT_TRUE(pending->stopped());
    EXPECT_FALSE(plugin->snapshot().isCapturing);
    EXPECT_EQ(clock->activeTimers(), 0);
}

TEST_F(CaptureControl, AFrameOfAnEarlierCaptureIsNeverPublishedIntoANewerOne)
{
    auto stream = startCapture(0);
    // Saves the first capture's generation before the second start replaces it.
    const uint64_t generation = plugin->snapshot().captureGeneration;
    startCapture(0);
    take();
    // A frame that passed the routing of the old capture just before it
    // ended arrives now.
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    // A 4×4 image at 4 bytes per pixel has 16 bytes per row, 64 bytes in all; handed in with the
    // old generation, it changes neither the counters nor the events.
    plugin->processPixelBuffer({pixels.data(), 4, 4, 16}, generation);
    const auto snap = plugin->snapshot();
    EXPECT_EQ(snap.frameCount, 0);
    EXPECT_EQ(snap.lastHueVideoWidth, 0);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(CaptureControl, AStreamEndingOnItsOwnOrFailingToStartGoesIdleWithTheEvent)
{
    auto stream = startCapture(0);
    take();
    // The stream ends itself with an error; the plugin goes idle, sends the idle event, stops its
    // timers and logs the reason.
    stream->stopOnItsOwn(QStringLiteral("display unplugged"));
    auto events = take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events[0].value("isCapturing").toBool());
    EXPECT_FALSE(plugin->snapshot().isCapturing);
    EXPECT_EQ(clock->activeTimers(), 0);
    EXPECT_TRUE(logLines().contains("capture stream DID STOP WITH ERROR: display unplugged"));

    EXPECT_TRUE(call("startCapture", QVariantMap{{"targetType", 0}}).value.toBool());
    take();
    // A start that completes with an error sends the same fifteen-key idle event.
    backend->latestStream()->completeStart(QStringLiteral("no access"));
    events = take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(sortedKeys(events[0]), kIdleKeys);
    EXPECT_FALSE(plugin->snapshot().isCapturing);
}

TEST_F(CaptureControl, StartCaptureArgumentsAndMissingContent)
{
    struct Case {
        const char* what;
        QVariant arguments;
        bool accepted;
    };
    // Arguments must be a map with an integral numeric targetType; a list, a missing key, a
    // fraction or a string are each refused.
    const Case invalid[] = {
        {"no arguments", QVariant(), false},
        {"a list", QVariantList{0}, false},
        {"no target type", QVariantMap{{"targetId", 1}}, false},
        {"fractional target type", QVariantMap{{"targetType", 0.5}}, false},
        {"text target type", QVariantMap{{"targetType", "0"}}, false},
    };
    for (const Case& c : invalid)
        EXPECT_FALSE(call("startCapture", c.arguments).value.toBool()) << c.what;
    EXPECT_EQ(backend->streams().size(), 0u);
    // All five refusals log the same line, and none creates a stream.
    EXPECT_TRUE(logLines().filter("startCapture failed: invalid arguments").size() == 5);

    // Targets: a window by id, a display by id, else the first display; an
    // unknown type is a display.
    SyntheticCaptureSettings s = stepSettings();
    s.displays = {CaptureDisplay{5, 640, 360, {}}, CaptureDisplay{9, 640, 360, {}}};
    s.windows = {CaptureWindow{42, "Editor", {}, true, std::nullopt}};
    backend->setSettings(s);
    struct Target {
        QVariantMap arguments;
        CaptureTarget::Kind kind;
        int64_t id;
        bool screen;
    };
    // Type 1 with a window id gives that window; without an id, or with a display id, it gives a
    // display. Type 0 with an unknown id and the unknown type 7 both fall back to the first
    // display. Type 2 is audio-only: a display kind with id 0, no screen, and its targetId
    // ignored.
    const Target targets[] = {
        {{{"targetType", 1}, {"targetId", 42}}, CaptureTarget::Kind::window, 42, true},
        {{{"targetType", 1}}, CaptureTarget::Kind::display, 5, true},
        {{{"targetType", 1}, {"targetId", 9}}, CaptureTarget::Kind::display, 9, true},
        {{{"targetType", 0}, {"targetId", 77}}, CaptureTarget::Kind::display, 5, true},
        {{{"targetType", 7}, {"enableAudio", false}}, CaptureTarget::Kind::display, 5, true},
        {{{"targetType", 2}, {"targetId", 9}}, CaptureTarget::Kind::display, 0, false},
    };
    for (const Target& t : targets) {
        EXPECT_TRUE(call("startCapture", t.arguments).value.toBool());
        const auto stream = backend->latestStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->target().kind, t.kind);
        EXPECT_EQ(stream->target().id, t.id);
        EXPECT_EQ(stream->target().includeScreen, t.screen);
    }

    // Missing content: no display for a picture, no monitor for sound alone.
    s.displays.clear();
    s.hasAudioSource = false;
    backend->setSettings(s);
    EXPECT_FALSE(call("startCapture", QVariantMap{{"targetType", 0}}).value.toBool());
    EXPECT_FALSE(call("startCapture", QVariantMap{{"targetType", 2}}).value.toBool());
    EXPECT_TRUE(logLines().contains("startCapture failed: no display found to capture"));
    EXPECT_TRUE(logLines().contains("startCapture failed: no monitor source for audio-only capture"));
    // An error from the backend's query also makes startCapture return false.
    s.queryError = QStringLiteral("server gone");
    backend->setSettings(s);
    EXPECT_FALSE(call("startCapture", QVariantMap{{"targetType", 0}}).value.toBool());
}

TEST_F(CaptureControl, AudioHopsCarryLeftoversAndCompact)
{
    auto stream = startCapture(2);
    take();
    // 960 floats are 480 stereo frames at 0.25.
    std::vector<float> buffer(2 * 480, 0.25f);
    stream->deliverAudioBuffer(stereoBuffer(buffer));
    auto snap = plugin->snapshot();
    EXPECT_FALSE(snap.hasDspOutput);
    // 480 frames are below one 512-frame hop, so they wait and there is no DSP output yet.
    EXPECT_EQ(snap.audioHopAccumulatorSize, 480u);
    stream->deliverAudioBuffer(stereoBuffer(buffer));
    snap = plugin->snapshot();
    EXPECT_TRUE(snap.hasDspOutput);
    // After 960 frames one hop has been read, leaving 960 − 512 = 448 waiting.
    EXPECT_EQ(snap.audioHopAccumulatorSize - snap.audioHopReadIndex, 448u);

    // 4800 frames: 9 more hops (448 + 4800 = 10 × 512 + 128).
    std::vector<float> big(2 * 4800, 0.1f);
    stream->deliverAudioBuffer(stereoBuffer(big));
    snap = plugin->snapshot();
    // The accumulator now holds 960 + 4800 = 5760 frames; the read index is 11 × 512 = 5632,
    // leaving 128.
    EXPECT_EQ(snap.audioHopReadIndex, 11 * 512);
    EXPECT_EQ(snap.audioHopAccumulatorSize - snap.audioHopReadIndex, 128u);

    // Once 64 hops are consumed the consumed samples go; the waiting stay.
    for (int i = 0; i < 6; ++i)
        stream->deliverAudioBuffer(stereoBuffer(big));
    snap = plugin->snapshot();
    EXPECT_LT(snap.audioHopReadIndex, MirelunePlugin::kHopCompaction);
    // The buffers add up to 960 + 7 × 4800 = 34560 frames, which is 67 × 512 + 256, so 256 frames
    // stay waiting after compaction.
    const size_t consumedTotal = 960 + 7 * 4800;
    EXPECT_EQ(snap.audioHopAccumulatorSize - snap.audioHopReadIndex, consumedTotal % 512);
    EXPECT_LT(snap.audioHopAccumulatorSize, static_cast<size_t>(MirelunePlugin::kHopCompaction));

    // A refused layout leaves everything as it was.
    const auto before = plugin->snapshot();
    CaptureAudioBuffer refused = stereoBuffer(buffer);
    // A 24-bit layout is refused, logged once, and leaves the accumulator and read index
    // untouched.
    refused.format->mBitsPerChannel = 24;
    stream->deliverAudioBuffer(refused);
    const auto after = plugin->snapshot();
    EXPECT_EQ(after.audioHopAccumulatorSize, before.audioHopAccumulatorSize);
    EXPECT_EQ(after.audioHopReadIndex, before.audioHopReadIndex);
    EXPECT_EQ(logLines().filter("[AudioBuffer ERROR] unsupported PCM layout: ").size(), 1);

    // A stop empties it all; buffers of the stopped stream are dropped.
    call("stopCapture");
    stream->deliverAudioBuffer(stereoBuffer(buffer));
    snap = plugin->snapshot();
    EXPECT_EQ(snap.audioHopAccumulatorSize, 0u);
    EXPECT_FALSE(snap.hasDspOutput);
}

TEST_F(CaptureControl, AStopBetweenTwoHopsOfOneBufferDropsTheLaterHops)
{
    auto stream = startCapture(2);
    std::vector<size_t> seamHops;
    // The hook runs between hops of one buffer and stops the capture after hop 1.
    plugin->setBetweenHopsForTesting([&](size_t hop) {
        seamHops.push_back(hop);
        if (hop == 1)
            plugin->stopCapture();
    });
    // 1600 frames: three hops in one buffer. Handed in as the routing does,
    // so that the stop is free to end the stream meanwhile.
    std::vector<float> buffer(2 * 1600, 0.3f);
    // Calls the processing entry directly with the stream and the current generation, so the stop
    // inside the hook happens in the middle of the buffer.
    plugin->processAudioBuffer(stereoBuffer(buffer), stream.get(), plugin->snapshot().captureGeneration);
    plugin->setBetweenHopsForTesting({});

    // The first hop reached the bridge before the stop; the stop cleared the
    // output and neither later hop set it again.
    EXPECT_EQ(seamHops, (std::vector<size_t>{1}));
    const auto snap = plugin->snapshot();
    EXPECT_FALSE(snap.isCapturing);
    EXPECT_FALSE(snap.hasDspOutput);
    EXPECT_EQ(snap.audioHopAccumulatorSize, 0u);
}

TEST_F(CaptureControl, ABlockedMainThreadGetsOneDeliveryWithTheNewestState)
{
    auto stream = startCapture(0);
    take();
    feedAudio(*stream, 2);
    // One second of ticks and 30 frames from another thread while the main
    // thread runs no events.
    std::thread source([&] {
        for (int i = 0; i < 30; ++i)
            stream->deliverFrame();
    });
    // Fifty periods at 20 ms are one second of ticks.
    tick(50);
    source.join();
    EXPECT_TRUE(plugin->snapshot().isEventDeliveryScheduled);
    const auto events = take();
    // All the scheduled work collapses into one delivery, which carries the newest state: 30
    // frames and sequence 51, that is, one immediate tick plus 50.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("processedFrames").toLongLong(), 30);
    // The loop's first tick came at once, then one per 20 ms.
    EXPECT_EQ(events[0].value("nativeRhythmFrameSequence").toULongLong(), 51u);
    EXPECT_TRUE(events[0].contains("hueVideoFrame"));
}

TEST_F(CaptureControl, WithoutAListenerDeliveriesStillClearThePendingFlag)
{
    // With the listener gone, events are sent to nobody.
    subscription.cancel();
    settle();
    auto stream = startCapture(0);
    stream->deliverFrame();
    // Settling runs the delivery, which clears the pending flag even though no one receives the
    // event.
    settle();
    EXPECT_FALSE(plugin->snapshot().isEventDeliveryScheduled);
    EXPECT_TRUE(received.isEmpty());
    stream->deliverFrame();
    // Because the flag was cleared, the next frame can schedule a new delivery.
    EXPECT_TRUE(plugin->snapshot().isEventDeliveryScheduled);
}

TEST_F(CaptureControl, TraceRowsOnlyInsideTheWindowAndOnlyWithOutput)
{
    auto stream = startCapture(2);
    take();
    call("startRhythmTrace", QVariantMap{{"durationMs", 100}});  // a one-second window
    // Five ticks without DSP output write no trace rows.
    tick(5);                                                     // no DSP output yet: no rows
    feedAudio(*stream, 2);
    tick(10);
    // A clock step backwards advances the engine by 0.
    clock->setMediaSeconds(clock->mediaSeconds() - 0.5);
    tick();
    // One hundred ticks run well past the deadline, so rows stop at the end of the window.
    tick(100);  // well past the deadline
    QFile file(log->tracePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // The first line of the trace is exactly the header, including its newline.
    EXPECT_EQ(lines[0] + '\n', QByteArray(MireluneDebugLog::kTraceHeader));
    QList<QList<QByteArray>> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            rows.append(lines[i].split(','));
    }
    // Rows from the first tick with output up to the deadline, one second
    // after the window opened at 1000 s; the step back gains half a second.
    ASSERT_FALSE(rows.isEmpty());
    for (const auto& row : rows)
        ASSERT_EQ(row.size(), 19);
    // The first row's step is 0.02 s, one tick period.
    EXPECT_EQ(rows[0][1], QByteArray("0.02"));
    int zeroSteps = 0;
    for (const auto& row : rows) {
        EXPECT_LE(row[0].toDouble(), 1001.0 + 1e-9);
        zeroSteps += row[1] == "0";
        const double y = row[11].toDouble();
        // Column 14 is column 11 scaled to 0–255 and rounded; for example 0.5 gives llround(127.5)
        // = 128.
        EXPECT_EQ(row[14].toLongLong(), std::llround(y * 255.0));
    }
    // Only the tick after the backward step has a zero step.
    EXPECT_EQ(zeroSteps, 1);
    // The last row lies within one step of the 1001 s deadline.
    EXPECT_GT(rows.last()[0].toDouble(), 1001.0 - 0.02 - 1e-9);
    // The step back adds half a second of ticks to the window, so there are more than 62 rows.
    EXPECT_GT(rows.size(), 10 + 2 + 50);
}

TEST_F(CaptureControl, ScreenAudioFeedsTheAnalyserAudioOnlyDoesNot)
{
    auto audioOnly = startCapture(2);
    feedAudio(*audioOnly, 20);
    // Twenty buffers of audio-only capture leave the graphics analyser untouched.
    EXPECT_EQ(plugin->snapshot().graphicsAudioLeft, 0.0f);
    EXPECT_EQ(plugin->snapshot().graphicsAudioCapturedAtNs, 0u);
    auto screen = startCapture(0);
    feedAudio(*screen, 20);
    const auto snap = plugin->snapshot();
    // Screen-capture audio stamps the analyser with the clock's monotonic time and gives it
    // non-zero levels.
    EXPECT_EQ(snap.graphicsAudioCapturedAtNs, clock->monotonicNs());
    EXPECT_GT(snap.graphicsAudioLeft + snap.graphicsAudioRight, 0.0f);
}

TEST(CaptureStorm, StartsAndStopsWithDataFlowingEndIdleAndClean)
{
    // Free-running source and the steady clock: frames, audio and ticks on
    // their own threads while the main thread starts and stops.
    quorvel::Messenger messenger;
    SyntheticCaptureSettings settings;
    settings.signal.kind = SyntheticSignal::Kind::sine;
    // A real-time sine source and a steady clock, with no debug log, on a private messenger.
    auto* plugin = MirelunePlugin::registerWith(messenger, std::make_unique<SyntheticCaptureBackend>(settings),
                                                std::make_shared<SteadyCaptureClock>(), {});
    const quorvel::MethodChannel channel(messenger, QString::fromLatin1(MirelunePlugin::kMethodChannel),
                                         quorvel::ChannelSide::application);
    const quorvel::EventChannel events(messenger, QString::fromLatin1(MirelunePlugin::kEventChannel));
    int capturingEvents = 0;
    int idleEvents = 0;
    // Sorts each event into capturing or idle by its isCapturing value.
    quorvel::EventSubscription subscription = events.listen({}, [&](const quorvel::ChannelEvent& e) {
        (e.value.toMap().value("isCapturing").toBool() ? capturingEvents : idleEvents) += 1;
    });
    // Processes events in 5 ms slices for up to 20 s, then returns whether done() finally holds.
    auto runUntil = [](auto done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    int replies = 0;
    for (int round = 0; round < 30; ++round) {
        // Target types cycle through 0, 1 and 2.
        channel.invokeMethod("startCapture", QVariantMap{{"targetType", round % 3}},
                             [&](const quorvel::MethodReply&) { ++replies; });
        // Rounds 0, 4, …, 28 (eight rounds) queue a stop right after the start, before either has
        // been handled.
        if (round % 4 == 0) {
            // Sometimes stop before the start has even been handled.
            channel.invokeMethod("stopCapture", {}, [&](const quorvel::MethodReply&) { ++replies; });
            continue;
        }
        const int seen = capturingEvents;
        // Waits until at least three more capturing events show that the new capture is really
        // running.
        ASSERT_TRUE(runUntil([&] { return capturingEvents > seen + 2; })) << "round " << round;
    }
    channel.invokeMethod("stopCapture", {}, [&](const quorvel::MethodReply&) { ++replies; });
    // 30 starts, 8 stops inside the loop and the final stop make 39 replies.
    ASSERT_TRUE(runUntil([&] { return replies == 30 + 8 + 1; }));
    const auto snap = plugin->snapshot();
    EXPECT_FALSE(snap.isCapturing);
    EXPECT_FALSE(snap.hasStream);
    EXPECT_GT(idleEvents, 0);
    delete plugin;
}
