#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

// Finds the controllers a light's settings routes registered, for their pages.
class DeviceSettingsControllers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* sheet READ sheet CONSTANT)
    Q_PROPERTY(QObject* powSetting READ powSetting CONSTANT)
    Q_PROPERTY(QObject* powerStats READ powerStats CONSTANT)
public:
    explicit DeviceSettingsControllers(QObject* parent = nullptr);
    QObject* sheet() const { return m_sheet; }
    QObject* powSetting() const { return m_powSetting; }
    QObject* powerStats() const { return m_powerStats; }

private:
    QPointer<QObject> m_sheet;
    QPointer<QObject> m_powSetting;
    QPointer<QObject> m_powerStats;
};

// Module "Quorvel.DeviceSettings".
void registerDeviceSettingsQmlTypes();

} // namespace quorvel
