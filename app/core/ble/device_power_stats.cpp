/*
 * Keeps a light's power readings and notifies views on change. Every value starts at -1.0, meaning
 * not read, and reset returns it there.
 */
#include "core/ble/device_power_stats.h"

namespace quorvel {

DevicePowerStats::DevicePowerStats(QObject* parent)
    : QObject(parent), m_dailyEnergyKwh(kDays, -1.0)
{
}

void DevicePowerStats::setCurrentPowerW(double value)
{
    // The comparison is exact, so setting the same reading twice emits only once.
    if (m_currentPowerW == value)
        return;
    m_currentPowerW = value;
    Q_EMIT currentPowerWChanged();
}

void DevicePowerStats::setTodayEnergyKwh(double value)
{
    if (m_todayEnergyKwh == value)
        return;
    m_todayEnergyKwh = value;
    Q_EMIT todayEnergyKwhChanged();
}

void DevicePowerStats::setTotalEnergyKwh(double value)
{
    if (m_totalEnergyKwh == value)
        return;
    m_totalEnergyKwh = value;
    Q_EMIT totalEnergyKwhChanged();
}

void DevicePowerStats::setDailyEnergyKwh(const QList<double>& values)
{
    // A list notifies on every change, as views redraw the whole chart.
    m_dailyEnergyKwh = values;
    Q_EMIT dailyEnergyKwhChanged();
}

void DevicePowerStats::reset()
{
    // Each scalar emits only if it held a reading; the daily list always emits.
    setCurrentPowerW(-1.0);
    setTodayEnergyKwh(-1.0);
    setTotalEnergyKwh(-1.0);
    // This restores exactly kDays entries; setDailyEnergyKwh itself stores a list of any length as
    // given.
    setDailyEnergyKwh(QList<double>(kDays, -1.0));
}

} // namespace quorvel

#include "moc_device_power_stats.cpp"
