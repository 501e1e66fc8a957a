#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel {

class AreaManager;
class BleDevice;
struct AreaModel;

// The state behind one room's page: which room, the status card and preset
// chips (the page's own, never sent or stored), the rhythm mode (stored at
// once) and the room's lights. The room is resolved once, when the page
// has set what it was given; its title then follows a rename of the room.
class AreaDetailController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString areaId READ areaId WRITE setAreaId NOTIFY inputChanged)
    Q_PROPERTY(QString areaName READ areaName WRITE setAreaName NOTIFY inputChanged)
    Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY inputChanged)
    Q_PROPERTY(QString effectiveAreaId READ effectiveAreaId NOTIFY resolved)
    Q_PROPERTY(QString effectiveAreaName READ effectiveAreaName NOTIFY resolved)
    Q_PROPERTY(bool areaOn READ areaOn WRITE setAreaOn NOTIFY areaOnChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(QString rhythmMode READ rhythmMode NOTIFY rhythmModeChanged)
    Q_PROPERTY(QStringList presetSceneNames READ presetSceneNames CONSTANT)
    Q_PROPERTY(int selectedPreset READ selectedPreset WRITE setSelectedPreset NOTIFY selectedPresetChanged)
    Q_PROPERTY(QVariantList devices READ deviceObjects NOTIFY devicesChanged)
    Q_PROPERTY(bool showLimitBanner READ showLimitBanner NOTIFY devicesChanged)
    Q_PROPERTY(bool showDeviceWarning READ showDeviceWarning NOTIFY deviceWarningChanged)

public:
    static constexpr const char* kRoute = "/area-detail";
    static constexpr const char* kDefaultAreaId = "area_living_room";

    explicit AreaDetailController(QObject* parent = nullptr);

    QString areaId() const { return m_areaId; }
    void setAreaId(const QString& id);
    QString areaName() const { return m_areaName; }
    void setAreaName(const QString& name);
    QVariantMap routeArguments() const { return m_routeArguments; }
    void setRouteArguments(const QVariantMap& arguments);

    // Resolves the room from the inputs set so far (QML calls it once
    // the page is built).
    void resolve();
    void classBegin() override {}
    void componentComplete() override { resolve(); }

    QString effectiveAreaId() const { return m_effectiveAreaId; }
    QString effectiveAreaName() const { return m_effectiveAreaName; }
    bool areaOn() const { return m_areaOn; }
    void setAreaOn(bool on);
    double brightness() const { return m_brightness; }
    void setBrightness(double brightness);
    QString rhythmMode() const { return m_rhythmMode; }
    QStringList presetSceneNames() const;
    int selectedPreset() const { return m_selectedPreset; }
    void setSelectedPreset(int index);

    QList<BleDevice*> devices() const;
    QVariantList deviceObjects() const;
    // Phone rhythm with more lights than a phone's link carries well.
    bool showLimitBanner() const;
    // Device rhythm while a light is known to lack its own microphone (its
    // probe found none); follows the lights' capabilities as they change.
    bool showDeviceWarning() const;

    // Shows the mode and stores it, also when it is already shown.
    Q_INVOKABLE void selectRhythmMode(const QString& mode);
    Q_INVOKABLE void openEntertainmentSpace();
    // One light's settings (its firmware may be updated there).
    Q_INVOKABLE void openDeviceSetting(QObject* device);
    // The warning's button: the first light that lacks the microphone.
    Q_INVOKABLE void openFirstOutdatedDevice();
    // After the room sheet: the lights again, as the registry now holds them.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void inputChanged();
    void resolved();
    void areaOnChanged();
    void brightnessChanged();
    void rhythmModeChanged();
    void selectedPresetChanged();
    void devicesChanged();
    void deviceWarningChanged();

private:
    const AreaModel* storedArea() const;
    void followStoredName();

    QString m_areaId;
    QString m_areaName;
    QVariantMap m_routeArguments;
    bool m_resolved = false;
    QString m_effectiveAreaId;
    QString m_effectiveAreaName;
    // The room's name in the registry when last seen: a rename in the
    // room's sheet changes the title.
    QString m_storedName;
    bool m_areaOn = true;
    double m_brightness = 0.85;
    QString m_rhythmMode = QStringLiteral("off");
    int m_selectedPreset = 0;
    QList<QPointer<BleDevice>> m_devices;
    // The shown lights' microphone answers, which move the warning.
    QList<QMetaObject::Connection> m_microphoneWatches;
};

} // namespace quorvel
