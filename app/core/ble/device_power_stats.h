/*
 * Holds a light's power and energy readings, and a light strip's length, as Qt objects whose
 * properties views can both read and write. Each write goes through a setter that emits only on a
 * real change, except the daily list, which emits on every set.
 */
#pragma once

#include <QList>
#include <QObject>

namespace quorvel {

// A light's power and energy readings; -1.0 means not read.
class DevicePowerStats : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentPowerW READ currentPowerW WRITE setCurrentPowerW NOTIFY currentPowerWChanged)
    Q_PROPERTY(double todayEnergyKwh READ todayEnergyKwh WRITE setTodayEnergyKwh NOTIFY todayEnergyKwhChanged)
    Q_PROPERTY(double totalEnergyKwh READ totalEnergyKwh WRITE setTotalEnergyKwh NOTIFY totalEnergyKwhChanged)
    Q_PROPERTY(QList<double> dailyEnergyKwh READ dailyEnergyKwh WRITE setDailyEnergyKwh NOTIFY dailyEnergyKwhChanged)

public:
    // The length of the daily energy list at construction and after reset.
    static constexpr int kDays = 30;

    explicit DevicePowerStats(QObject* parent = nullptr);

    double currentPowerW() const { return m_currentPowerW; }
    double todayEnergyKwh() const { return m_todayEnergyKwh; }
    double totalEnergyKwh() const { return m_totalEnergyKwh; }
    const QList<double>& dailyEnergyKwh() const { return m_dailyEnergyKwh; }

    void setCurrentPowerW(double value);
    void setTodayEnergyKwh(double value);
    void setTotalEnergyKwh(double value);
    void setDailyEnergyKwh(const QList<double>& values);

    // Everything back to not read.
    void reset();

Q_SIGNALS:
    void currentPowerWChanged();
    void todayEnergyKwhChanged();
    void totalEnergyKwhChanged();
    void dailyEnergyKwhChanged();

private:
    double m_currentPowerW = -1.0;
    double m_todayEnergyKwh = -1.0;
    double m_totalEnergyKwh = -1.0;
    // The constructor fills this with kDays entries of -1.0; this declaration does not.
    QList<double> m_dailyEnergyKwh;
};

// A light strip's length in pixels; -1 until read.
class DeviceLightStripLength : public QObject {
    Q_OBJECT
    Q_PROPERTY(int totalLength READ totalLength WRITE setTotalLength NOTIFY totalLengthChanged)

public:
    using QObject::QObject;

    int totalLength() const { return m_totalLength; }
    // Stores and notifies only when the length differs. No range is enforced, so any integer,
    // including -1, is accepted.
    void setTotalLength(int length)
    {
        if (m_totalLength == length)
            return;
        m_totalLength = length;
        Q_EMIT totalLengthChanged();
    }

Q_SIGNALS:
    void totalLengthChanged();

private:
    // Nothing here resets it; it keeps its value until setTotalLength is called.
    int m_totalLength = -1;
};

} // namespace quorvel
