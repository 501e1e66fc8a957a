#pragma once

#include "core/mirelune/mirelune_models.h"

#include "event_channel.h"
#include "method_channel.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

// The App's one client of the capture plug-in: every channel method as a
// task with typed arguments and a result that never fails (a missing
// plug-in, an unknown method, an error or a wrong reply type give the
// method's fallback), and the plug-in's events as three signals.
class MireluneService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "com.quorvel.mirelune";
    static constexpr const char* kEventChannel = "com.quorvel.mirelune/stream";

    // The process's client, created on first use on the messenger the host
    // handed to the App (none: every call gives its fallback).
    static MireluneService& instance(Messenger* messenger = nullptr);

    // Tests build their own; the application uses instance().
    explicit MireluneService(Messenger* messenger, QObject* parent = nullptr);
    ~MireluneService() override;

    QCoro::Task<bool> startCapture(MireluneTargetType targetType, std::optional<qint64> targetId);
    QCoro::Task<> stopCapture();
    QCoro::Task<QList<DisplayWindowInfo>> getAvailableSources();
    QCoro::Task<> presentSystemPicker();
    QCoro::Task<bool> supportsSystemSharingPicker();
    QCoro::Task<DesktopPermissionStatus> checkPermission();
    QCoro::Task<bool> requestPermission();
    QCoro::Task<> openSystemPermissionSettings();
    QCoro::Task<bool> showPermissionGuideWindow();
    QCoro::Task<> relaunchApp();
    // Levels 1..4 travel as 0..3.
    QCoro::Task<> setAudioSensitivity(int level);
    QCoro::Task<> setRhythmMasterBrightness(double value);
    QCoro::Task<> setRhythmSegmentCount(int count);
    QCoro::Task<> setSpatialFixtures(const QVariantList& fixtures);
    QCoro::Task<> setRhythmPalette(const QList<double>& xyPairs, const QList<int>& rgbBytes);
    QCoro::Task<bool> configureGraphicsAudioBaseScale(double baseScale);
    // The plug-in's "checkAudioDriverStatus" answer: "installed", and without
    // a sound source "reason" and "error". Empty when it gave none.
    QCoro::Task<QVariantMap> checkAudioDriverStatus();
    QCoro::Task<> beginSustainedExecution();
    QCoro::Task<> endSustainedExecution();

signals:
    void statsReceived(const quorvel::CaptureFrameStats& stats);
    // Only ever true.
    void needsRelaunch(bool value);
    void permissionGranted(bool value);

private:
    // The reply, or nothing for an error, a missing handler or no messenger.
    QCoro::Task<std::optional<QVariant>> invoke(const QString& method, const QVariant& arguments = {});
    void onEvent(const ChannelEvent& event);

    QPointer<Messenger> m_messenger;
    std::unique_ptr<MethodChannel> m_channel;
    EventSubscription m_subscription;
    std::optional<HueVideoFramePacket> m_lastVideoPacket;
    std::optional<qint64> m_lastProcessedFrames;
};

}  // namespace quorvel
