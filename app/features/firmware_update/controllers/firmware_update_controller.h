#pragma once

#include "core/ble/device_firmware_check.h"
#include "core/ble/firmware_update_model.h"
#include "core/ble_protocol/device_info.h"
#include "features/firmware_update/services/firmware_cache_manager.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class BleDevice;
class DeviceManager;
class FirmwareListSource;

// Decides for every paired light whether a newer firmware image applies to
// it and records the answer in the light's updateModel. Keeps the lists per
// model for the run, fills them from the firmware cache and the update
// service, and writes them back after a full check.
class FirmwareUpdateController : public QObject, public DeviceFirmwareCheck {
    Q_OBJECT
    Q_PROPERTY(FirmwareCheckStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
public:
    enum class FirmwareCheckStatus { idle, checking, success, error };
    Q_ENUM(FirmwareCheckStatus)

    static constexpr std::chrono::minutes kNetworkInterval{60};
    static constexpr std::chrono::milliseconds kStartupCheckDelay{500};

    FirmwareUpdateController(FirmwareListSource& source, DeviceManager& devices, QObject* parent = nullptr);
    ~FirmwareUpdateController() override;

    // Registers the controller in the ServiceRegistry under
    // DeviceFirmwareCheck, built (and initialised) on first lookup and again
    // after a removal; removal closes it.
    static void registerLazily();
    // The registered controller, built if need be; null when none is registered.
    static std::shared_ptr<FirmwareUpdateController> find();

    // Starts loading the cache and watching the device list.
    void onInit();
    // Stops watching the device list.
    void onClose();

    QCoro::Task<> checkDeviceForUpdates(QString deviceId) override;
    QCoro::Task<> checkAllUpdates();

    FirmwareCheckStatus status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    bool isChecking() const { return m_isChecking; }
    const QHash<QString, QList<FirmwareModel>>& firmwareCache() const { return m_firmwareCache; }
    FirmwareCacheManager& cacheManager() { return m_cacheManager; }

    // The highest image that applies to the version record: same model and
    // type, a strictly newer version, the record's version inside the
    // entry's inclusive range; among equal versions the one listed last.
    static std::optional<FirmwareUpdateModel> _checkForFirmwareUpdate(const DeviceInfo& info,
                                                                      const QList<FirmwareModel>& list);
    QCoro::Task<> _checkModelForUpdates(QString model, bool forceRefresh = false, int retryCount = 1);
    void _assignAllUpdates();

Q_SIGNALS:
    void statusChanged();
    void errorMessageChanged();
    void isCheckingChanged();

private:
    QCoro::Task<> initializeCache();
    QCoro::Task<> handleDeviceListChanged();
    QCoro::Task<> persist(BleDevice* device);
    void setStatus(FirmwareCheckStatus status);
    void setErrorMessage(const QString& message);
    void setChecking(bool checking);

    FirmwareListSource& m_source;
    DeviceManager& m_devices;
    FirmwareCacheManager m_cacheManager;
    FirmwareCheckStatus m_status = FirmwareCheckStatus::idle;
    QString m_errorMessage;
    bool m_isChecking = false;
    QHash<QString, QList<FirmwareModel>> m_firmwareCache;
    QSet<QString> m_knownModels;
    QHash<QString, std::chrono::milliseconds> m_lastNetworkFetch; // monotonic
    int m_lastDeviceListVersion = -1;
    QMetaObject::Connection m_listWatch;
    bool m_watchingModelNumbers = false;
};

} // namespace quorvel
