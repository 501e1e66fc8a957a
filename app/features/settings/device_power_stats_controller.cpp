/*
 * Keeps the energy statistics of the settings sheet's light current while the statistics page is
 * open. onInit runs one full read and starts a timer that reads the present power every
 * kPollInterval; onClose, which the destructor also runs, stops that timer. m_isLoading keeps full
 * reads from overlapping and m_pollRunning allows one poll read at a time. The summary getters
 * compute from the light's daily energy list through PowerStatsCalculator.
 */
#include "features/settings/device_power_stats_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_energy.h"
#include "core/ble/device_power_stats.h"
#include "core/utils/clock.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/power_stats_calculator.h"

namespace quorvel {

DevicePowerStatsController::DevicePowerStatsController(QObject* parent)
    : QObject(parent), m_settings(DeviceSettingsController::find())
{
}

DevicePowerStatsController::~DevicePowerStatsController()
{
    // Running onClose here stops the timer even when the page never closed itself.
    onClose();
}

BleDevice* DevicePowerStatsController::device() const
{
    return m_settings ? m_settings->device() : nullptr;
}

void DevicePowerStatsController::onInit()
{
    refreshData();
    m_pollTimer = Clock::instance().createTimer(this);
    connect(m_pollTimer, &Timer::timeout, this, &DevicePowerStatsController::poll);
    m_pollTimer->start(kPollInterval);
}

void DevicePowerStatsController::onClose()
{
    if (m_pollTimer) {
        // Stopped first, so no timeout reaches poll before the deferred deletion takes place.
        m_pollTimer->stop();
        m_pollTimer->deleteLater();
    }
}

void DevicePowerStatsController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QCoro::Task<> DevicePowerStatsController::refreshData()
{
    // A refresh asked for while one is running returns at once without a second read.
    if (m_isLoading)
        co_return;
    QPointer<BleDevice> light = device();
    if (!light)
        co_return;
    QPointer<DevicePowerStatsController> self(this);
    setLoading(true);
    QCoro::Task<> reading = BleDeviceAbilities::fetchPowerStats(*light); // never fails
    co_await reading;
    // isLoading is reset only if this controller outlived the read.
    if (self)
        setLoading(false);
}

void DevicePowerStatsController::poll()
{
    QPointer<BleDevice> light = device();
    // A tick is skipped while a full read runs, while the previous poll is unfinished, or without
    // a light.
    if (m_isLoading || m_pollRunning || !light)
        return;
    m_pollRunning = true;
    // The coroutine lambda takes its pointers by value and clears m_pollRunning only if the
    // controller still exists after the read.
    [](QPointer<DevicePowerStatsController> self, QPointer<BleDevice> light) -> QCoro::Task<> {
        QCoro::Task<> reading = BleDeviceAbilities::fetchCurrentPower(*light); // never fails
        co_await reading;
        if (self)
            self->m_pollRunning = false;
    }(this, light);
}

void DevicePowerStatsController::selectDay(int index)
{
    if (m_selectedDay == index)
        return;
    m_selectedDay = index;
    Q_EMIT selectedDayChanged();
}

QCoro::Task<> DevicePowerStatsController::clearData()
{
    QPointer<BleDevice> light = device();
    if (!light)
        co_return;
    QPointer<DevicePowerStatsController> self(this);
    QCoro::Task<> clearing = BleDeviceAbilities::clearEnergyStats(*light);
    co_await clearing;
    // A failed clear has already thrown before this point, so the day and data are only touched
    // after a successful clear.
    if (!self)
        co_return;
    // The selection goes back to the first day before the fresh read.
    selectDay(0);
    QCoro::Task<> refreshing = refreshData();
    co_await refreshing;
}

void DevicePowerStatsController::clear()
{
    [](QPointer<DevicePowerStatsController> self) -> QCoro::Task<> {
        try {
            // Errors from clearData end here; nothing is rethrown to the page.
            QCoro::Task<> clearing = self->clearData();
            co_await clearing;
        } catch (...) {
            // The light link has logged it; the page shows nothing.
        }
    }(this);
}

double DevicePowerStatsController::maxDailyEnergy() const
{
    BleDevice* light = device();
    // Without a light this is 0, while the two figures below give no value.
    return light ? PowerStatsCalculator::maxDailyEnergy(light->powerStats()->dailyEnergyKwh()) : 0.0;
}

std::optional<double> DevicePowerStatsController::sevenDayAverage() const
{
    BleDevice* light = device();
    return light ? PowerStatsCalculator::completeWindowAverage(light->powerStats()->dailyEnergyKwh(), 1) : std::nullopt;
}

std::optional<double> DevicePowerStatsController::weekOverWeekChangePct() const
{
    BleDevice* light = device();
    return light ? PowerStatsCalculator::weekOverWeekChangePct(light->powerStats()->dailyEnergyKwh()) : std::nullopt;
}

} // namespace quorvel

#include "moc_device_power_stats_controller.cpp"
