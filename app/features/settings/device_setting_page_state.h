#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace quorvel {

class BleDevice;
class DeviceSettingsController;
class RouteBindingScope;

// What the settings sheet shows of its light, and the sheet's actions: the
// sub-pages it pushes, the new name, the new strip length.
class DeviceSettingPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setController NOTIFY deviceChanged)
    Q_PROPERTY(quorvel::BleDevice* device READ device NOTIFY deviceChanged)
    // Model number, hardware, boot and software versions, firmware type.
    Q_PROPERTY(QStringList infoValues READ infoValues NOTIFY infoChanged)
    Q_PROPERTY(bool hasVersionRecord READ hasVersionRecord NOTIFY infoChanged)
    Q_PROPERTY(bool isMatter READ isMatter NOTIFY infoChanged)
    // The family a switch goes to: zigbee from matter, matter from the others.
    Q_PROPERTY(bool switchesToMatter READ switchesToMatter NOTIFY infoChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY updateChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateChanged)
    Q_PROPERTY(QString updateRemarks READ updateRemarks NOTIFY updateChanged)
    Q_PROPERTY(bool switchTypeKnown READ switchTypeKnown NOTIFY switchTypeChanged)
    Q_PROPERTY(int stripLength READ stripLength NOTIFY stripLengthChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY codesChanged)
    Q_PROPERTY(QString qrText READ qrText NOTIFY codesChanged)
    Q_PROPERTY(QString serialCode READ serialCode NOTIFY codesChanged)

public:
    static constexpr int kLengthChoices = 255;

    explicit DeviceSettingPageState(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setController(QObject* controller);
    BleDevice* device() const { return m_device; }

    QStringList infoValues() const;
    bool hasVersionRecord() const;
    bool isMatter() const;
    bool switchesToMatter() const { return !isMatter(); }
    bool hasUpdate() const;
    QString updateVersion() const;
    QString updateRemarks() const;
    bool switchTypeKnown() const;
    int stripLength() const;
    QString pairingCode() const;
    QString qrText() const;
    QString serialCode() const;

    // Strip units of 12.5 cm: "100.0 cm" for 8.
    Q_INVOKABLE static QString lengthText(int units);
    // Any text, empty too, kept as typed.
    Q_INVOKABLE void rename(const QString& name);
    Q_INVOKABLE void setStripLength(int units);

    Q_INVOKABLE bool openTimeAdjust();
    Q_INVOKABLE bool openPowSetting();
    Q_INVOKABLE bool openSwitchType();
    Q_INVOKABLE bool openPowerStats();

Q_SIGNALS:
    void deviceChanged();
    void infoChanged();
    void updateChanged();
    void switchTypeChanged();
    void stripLengthChanged();
    void codesChanged();

private:
    bool push(const char* page, std::function<void(RouteBindingScope&)> binding = nullptr);

    QPointer<DeviceSettingsController> m_controller;
    QPointer<BleDevice> m_device;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace quorvel
