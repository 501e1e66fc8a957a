/*
 * A thirty-row list model of daily energy bars plus the power page's headline texts, all
 * recomputed from the device's power record. setController wires the controller's selected day and
 * the record's daily and today figures to update, and the live power and total energy to
 * updateMetrics. update rebuilds the average, trend, axis, bars and tooltip, then calls
 * updateMetrics. Row 0 is the oldest day and row 29 today, and only the span of rows that differ
 * is reported through dataChanged.
 */
#include "features/settings/power_stats_chart.h"

#include "core/ble/ble_device.h"
#include "core/ble/device_power_stats.h"
#include "core/utils/clock.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/power_stats_calculator.h"
#include "features/settings/power_stats_format.h"
#include "l10n/translator.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

bool known(double value)
{
    return std::isfinite(value) && value >= 0;
}

QDateTime daysAgo(const QDateTime& now, int days)
{
    // Subtracts whole 24-hour spans, not calendar days.
    return now.addSecs(-qint64(days) * 24 * 3600);
}

} // namespace

// m_bars starts with kDays default bars, so the first update can compare every slot against a
// previous value.
PowerStatsChart::PowerStatsChart(QObject* parent) : QAbstractListModel(parent), m_bars(kDays)
{
    connect(&Translator::instance(), &Translator::localeChanged, this, [this] {
        // Clearing the label date and the tick list forces update to rebuild both, even when the
        // date and the scale are unchanged.
        m_labelDay = QDate();
        m_ticks.clear(); // tick texts follow the locale
        update();
    });
    update();
}

int PowerStatsChart::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_bars.size());
}

QVariant PowerStatsChart::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_bars.size())
        return {};
    const Bar& bar = m_bars[index.row()];
    switch (role) {
    case DayRole:
        return bar.day;
    case BarHeightRole:
        return bar.height;
    case FillRole:
        return int(bar.fill);
    case LabelRole:
        return bar.label;
    case EmphasisedRole:
        return bar.emphasised;
    default:
        return {};
    }
}

QHash<int, QByteArray> PowerStatsChart::roleNames() const
{
    return {{DayRole, "day"}, {BarHeightRole, "barHeight"}, {FillRole, "fill"}, {LabelRole, "label"},
            {EmphasisedRole, "emphasised"}};
}

void PowerStatsChart::setController(DevicePowerStatsController* controller)
{
    if (m_controller == controller)
        return;
    // Connections to the previous controller and record are dropped first, so only the current
    // sources trigger update.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    m_controller = controller;
    // The device is read from the controller only here, when the controller is set.
    m_device = controller ? controller->device() : nullptr;
    if (m_controller)
        m_watches.append(connect(m_controller, &DevicePowerStatsController::selectedDayChanged, this, &PowerStatsChart::update));
    if (m_device) {
        DevicePowerStats* stats = m_device->powerStats();
        m_watches.append(connect(stats, &DevicePowerStats::dailyEnergyKwhChanged, this, &PowerStatsChart::update));
        m_watches.append(connect(stats, &DevicePowerStats::todayEnergyKwhChanged, this, &PowerStatsChart::update));
        // Live power and total energy changes refresh only the metric texts, not the bars.
        m_watches.append(connect(stats, &DevicePowerStats::currentPowerWChanged, this, &PowerStatsChart::updateMetrics));
        m_watches.append(connect(stats, &DevicePowerStats::totalEnergyKwhChanged, this, &PowerStatsChart::updateMetrics));
    }
    Q_EMIT controllerChanged();
    update();
}

bool PowerStatsChart::hasAverage() const
{
    // The average line shows only when the average is positive and within the axis.
    return m_average && *m_average > 0 && *m_average <= m_scale.maxY;
}

QString PowerStatsChart::averageLabel() const
{
    return m_average ? PowerStatsFormat::formatTick(*m_average, m_scale.step) : QString();
}

int PowerStatsChart::trend() const
{
    if (!m_trend)
        return 2;
    // Any nonzero change counts as higher or lower; 0 only for an exact match.
    return *m_trend < 0 ? -1 : *m_trend > 0 ? 1 : 0;
}

void PowerStatsChart::update()
{
    const DevicePowerStats* stats = m_device ? m_device->powerStats() : nullptr;
    const QList<double> daily = stats ? stats->dailyEnergyKwh() : QList<double>();
    // The average and the trend start at day 1, so today's partial figure is left out.
    m_average = PowerStatsCalculator::completeWindowAverage(daily, 1);
    m_trend = PowerStatsCalculator::weekOverWeekChangePct(daily);
    const DynamicYAxisScale scale = DynamicYAxisScale::compute(PowerStatsCalculator::maxDailyEnergy(daily));
    // Tick texts and positions are rebuilt only for a new scale or after the locale handler
    // emptied them, and only then is scaleChanged emitted.
    if (scale != m_scale || m_ticks.isEmpty()) {
        m_scale = scale;
        m_ticks.clear();
        for (double tick : std::as_const(m_scale.ticks)) {
            m_ticks.append(QVariantMap{{QStringLiteral("label"), PowerStatsFormat::formatTick(tick, m_scale.step)},
                                       {QStringLiteral("y"), yOf(tick)}});
        }
        Q_EMIT scaleChanged();
    }

    m_averageText = m_average ? PowerStatsFormat::formatEnergyValue(*m_average) : QStringLiteral("--");
    // Today's text prefers the live today figure, then day 0 of the list, and otherwise -1, which
    // formats as "--".
    const double today = stats && known(stats->todayEnergyKwh()) ? stats->todayEnergyKwh()
                         : !daily.isEmpty() && known(daily[0]) ? daily[0]
                                                               : -1.0;
    m_todayText = PowerStatsFormat::formatEnergyValue(today);
    if (m_trend) {
        const TrParams percent{{QStringLiteral("percent"), PowerStatsFormat::formatDecimal(std::abs(*m_trend), 0)}};
        m_trendText = *m_trend < 0   ? quorvel::trParams(QStringLiteral("weekOverWeekDecrease"), percent)
                      : *m_trend > 0 ? quorvel::trParams(QStringLiteral("weekOverWeekIncrease"), percent)
                                     : quorvel::tr(QStringLiteral("comparedToLastWeekSame"));
    } else {
        m_trendText.clear();
    }

    // Without a controller, day 0 (today) counts as selected.
    const int selected = m_controller ? m_controller->selectedDay() : 0;
    const QDateTime now = Clock::instance().now();
    updateLabels(now);
    int firstChanged = kDays;
    int lastChanged = -1;
    for (int slot = 0; slot < kDays; ++slot) {
        Bar bar;
        // Slot 0 holds day 29 and slot 29 holds day 0, so the bars run from oldest on the left to
        // today on the right.
        bar.day = kDays - 1 - slot;
        double value = bar.day < daily.size() ? daily[bar.day] : -1.0;
        if (!std::isfinite(value))
            value = -1.0;
        // Worked example: value 1.5 on a maxY of 4 gives ratio 0.375 and a height of about 43.1.
        // An unknown or zero value gets ratio 0 and the 3-point minimum.
        double ratio = value > 0 && std::isfinite(m_scale.maxY) && m_scale.maxY > 0 ? value / m_scale.maxY : 0.0;
        if (std::isnan(ratio))
            ratio = 0.0;
        bar.height = std::max(std::clamp(ratio, 0.0, 1.0) * kBarAtMax, kMinBar);
        const bool isSelected = selected == bar.day;
        const bool isToday = bar.day == 0;
        // Selection outranks today, and today outranks empty, so a selected day with no energy
        // still gets the selected fill.
        bar.fill = isSelected ? SelectedFill : isToday ? TodayFill : value <= 0 ? EmptyFill : NormalFill;
        bar.label = m_labels[bar.day];
        bar.emphasised = isSelected || isToday;
        // Unchanged slots are skipped; the emitted range runs from the first to the last changed
        // slot, including unchanged rows in between.
        if (bar == m_bars[slot])
            continue;
        m_bars[slot] = std::move(bar);
        firstChanged = std::min(firstChanged, slot);
        lastChanged = slot;
    }

    // A selected day outside 0-29 is clamped for the tooltip; no bar matches it as selected.
    const int tooltipDay = std::clamp(selected, 0, kDays - 1);
    const double tooltipValue = tooltipDay < daily.size() && known(daily[tooltipDay]) ? daily[tooltipDay] : -1.0;
    m_tooltipDate = PowerStatsFormat::formatFullDate(daysAgo(now, tooltipDay));
    m_tooltipValue = quorvel::trParams(QStringLiteral("deviceEnergyValue"),
                              {{QStringLiteral("value"), PowerStatsFormat::formatEnergyValue(tooltipValue)},
                               {QStringLiteral("unit"), quorvel::tr(QStringLiteral("kwh"))}});

    if (lastChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    // updateMetrics emits changed, so the text properties notify once per update.
    updateMetrics();
}

void PowerStatsChart::updateLabels(const QDateTime& now)
{
    // Labels are rebuilt once per date, or after the locale handler reset m_labelDay.
    if (m_labelDay == now.date() && m_labels.size() == kDays)
        return;
    m_labelDay = now.date();
    m_labels.clear();
    m_labels.append(quorvel::tr(QStringLiteral("today")));
    for (int day = 1; day < kDays; ++day)
        m_labels.append(PowerStatsFormat::formatMonthDay(daysAgo(now, day)));
}

void PowerStatsChart::updateMetrics()
{
    const DevicePowerStats* stats = m_device ? m_device->powerStats() : nullptr;
    const double power = stats ? stats->currentPowerW() : -1.0;
    // A negative or non-finite power shows "--".
    m_currentPowerText = power < 0 || !std::isfinite(power) ? QStringLiteral("--") : PowerStatsFormat::formatDecimal(power, 2);
    m_totalEnergyText = PowerStatsFormat::formatEnergyValue(stats ? stats->totalEnergyKwh() : -1.0);
    Q_EMIT changed();
}

} // namespace quorvel

#include "moc_power_stats_chart.cpp"
