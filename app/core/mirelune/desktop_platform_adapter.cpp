/*
 * Implements the desktop adapter for Linux over MireluneService. Each capture, permission and
 * activity call awaits the matching service task, and the service's permissionGranted signal is
 * passed on as the adapter's own. Choosing a source first asks the service whether the system's
 * picker is available. If it is, the picker is presented and a source titled by systemPickerTitle
 * comes back. Otherwise the plug-in's sources are relabelled and offered in the in-app sheet. The
 * choice made is recorded for usesSystemPicker.
 */
#include "core/mirelune/desktop_platform_adapter.h"

#include "core/mirelune/desktop_source_labels.h"
#include "core/mirelune/desktop_source_picker_sheet.h"
#include "core/mirelune/mirelune_service.h"
#include "core/platform/settings_jump.h"
#include "log/app_log.h"

#include <QQuickItem>

#include <exception>

namespace quorvel {

DesktopPlatformAdapter& DesktopPlatformAdapter::instance()
{
    // Allocated once and never deleted, so the adapter is never destroyed at exit.
    static auto* adapter = new LinuxDesktopPlatformAdapter(MireluneService::instance());
    return *adapter;
}

LinuxDesktopPlatformAdapter::LinuxDesktopPlatformAdapter(MireluneService& service, QObject* parent)
    : DesktopPlatformAdapter(parent), m_service(service)
{
    // A signal-to-signal connection: listeners hear about the guide's grant through the adapter
    // and never need to know about the service.
    connect(&m_service, &MireluneService::permissionGranted, this, &DesktopPlatformAdapter::permissionGranted);
}

QCoro::Task<std::optional<DisplayWindowInfo>> LinuxDesktopPlatformAdapter::selectScreenOrWindow(QQuickItem* context)
{
    // Held as a QPointer because the page item may be gone by the time the service calls below
    // finish.
    const QPointer<QQuickItem> page(context);
    auto asking = m_service.supportsSystemSharingPicker();
    if (co_await asking) {
        // Set after the availability answer but before presenting, so usesSystemPicker already
        // reads true while the system's picker is up.
        m_usesSystemPicker = true;
        auto presenting = m_service.presentSystemPicker();
        co_await presenting;
        // Only title and appName are set; id, frame and targetType keep their defaults (0, an
        // empty rect, display).
        DisplayWindowInfo chosenBySystem;
        chosenBySystem.title = DesktopSourceLabels::systemPickerTitle();
        chosenBySystem.appName = QString::fromLatin1(kSystemPickerAppName);
        co_return chosenBySystem;
    }
    // Cleared on the in-app route so that an earlier system-picker choice does not carry over to
    // this one.
    m_usesSystemPicker = false;
    auto listing = m_service.getAvailableSources();
    QList<DisplayWindowInfo> sources = co_await listing;
    // The page went away while the sources were being listed, so no sheet is shown.
    if (!page)
        co_return std::nullopt;
    // The sources are relabelled for display first; the sheet then hands back one of these
    // relabelled entries.
    auto showing = showDesktopSourcePickerSheet(page.data(), DesktopSourceLabels::shown(std::move(sources)));
    co_return co_await showing;
}

QCoro::Task<DesktopPermissionStatus> LinuxDesktopPlatformAdapter::checkScreenPermission()
{
    auto checking = m_service.checkPermission();
    co_return co_await checking;
}

QCoro::Task<> LinuxDesktopPlatformAdapter::openScreenPermissionSettings()
{
    auto opening = m_service.openSystemPermissionSettings();
    co_await opening;
}

QCoro::Task<> LinuxDesktopPlatformAdapter::showPermissionGuideWindow()
{
    auto showing = m_service.showPermissionGuideWindow();
    co_await showing;
}

QCoro::Task<> LinuxDesktopPlatformAdapter::beginContinuousCaptureActivity()
{
    auto beginning = m_service.beginSustainedExecution();
    co_await beginning;
}

QCoro::Task<> LinuxDesktopPlatformAdapter::endContinuousCaptureActivity()
{
    auto ending = m_service.endSustainedExecution();
    co_await ending;
}

QCoro::Task<bool> LinuxDesktopPlatformAdapter::isOsVersionSupportedForScreenCapture()
{
    // Every Linux version is reported as supported.
    co_return true;
}

QCoro::Task<> LinuxDesktopPlatformAdapter::openBluetoothSettings()
{
    // Callers start this without waiting: a failure ends here, in the log.
    try {
        // A false return and a thrown std::exception both end only in the log; the task itself
        // always completes normally.
        if (!SettingsJump::jumpToSystemSettings())
            AppLog::print(QStringLiteral("[DesktopPlatformAdapter] Bluetooth settings were not opened"));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[DesktopPlatformAdapter] Opening Bluetooth settings failed: ") +
                      QString::fromUtf8(error.what()));
    }
    co_return;
}

}  // namespace quorvel

#include "moc_desktop_platform_adapter.cpp"
