#pragma once

#include "core/ble/ble_device.h"
#include "features/settings/dynamic_y_axis_scale.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace quorvel {


class DeviceSettingsController;
class Timer;

// Reads the sheet's light's energy figures while the statistics page is
// open: a full read at the start and on request, the present power every
// 5 s, and clearing the light's records.
class DevicePowerStatsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY selectedDayChanged)
public:
    static constexpr std::chrono::seconds kPollInterval{5};

    explicit DevicePowerStatsController(QObject* parent = nullptr);
    ~DevicePowerStatsController() override;

    void onInit();
    void onClose();

    BleDevice* device() const;
    bool isLoading() const { return m_isLoading; }
    int selectedDay() const { return m_selectedDay; }

    QCoro::Task<> refreshData();
    Q_INVOKABLE void refresh() { refreshData(); }
    Q_INVOKABLE void selectDay(int index);
    // Fails with the clear command's error before anything else changes.
    QCoro::Task<> clearData();
    Q_INVOKABLE void clear();

    double maxDailyEnergy() const;
    std::optional<double> sevenDayAverage() const;
    std::optional<double> weekOverWeekChangePct() const;

Q_SIGNALS:
    void isLoadingChanged();
    void selectedDayChanged();

private:
    void poll();
    void setLoading(bool loading);

    std::shared_ptr<DeviceSettingsController> m_settings;
    bool m_isLoading = false;
    int m_selectedDay = 0;
    bool m_pollRunning = false;
    QPointer<Timer> m_pollTimer;
};

} // namespace quorvel
