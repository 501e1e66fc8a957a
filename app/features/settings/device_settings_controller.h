#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/firmware_update_model.h"
#include "features/firmware_update/models/ota_model_info.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

// A firmware-family switch offered for one light.
struct ForceFirmwareSwitchOption {
    QString title;
    FirmwareUpdateModel updateModel;

    friend bool operator==(const ForceFirmwareSwitchOption&, const ForceFirmwareSwitchOption&) = default;
};

// The settings sheet's controller for one light: the firmware-family
// switches it can be offered, the direct switch and the clean-up after any
// switch, and the sheet's return home when the light leaves the registry.
class DeviceSettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device CONSTANT)
    // Each entry: {"title", "index"}.
    Q_PROPERTY(QVariantList forceSwitchOptions READ forceSwitchOptionList NOTIFY forceSwitchOptionsChanged)
public:
    // The OTA record of a model: cached only, or refreshed from the service.
    using OtaLookup = std::function<QCoro::Task<std::optional<OtaModelInfo>>(QString model, bool forceRefresh)>;

    static constexpr std::chrono::milliseconds kSwitchSettle{2000};
    static constexpr std::chrono::milliseconds kReturnDelay{100};

    explicit DeviceSettingsController(BleDevice* device, QObject* parent = nullptr);
    ~DeviceSettingsController() override;

    // The registered controller of the open sheet, if any.
    static std::shared_ptr<DeviceSettingsController> find();

    BleDevice* device() const { return m_device; }
    const QList<ForceFirmwareSwitchOption>& forceSwitchOptions() const { return m_forceSwitchOptions; }
    QVariantList forceSwitchOptionList() const;
    // The option's update as a page argument.
    Q_INVOKABLE QVariant forceSwitchUpdate(int index) const;

    // Sends the change-firmware command, then waits for the light to go.
    // Empty when the command went out (a drop afterwards is the switch
    // itself); the error when it could not be sent at all.
    QCoro::Task<std::optional<QString>> startCommandFirmwareSwitch();
    // False when the command already failed (the failure was signalled
    // during the call); true while it is on its way or was sent.
    Q_INVOKABLE bool startFirmwareSwitch();
    // Forgets the light and returns home; returns at once.
    Q_INVOKABLE void cleanupDeviceAfterFirmwareSwitch();
    // Factory reset: the light is forgotten only once the reset was sent.
    QCoro::Task<std::optional<QString>> resetAndForget();
    Q_INVOKABLE void reset();

    void onClose();

    QCoro::Task<> _loadAllFirmwareUpdates(QString modelNumber, DeviceInfo info);
    static QCoro::Task<QList<ForceFirmwareSwitchOption>> _buildForceSwitchOptions(OtaModelInfo info, DeviceInfo device,
                                                                                    OtaLookup lookup);
    static std::optional<FirmwareUpdateModel> _findTargetFirmware(const DeviceInfo& info,
                                                                  const QList<FirmwareModel>& list,
                                                                  const QString& targetModel);

    // Pops to "/home" or "/", whichever is nearer the top.
    static void popToHome();
    static void setOtaLookupForTesting(OtaLookup lookup);

Q_SIGNALS:
    void forceSwitchOptionsChanged();
    // The direct switch could not be sent; the light stays.
    void firmwareSwitchFailed(const QString& error);
    void resetFailed(const QString& error);

private:
    void initDevice(BleDevice* device);
    void _listenDeviceInfoChanges();
    void _listenForDeviceDeletion();
    void setOptions(QList<ForceFirmwareSwitchOption> options);

    QPointer<BleDevice> m_device;
    QString m_deviceId;
    QList<ForceFirmwareSwitchOption> m_forceSwitchOptions;
    QMetaObject::Connection m_infoWatch;
    QMetaObject::Connection m_deletionWatch;
    bool m_closed = false;
};

} // namespace quorvel
