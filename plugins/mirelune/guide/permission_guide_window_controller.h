#pragma once

// The small floating window that guides the user through granting capture:
// it asks the desktop (on Linux the portal's sharing dialog), checks once a
// second whether the grant is there, then shows the granted look, calls
// back and closes itself 0.8 s later. Texts in Chinese or English after the
// user's first preferred language. Main thread only; polling and the
// delayed close run on the plug-in's clock.

#include "capture/capture_backend.h"
#include "capture/capture_clock.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

class QQmlEngine;


namespace mirelune {

class PermissionGuideWindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool granted READ granted NOTIFY lookChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY lookChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY lookChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY lookChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY lookChanged)
    Q_PROPERTY(QString openSettingsText READ openSettingsText NOTIFY lookChanged)
    Q_PROPERTY(QString checkStatusText READ checkStatusText NOTIFY lookChanged)
    Q_PROPERTY(QString rowName READ rowName CONSTANT)
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 224;
    static constexpr double kPollSeconds = 1.0;
    static constexpr double kCloseDelaySeconds = 0.8;

    PermissionGuideWindowController(CaptureBackend& backend, std::shared_ptr<CaptureClock> clock,
                                     QObject* parent = nullptr);
    ~PermissionGuideWindowController() override;

    // Keeps `onGranted` (replacing the last) and shows the window, or brings
    // the shown one forward; asks the desktop each time.
    void show(std::function<void()> onGranted);
    // Stops polling and removes the window.
    void close();

    Q_INVOKABLE void openSettingsClicked();
    Q_INVOKABLE void checkPermissionClicked();
    // The window's own close button: no callback, polling stops.
    Q_INVOKABLE void windowClosedByUser();

    bool granted() const { return m_granted; }
    QString titleText() const;
    QString subtitleText() const;
    QString hintText() const;
    QString statusText() const;
    QString openSettingsText() const;
    QString checkStatusText() const;
    QString rowName() const;

    // The preferred language (else the locale) begins with "zh".
    static bool isZh();
    QQuickWindow* window() const { return m_window; }
    bool isPolling() const { return m_pollTimer != nullptr; }

signals:
    void lookChanged();

private:
    void createAndShowPanel();
    void openSettings();
    void startPermissionPolling();
    void checkPermissionOnce();
    void handleGrantedSuccess();
    // Runs `onMain` on this object's thread every `seconds`, the first time
    // after one period.
    std::unique_ptr<RepeatingTimer> every(double seconds, std::function<void()> onMain);

    CaptureBackend& m_backend;
    std::shared_ptr<CaptureClock> m_clock;
    std::function<void()> m_onPermissionGranted;
    bool m_granted = false;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<RepeatingTimer> m_pollTimer;
    std::unique_ptr<RepeatingTimer> m_closeTimer;
};

}  // namespace mirelune
