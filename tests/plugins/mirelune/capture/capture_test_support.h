/*
 * Provides the capture-control tests with a fixture that owns the plug-in and everything it is
 * registered with, plus helpers for expected event keys. Members are built in declaration order,
 * so the messenger and channels exist before the constructor body registers the plugin and
 * subscribes to events. Tests call methods with call() and startCapture(), push data through the
 * synthetic stream, and use settle() to run the queued replies and deliveries that fill
 * `received`. logLines() reads back the debug log the plugin writes in the temporary folder.
 */
#pragma once

// The capture plug-in registered on a private messenger with a step-driven
// synthetic backend, a manual clock and a debug log in a temporary folder;
// calls go through the method channel and events are collected from the
// event channel, as the App sees them.

#include "capture/synthetic_capture_backend.h"
#include "mirelune_plugin.h"

#include "event_channel.h"
#include "method_channel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace mirelune::test {

inline QStringList sortedKeys(const QVariantMap& map)
{
    // Sorting makes key comparisons independent of the map's iteration order.
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

inline const QStringList& alwaysPresentKeys()
{
    // Holds the 25 keys every capture event carries, built and sorted once.
    static const QStringList keys = [] {
        QStringList k{"isCapturing",      "fps",
                      "audioPeakLevel",   "bassLevel",
                      "midLevel",         "trebleLevel",
                      "bassOnset",        "isBeat",
                      "seg1Brightness",   "seg2Brightness",
                      "seg3Brightness",   "seg1X",
                      "seg1Y",            "seg2X",
                      "seg2Y",            "seg3X",
                      "seg3Y",            "transitionCode",
                      "seg1TransitionCode", "seg2TransitionCode",
                      "seg3TransitionCode", "nativeDspValid",
                      "nativeRhythmFrameSequence", "processedFrames",
                      "spatialSegments"};
        k.sort();
        return k;
    }();
    return keys;
}

inline QStringList withKeys(QStringList keys, const QStringList& more)
{
    // Returns a new sorted list; the caller's list is passed by value and left unchanged.
    keys += more;
    keys.sort();
    return keys;
}

inline const QStringList kScreenKeys{"screenColorField", "graphicsAudioLeft", "graphicsAudioRight",
                                     "graphicsAudioCapturedAtNs"};
inline const QStringList kFrameKeys{"hueVideoFrame", "hueVideoWidth", "hueVideoHeight", "hueVideoBytesPerRow",
                                    "hueVideoCapturedAtMs"};

class CaptureFixture : public ::testing::Test {
protected:
    explicit CaptureFixture(SyntheticCaptureSettings settings = stepSettings())
        : CaptureFixture(std::make_unique<SyntheticCaptureBackend>(settings), std::make_shared<ManualCaptureClock>())
    {
    }

    // Another backend (then `backend` is null) and clock.
    CaptureFixture(std::unique_ptr<CaptureBackend> made, std::shared_ptr<CaptureClock> captureClock)
    {
        // Stays null when the clock passed in is not a manual clock.
        clock = std::dynamic_pointer_cast<ManualCaptureClock>(captureClock);
        backend = dynamic_cast<SyntheticCaptureBackend*>(made.get());
        // The log writes into a "debug" subfolder of the temporary folder, which is removed with
        // the fixture.
        log = std::make_shared<MireluneDebugLog>(true, folder.path() + QStringLiteral("/debug"));
        plugin = MirelunePlugin::registerWith(messenger, std::move(made), captureClock, log);
        // Every event value is stored as a map, in arrival order.
        subscription = events.listen({}, [this](const quorvel::ChannelEvent& event) {
            received.append(event.value.toMap());
        });
        // Runs whatever registration queued, including the subscription, before the test starts.
        settle();
    }

    ~CaptureFixture() override
    {
        // Cancelling first keeps events sent while the plugin shuts down out of `received`.
        subscription.cancel();
        delete plugin;
    }

    static SyntheticCaptureSettings stepSettings()
    {
        SyntheticCaptureSettings s;
        s.stepDriven = true;
        return s;
    }

    // Queued work, and the work it queues, runs; no time passes.
    static void settle()
    {
        // Six rounds cover work queued by work queued by earlier posted events; anything nested
        // deeper stays pending.
        for (int round = 0; round < 6; ++round)
            QCoreApplication::sendPostedEvents();
    }

    quorvel::MethodReply call(const QString& method, const QVariant& arguments = {})
    {
        QList<quorvel::MethodReply> replies;
        channel.invokeMethod(method, arguments, [&](const quorvel::MethodReply& reply) { replies.append(reply); });
        settle();
        // Settling must produce exactly one reply; if none arrives, a default reply is returned
        // and its value is not true.
        EXPECT_EQ(replies.size(), 1) << method.toStdString();
        return replies.value(0);
    }

    // Starts and completes a capture; the newest stream.
    std::shared_ptr<SyntheticCaptureStream> startCapture(int targetType, const QVariantMap& extra = {})
    {
        QVariantMap args = extra;
        args.insert(QStringLiteral("targetType"), targetType);
        const auto reply = call(QStringLiteral("startCapture"), args);
        EXPECT_TRUE(reply.value.toBool());
        // Takes the stream the start created and completes it, so the capture is running when this
        // returns; returns null if no stream was made.
        auto stream = backend->latestStream();
        if (stream)
            stream->completeStart();
        settle();
        return stream;
    }

    // One buffer of a 48 kHz float stereo signal of `frames` frames.
    static CaptureAudioBuffer stereoBuffer(const std::vector<float>& interleaved)
    {
        CaptureAudioBuffer buffer;
        // The buffer's byte size is samples × 4; 960 floats give 3840 bytes.
        buffer.format = AudioStreamDescription::float32(48000, 2);
        buffer.buffers.push_back({interleaved.data(), static_cast<uint32_t>(interleaved.size() * sizeof(float))});
        return buffer;
    }

    // Runs the event loop until `done` or a generous deadline (servers and
    // capture threads run in real time).
    template <typename Done>
    static bool runUntil(Done&& done, std::chrono::seconds limit = std::chrono::seconds(15))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            // Fails once the deadline passes, checked before each 20 ms slice of event processing.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The screen cells of an event, as ARGB.
    static QList<qint64> cells(const QVariantMap& event)
    {
        QList<qint64> colours;
        // Gives an empty list when the event has no colour field.
        for (const QVariant& c : event.value(QStringLiteral("screenColorField")).toMap().value("colors").toList())
            colours.append(c.toLongLong());
        return colours;
    }

    QStringList logLines() const
    {
        QFile file(log->logPath());
        // An unreadable or missing log gives no lines.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // "[time] [Mirelune] message"
            const QString text = QString::fromUtf8(line);
            // 13 is the length of "] [Mirelune] ", so the text after the marker is kept.
            lines.append(text.mid(text.indexOf(QStringLiteral("] [Mirelune] ")) + 13));
        }
        return lines;
    }

    QTemporaryDir folder;
    quorvel::Messenger messenger;
    std::shared_ptr<ManualCaptureClock> clock;
    SyntheticCaptureBackend* backend = nullptr;
    std::shared_ptr<MireluneDebugLog> log;
    MirelunePlugin* plugin = nullptr;
    quorvel::MethodChannel channel{messenger, QString::fromLatin1(MirelunePlugin::kMethodChannel),
                                   quorvel::ChannelSide::application};
    quorvel::EventChannel events{messenger, QString::fromLatin1(MirelunePlugin::kEventChannel)};
    quorvel::EventSubscription subscription;
    QList<QVariantMap> received;
};

}  // namespace mirelune::test
