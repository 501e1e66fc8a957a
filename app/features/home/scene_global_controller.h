#pragma once

#include "features/home/home_page_mode.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace quorvel {

class BleDevice;
class DeviceConnectionReader;
class DeviceManager;
class HomeController;
class SceneManager;

// The home tab's header over all lights: statistics, the mean brightness
// and the gradient of what the controllable lights that are on show, the
// text colour readable on it, and the power switch and slider acting on
// every connected light. Bursts of light changes make one refresh per turn
// of the event loop.
class SceneGlobalController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double brightness READ brightness NOTIFY brightnessChanged)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY statisticsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY statisticsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statisticsChanged)
    Q_PROPERTY(bool isAnyLightOn READ isAnyLightOn NOTIFY statisticsChanged)
    Q_PROPERTY(bool hasConnectedDevices READ hasConnectedDevices NOTIFY statisticsChanged)
    Q_PROPERTY(QVariantList gradientColors READ gradientColorsValue NOTIFY gradientColorsChanged)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor NOTIFY foregroundColorChanged)
    Q_PROPERTY(int mode READ modeValue NOTIFY modeChanged)

public:
    explicit SceneGlobalController(QObject* parent = nullptr);
    SceneGlobalController(DeviceConnectionReader& reader, SceneManager& scenes, QObject* parent = nullptr);
    ~SceneGlobalController() override;

    void onInit();
    void onClose();
    // The first frame of the page: the first full refresh.
    Q_INVOKABLE void onFirstFrame();

    double brightness() const { return m_brightness; }
    int connectedCount() const { return m_connectedCount; }
    int totalCount() const { return m_totalCount; }
    const QString& statusText() const { return m_statusText; }
    bool isAnyLightOn() const { return m_isAnyLightOn; }
    bool hasConnectedDevices() const { return m_hasConnectedDevices; }
    const QList<QColor>& gradientColors() const { return m_gradientColors; }
    const QColor& foregroundColor() const { return m_foregroundColor; }
    HomePageMode mode() const;
    int modeValue() const { return int(mode()); }
    // Refreshes run so far (tests and benchmarks).
    int refreshCount() const { return m_refreshCount; }
    bool hasDeviceWorkers(const QString& deviceId) const { return m_deviceWorkers.contains(deviceId); }

    Q_INVOKABLE void setBrightness(double value);
    Q_INVOKABLE void setDevicesOnOff(bool on);
    // Leaves edit mode.
    Q_INVOKABLE void setEditMode();
    // The slider: a drag shows the percentage, its release the title again
    // 300 ms later.
    Q_INVOKABLE void sliderChanged(double value);
    Q_INVOKABLE void sliderReleased();
    Q_INVOKABLE QString percentText(double brightness) const;

    static QList<QColor> getOptimizedColorPoints(const QList<QList<QColor>>& lists);
    // "empty", or each colour's r,g,b,a (0..255) joined by "|".
    static QString gradientSignature(const QList<QColor>& colors);
    // Relative luminance (sRGB) of the first colour above 0.5 → black.
    static QColor foregroundFor(const QList<QColor>& gradient);

    // The refresh itself, run at once (benchmarks).
    void refreshNow();

Q_SIGNALS:
    void brightnessChanged();
    void statisticsChanged();
    void gradientColorsChanged();
    void foregroundColorChanged();
    void modeChanged();

private:
    void _initializeDeviceManagement();
    void _addDeviceListener(BleDevice* device);
    void _removeDeviceListener(const QString& deviceId);
    void _onDevicePropertyChanged(BleDevice* device, bool power);
    void _scheduleUiRefresh(bool force);
    void _runScheduledRefresh();
    void _updateDeviceStatistics();
    void _updateBrightness();
    void _updateGradientColors();
    void _updateForegroundColor();
    QList<BleDevice*> controllableOnLights() const;
    HomeController* _homeControllerInstance() const;
    QVariantList gradientColorsValue() const;

    // The registry is looked up at each use: tests replace it.
    static DeviceManager& devices();
    DeviceConnectionReader& m_reader;
    SceneManager& m_scenes;
    mutable std::shared_ptr<HomeController> m_homeController;
    mutable QMetaObject::Connection m_modeConnection;

    double m_brightness = 0.01;
    int m_connectedCount = 0;
    int m_totalCount = 0;
    QString m_statusText;
    bool m_isAnyLightOn = false;
    bool m_hasConnectedDevices = false;
    QList<QColor> m_gradientColors;
    QColor m_foregroundColor = Qt::white;
    QString m_lastGradientSignature;

    QHash<QString, QList<QMetaObject::Connection>> m_deviceWorkers;
    QMetaObject::Connection m_devicesWorker;
    QMetaObject::Connection m_scenesWorker;
    bool m_refreshScheduled = false;
    bool m_pendingStatsRefresh = false;
    bool m_closed = false;
    bool m_firstFrameSeen = false;
    int m_refreshCount = 0;
    int m_releaseGeneration = 0;
};

} // namespace quorvel
