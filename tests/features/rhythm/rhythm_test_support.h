/*
 * Builds one in-process Rhythm page session for tests: simulated lights are registered with the
 * device manager, a step-driven synthetic capture backend is wrapped by the plug-in on a
 * messenger, and the page's controller talks to that plug-in through the service and a scripted
 * desktop adapter. Time moves only when a test calls `musicStep`, which feeds audio, advances the
 * capture clock and then the page's manual clock, settling events between steps. Rhythm frames
 * that lights receive are decoded and filed per device id, so tests can count writes and inspect
 * colours. `open` must come before `start`, `deliverSplitFrame` or `musicStep`, and those three
 * need the synthetic source that `replaceCaptureBackend` discards.
 */
#pragma once

// The Rhythm page's session on one process: the capture plug-in registered
// on a messenger with its step-driven synthetic source, the App's capture
// client and desktop adapter, simulated lights in the device registry, the
// page's controller, and driven clocks on both sides.

#include "capture/capture_clock.h"
#include "capture/synthetic_capture_backend.h"
#include "mirelune_plugin.h"

#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/mirelune/desktop_platform_adapter.h"
#include "core/mirelune/mirelune_service.h"
#include "core/registries/music_sync_storage_service.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/rhythm/desktop_rhythm_sync_controller.h"

#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace quorvel::test {

// One rhythm frame as a light took it in.
using RhythmFrame = std::vector<SimulatedLight::RhythmSegment>;

// Reads the payload as 6-byte records: the first two bytes fill the segment's first two fields and
// the next four bytes go into `color`. A record is read only while `at + 6` is below the size, so
// a 13-byte payload yields two segments.
inline RhythmFrame decodeRhythmFrame(const QByteArray& payload)
{
    RhythmFrame frame;
    for (qsizetype at = 0; at + 6 < payload.size(); at += 6) {
        SimulatedLight::RhythmSegment s{quint8(payload[at]), quint8(payload[at + 1]), {}};
        for (int k = 0; k < 4; ++k)
            s.color[std::size_t(k)] = quint8(payload[at + 2 + k]);
        frame.push_back(s);
    }
    return frame;
}

// Joins colour bytes 0 and 1 as a big-endian 16-bit value and scales it to 0..1, so bytes 0x80,
// 0x00 give 32768 / 65535, about 0.5.
inline double wireX(const SimulatedLight::RhythmSegment& s) { return ((s.color[0] << 8) | s.color[1]) / 65535.0; }
// The same for colour bytes 2 and 3.
inline double wireY(const SimulatedLight::RhythmSegment& s) { return ((s.color[2] << 8) | s.color[3]) / 65535.0; }

// Gives one profile per entry, in order, with 1-based profile indices, so {1, 3, 5} gives profiles
// 1, 2 and 3 with 1, 3 and 5 segments.
inline std::vector<SimulatedLightProfile> rhythmProfiles(const std::vector<int>& segmentCounts)
{
    std::vector<SimulatedLightProfile> list;
    for (std::size_t i = 0; i < segmentCounts.size(); ++i) {
        SimulatedLightProfile p = SimulatedLightProfile::forIndex(int(i) + 1);
        p.rhythmSegmentCount = segmentCounts[i];
        list.push_back(p);
    }
    return list;
}

// The desktop adapter the page gets: the real one, with the permission
// answer and the system-picker flag set by the test, and the activity
// counted.
class ScriptedPlatform final : public DesktopPlatformAdapter {
public:
    // Re-emits the real adapter's `permissionGranted` as this object's own signal, so code
    // connected to the scripted adapter still hears grants.
    explicit ScriptedPlatform(MireluneService& service) : real(service)
    {
        connect(&real, &DesktopPlatformAdapter::permissionGranted, this, &DesktopPlatformAdapter::permissionGranted);
    }

    QCoro::Task<std::optional<DisplayWindowInfo>> selectScreenOrWindow(QQuickItem* context) override
    {
        return real.selectScreenOrWindow(context);
    }
    QCoro::Task<DesktopPermissionStatus> checkScreenPermission() override
    {
        // With `askPlugin` set, the real adapter answers by going through the service to the
        // plug-in.
        if (askPlugin) {
            auto checking = real.checkScreenPermission();
            co_return co_await checking;
        }
        const DesktopPermissionStatus answer = permission;
        co_return answer;
    }
    QCoro::Task<> openScreenPermissionSettings() override { return real.openScreenPermissionSettings(); }
    QCoro::Task<> showPermissionGuideWindow() override { return real.showPermissionGuideWindow(); }
    // `begun` and `ended` count calls before forwarding, so tests can check that every capture
    // activity that was begun was also ended.
    QCoro::Task<> beginContinuousCaptureActivity() override
    {
        ++begun;
        return real.beginContinuousCaptureActivity();
    }
    QCoro::Task<> endContinuousCaptureActivity() override
    {
        ++ended;
        return real.endContinuousCaptureActivity();
    }
    QCoro::Task<bool> isOsVersionSupportedForScreenCapture() override { return real.isOsVersionSupportedForScreenCapture(); }
    // Finishes at once without reaching the real adapter.
    QCoro::Task<> openBluetoothSettings() override { co_return; }
    bool usesSystemPicker() const override { return systemPicker; }

    LinuxDesktopPlatformAdapter real;
    DesktopPermissionStatus permission = DesktopPermissionStatus::granted;
    // The answer comes from the plug-in's backend instead of `permission`.
    bool askPlugin = false;
    bool systemPicker = false;
    int begun = 0;
    int ended = 0;
};

// Owns every part of the session. The member order matters: `dirs` precedes `database`, whose path
// uses it, and `counts` precedes `lights`, which the constructor builds from it.
class RhythmSession {
public:
    // `pluginClock` drives the plug-in's timers; none: the manual captureClock.
    explicit RhythmSession(std::vector<int> segmentCounts = {1, 3, 5},
                           mirelune::SyntheticCaptureSettings settings = defaultSettings(),
                           std::shared_ptr<mirelune::CaptureClock> pluginClock = nullptr)
        : counts(std::move(segmentCounts)), lights(rhythmProfiles(counts))
    {
        // The test BLE adapter is installed before the device manager is reset and initialised, so
        // the manager uses the simulated lights.
        BleAdapterFactory::instance().setAdapterForTesting(&lights.adapter);
        DeviceManager::resetForTesting();
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            BleDevice* device = lights.take(i);
            // Each light's segment count is set on its capabilities before it is added and marked
            // ready.
            device->capabilities()->updateRhythmSegmentCount(counts[i]);
            run(DeviceManager::instance().addDevice(device));
            setReady(device, true);
            devices.push_back(device);
            SimulatedLight* light = lights.lights[i];
            QObject::connect(light, &SimulatedLight::frameReceived, light,
                             [this, id = device->id()](CommandType type, const QByteArray& payload) {
                                 // Only phone-microphone rhythm commands are recorded, keyed by
                                 // device id, and other commands to the light are ignored.
                                 if (type == CommandType::phoneMicrophoneRhythm)
                                     frames[id].push_back(decodeRhythmFrame(payload));
                             });
        }
        auto backend = std::make_unique<mirelune::SyntheticCaptureBackend>(settings);
        // A raw pointer to the backend is kept before ownership moves into the plug-in, so tests
        // can drive it.
        source = backend.get();
        plugin = mirelune::MirelunePlugin::registerWith(
            messenger, std::move(backend), pluginClock ? pluginClock : std::shared_ptr<mirelune::CaptureClock>(captureClock), {});
        service = std::make_unique<MireluneService>(&messenger);
        platform = std::make_unique<ScriptedPlatform>(*service);
        settle();
    }

    // Tears down in dependency order. The page closes first, then the controller goes. The
    // platform goes before the service because its real adapter was built on that service, and the
    // service goes before the plug-in and messenger it uses. The device manager and the global
    // adapter and registry are reset last.
    ~RhythmSession()
    {
        if (controller)
            controller->onClose();
        settle();
        controller.reset();
        settle();
        platform.reset();
        service.reset();
        delete plugin;
        settle();
        DeviceManager::resetForTesting();
        settle();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        ServiceRegistry::instance().reset();
    }

    // The plug-in anew on another backend (the synthetic source is gone).
    void replaceCaptureBackend(std::unique_ptr<mirelune::CaptureBackend> backend)
    {
        // Deleting the plug-in also destroys the synthetic backend it owns, so `source` is
        // cleared. After this, `start`, `deliverSplitFrame` and `musicStep` cannot be used, and
        // the new plug-in always runs on `captureClock`.
        delete plugin;
        settle();
        source = nullptr;
        plugin = mirelune::MirelunePlugin::registerWith(messenger, std::move(backend), captureClock, {});
        settle();
    }

    static mirelune::SyntheticCaptureSettings defaultSettings()
    {
        mirelune::SyntheticCaptureSettings s;
        s.stepDriven = true;
        return s;
    }

    // Runs up to 12 rounds of posted events, deferred deletions included, so chains of queued
    // signals and `deleteLater` calls finish.
    static void settle() { deliverPostedEvents({.rounds = 12, .deferredDeletes = true}); }

    template <typename T>
    static void run(QCoro::Task<T> task)
    {
        // A failing ASSERT here returns from `run` only, not from the calling test, although gtest
        // still records the failure.
        auto outcome = runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    void setReady(BleDevice* device, bool ready)
    {
        // The ready flag maps to the ready or connecting phase, stamped with the session's manual
        // clock.
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{device->id(),
                                          ready ? DeviceConnectionPhase::ready : DeviceConnectionPhase::connecting,
                                          std::nullopt, clock.now(), std::nullopt});
    }

    QStringList ids() const
    {
        QStringList list;
        for (BleDevice* d : devices)
            list << d->id();
        return list;
    }

    // The page opened, its first loads done.
    DesktopRhythmSyncController& open(const QStringList& chosen, HueSpatialNativeFfi* renderer = nullptr)
    {
        // The chosen device ids are saved before the controller is built and `onInit` runs.
        MusicSyncStorageService::instance().saveDesktopDeviceIds(chosen);
        DesktopRhythmSyncServices services;
        services.mirelune = service.get();
        services.platform = platform.get();
        services.spatial = renderer;
        // The layout is read when the controller loads it, not when `open` is called, so tests may
        // change `layout` or `layoutFails` beforehand.
        services.loadLayout = [this] {
            if (layoutFails)
                throw std::runtime_error("unreadable layout");
            return layout;
        };
        controller = std::make_unique<DesktopRhythmSyncController>(services);
        controller->onInit();
        settle();
        return *controller;
    }

    // Starts a session and lets the source report it started.
    bool start()
    {
        controller->toggleMasterSync(true);
        settle();
        // Completes the start only for a stream that asked to start and was not stopped, for
        // example one the page did not cancel at once.
        if (auto stream = source->latestStream(); stream && stream->startRequested() && !stream->stopped()) {
            stream->completeStart();
            settle();
        }
        settle();
        return controller->isSyncing();
    }

    // A frame of the source: red on the left half, blue on the right, or the
    // other way round.
    void deliverSplitFrame(bool redLeft = true)
    {
        const int w = 640, h = 360;
        std::vector<uint8_t> bytes(std::size_t(4 * w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Four bytes per pixel at a row stride of 2560 bytes. Red is written to byte 2 and
                // blue to byte 0, byte 1 stays 0 and byte 3 is 255. With `redLeft`, x = 100 gives
                // 0, 0, 255, 255.
                uint8_t* p = bytes.data() + 4 * (y * w + x);
                const bool red = (x < w / 2) == redLeft;
                p[0] = red ? 0 : 255;
                p[2] = red ? 255 : 0;
                p[3] = 255;
            }
        // The pixel buffer lives only for this call and is delivered before the settle.
        source->latestStream()->deliverFrame(mirelune::CaptureVideoFrame{bytes.data(), w, h, 4 * w});
        settle();
    }

    // One 20 ms step: audio, the plug-in's interpolation tick, the page's clock.
    void musicStep(int audioFrames = 960)
    {
        auto stream = source->latestStream();
        // 960 audio frames per 20 ms step comes to 48,000 frames a second.
        stream->deliverAudio(audioFrames);
        // This moves the plug-in's timers only when it runs on `captureClock`.
        captureClock->advance(0.02);
        settle();
        clock.advance(std::chrono::milliseconds(20));
        settle();
    }

    int rhythmWrites(int light) const
    {
        // Uses `find`, so counting a light that never got a frame inserts nothing, while
        // `framesOf` inserts an empty list.
        auto it = frames.find(devices[std::size_t(light)]->id());
        return it == frames.end() ? 0 : int(it->second.size());
    }
    const std::vector<RhythmFrame>& framesOf(int light) { return frames[devices[std::size_t(light)]->id()]; }

    TempAppDirs dirs;
    ManualClock clock;
    std::vector<int> counts;
    SimulatedLightSet lights;
    AppDatabase database{AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}}};
    std::vector<BleDevice*> devices;
    Messenger messenger;
    mirelune::SyntheticCaptureBackend* source = nullptr;
    std::shared_ptr<mirelune::ManualCaptureClock> captureClock = std::make_shared<mirelune::ManualCaptureClock>();
    mirelune::MirelunePlugin* plugin = nullptr;
    std::unique_ptr<MireluneService> service;
    std::unique_ptr<ScriptedPlatform> platform;
    // An empty layout under the default session id until a test sets one.
    DesktopRhythmLayout layout{QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), {}, {}};
    bool layoutFails = false;
    std::unique_ptr<DesktopRhythmSyncController> controller;
    std::map<QString, std::vector<RhythmFrame>> frames;
};

} // namespace quorvel::test
