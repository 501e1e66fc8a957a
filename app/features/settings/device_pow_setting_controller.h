#pragma once

#include "core/ble_protocol/payload_values.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>

namespace quorvel {

class BleDevice;
class DeviceSettingsController;

// The power-on page's choice for the sheet's light; nothing is sent until saved.
class DevicePowSettingController : public QObject {
    Q_OBJECT
    // PowerOnOption as its index: defaultOption, lastUsed, powerRecovery, custom.
    Q_PROPERTY(int selectedOption READ selectedOption NOTIFY selectionChanged)
    Q_PROPERTY(bool hasChanged READ hasChanged NOTIFY selectionChanged)
public:
    explicit DevicePowSettingController(QObject* parent = nullptr);

    void onInit();

    const PowerOnSettings& selectedSettings() const { return m_selectedSettings; }
    int selectedOption() const { return int(m_selectedSettings.option); }
    bool hasChanged() const;

    // Only the option is kept: brightness 255 and 6500 K, no colour point.
    Q_INVOKABLE void updateOption(int option);
    // Sends a changed choice, then leaves the page; stays on a failure.
    QCoro::Task<> saveSettings();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void selectionChanged();

private:
    BleDevice* device() const;

    std::shared_ptr<DeviceSettingsController> m_settings;
    PowerOnSettings m_selectedSettings;
};

} // namespace quorvel
