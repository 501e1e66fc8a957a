#pragma once

#include "core/mirelune/mirelune_models.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

namespace quorvel {

class MireluneService;

// The state of the desktop sync debug page ("/desktop-sync-debug"): the
// permission, the capture sources, and the figures and colours of the latest
// capture event. It lives as long as its page; a reply that comes after the
// page closed is dropped. The capturing flag follows the events only, never
// a button press.
class DesktopSyncDebugPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool permissionGranted READ permissionGranted NOTIFY permissionChanged)
    Q_PROPERTY(QStringList sourceLabels READ sourceLabels NOTIFY sourcesChanged)
    Q_PROPERTY(int selectedSourceIndex READ selectedSourceIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY statsChanged)
    Q_PROPERTY(QString fpsText READ fpsText NOTIFY statsChanged)
    Q_PROPERTY(QString processedFramesText READ processedFramesText NOTIFY statsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statsChanged)
    Q_PROPERTY(double audioPeakLevel READ audioPeakLevel NOTIFY statsChanged)
    Q_PROPERTY(QVariantList zoneColors READ zoneColors NOTIFY statsChanged)
    Q_PROPERTY(QVariantList gradientColors READ gradientColors NOTIFY statsChanged)
    Q_PROPERTY(QString gradientLabel READ gradientLabel NOTIFY statsChanged)
    Q_PROPERTY(QColor sampleColor READ sampleColor NOTIFY statsChanged)
    Q_PROPERTY(QString sampleRgbText READ sampleRgbText NOTIFY statsChanged)
    Q_PROPERTY(QString cieText READ cieText NOTIFY statsChanged)
    Q_PROPERTY(QColor blendedColor READ blendedColor NOTIFY statsChanged)
    Q_PROPERTY(QString distanceText READ distanceText CONSTANT)
    Q_PROPERTY(QString attenuationText READ attenuationText CONSTANT)

public:
    static constexpr int kSnackbarMs = 4000;

    // On the process's capture client.
    explicit DesktopSyncDebugPageState(QObject* parent = nullptr);
    DesktopSyncDebugPageState(MireluneService& service, QObject* parent = nullptr);
    ~DesktopSyncDebugPageState() override;

    bool permissionGranted() const { return m_permission == DesktopPermissionStatus::granted; }
    DesktopPermissionStatus permission() const { return m_permission; }
    const QList<DisplayWindowInfo>& sources() const { return m_sources; }
    QStringList sourceLabels() const;
    int selectedSourceIndex() const { return m_selected; }
    bool capturing() const { return m_capturing; }
    const CaptureFrameStats& latestStats() const { return m_stats; }
    QString fpsText() const;
    QString processedFramesText() const;
    QString statusText() const;
    double audioPeakLevel() const { return m_stats.audioPeakLevel; }
    QVariantList zoneColors() const;
    QVariantList gradientColors() const;
    QString gradientLabel() const;
    QColor sampleColor() const;
    QString sampleRgbText() const;
    QString cieText() const;
    QColor blendedColor() const;
    QString distanceText() const;
    QString attenuationText() const;

    // "title (appName) [WxH]", the size truncated to whole numbers.
    static QString sourceLabel(const DisplayWindowInfo& source);
    // The audio bar's five colours for a level L.
    static QList<QColor> audioGradientColors(double level);
    // The zone colours of an event: its five legacy zones, each missing one
    // the page's default.
    static QList<QColor> zoneColorsOf(const CaptureFrameStats& stats);

    // The page's actions; each runs on until its replies are in.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestPermission();
    Q_INVOKABLE void openSystemPermissionSettings();
    Q_INVOKABLE void presentSystemPicker();
    Q_INVOKABLE void toggleCapture();
    Q_INVOKABLE void selectSource(int index);
    Q_INVOKABLE void relaunchApp();

Q_SIGNALS:
    void permissionChanged();
    void sourcesChanged();
    void selectionChanged();
    void statsChanged();
    // At most once while the page lives.
    void relaunchDialogRequested();

private:
    QCoro::Task<> initPermissionAndSources();
    QCoro::Task<> handleRequestPermission();
    QCoro::Task<> handleToggleCapture();
    void onStats(const CaptureFrameStats& stats);
    void onNeedsRelaunch(bool value);

    MireluneService& m_service;
    DesktopPermissionStatus m_permission = DesktopPermissionStatus::unknown;
    QList<DisplayWindowInfo> m_sources;
    int m_selected = -1;
    CaptureFrameStats m_stats = CaptureFrameStats::empty();
    bool m_capturing = false;
    bool m_relaunchDialogShown = false;
};

}  // namespace quorvel
