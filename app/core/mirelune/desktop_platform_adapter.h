#pragma once

#include "core/mirelune/mirelune_models.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QQuickItem;

namespace quorvel {

class MireluneService;

// How the rhythm page reaches the desktop without knowing which one it runs
// on: choosing what to capture, the screen-capture permission, holding the
// session's activity token, and the Bluetooth settings.
class DesktopPlatformAdapter : public QObject {
    Q_OBJECT
public:
    // The process's adapter, created on first use over MireluneService's
    // instance.
    static DesktopPlatformAdapter& instance();

    using QObject::QObject;

    // The source to capture, or nothing when the user dismissed the list or
    // `context` went away meanwhile. `context` is an item of the page the
    // list opens over.
    virtual QCoro::Task<std::optional<DisplayWindowInfo>> selectScreenOrWindow(QQuickItem* context) = 0;
    virtual QCoro::Task<DesktopPermissionStatus> checkScreenPermission() = 0;
    virtual QCoro::Task<> openScreenPermissionSettings() = 0;
    virtual QCoro::Task<> showPermissionGuideWindow() = 0;
    virtual QCoro::Task<> beginContinuousCaptureActivity() = 0;
    virtual QCoro::Task<> endContinuousCaptureActivity() = 0;
    virtual QCoro::Task<bool> isOsVersionSupportedForScreenCapture() = 0;
    virtual QCoro::Task<> openBluetoothSettings() = 0;
    // True when the last choice went through the system's picker, which
    // starts capture by itself.
    virtual bool usesSystemPicker() const { return false; }

signals:
    // Only ever true: the permission guide saw screen capture granted.
    void permissionGranted(bool value);
};

// The Linux desktop's adapter. The capture plug-in stands for the system's
// picker (the desktop portal's own dialog, where there is one); otherwise the
// user picks from the App's list of the plug-in's sources.
class LinuxDesktopPlatformAdapter final : public DesktopPlatformAdapter {
    Q_OBJECT
public:
    // The source returned when the system's own picker made the choice is
    // titled by DesktopSourceLabels::systemPickerTitle.
    static constexpr const char* kSystemPickerAppName = "xdg-desktop-portal";

    explicit LinuxDesktopPlatformAdapter(MireluneService& service, QObject* parent = nullptr);

    bool usesSystemPicker() const override { return m_usesSystemPicker; }

    QCoro::Task<std::optional<DisplayWindowInfo>> selectScreenOrWindow(QQuickItem* context) override;
    QCoro::Task<DesktopPermissionStatus> checkScreenPermission() override;
    QCoro::Task<> openScreenPermissionSettings() override;
    QCoro::Task<> showPermissionGuideWindow() override;
    QCoro::Task<> beginContinuousCaptureActivity() override;
    QCoro::Task<> endContinuousCaptureActivity() override;
    QCoro::Task<bool> isOsVersionSupportedForScreenCapture() override;
    QCoro::Task<> openBluetoothSettings() override;

private:
    MireluneService& m_service;
    bool m_usesSystemPicker = false;
};

}  // namespace quorvel
