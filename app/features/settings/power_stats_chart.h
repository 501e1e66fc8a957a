#pragma once

#include "features/settings/dynamic_y_axis_scale.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

#include <optional>

namespace quorvel {

class BleDevice;
class DevicePowerStatsController;

// Everything the power statistics page draws, worked out from the light's
// energy record and the controller in one pass: the headline figures, the
// axis, and one row per day slot (oldest on the left, today last).
class PowerStatsChart : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(quorvel::DevicePowerStatsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(double maxY READ maxY NOTIFY scaleChanged)
    // Each tick: {"label", "y"}, y from the chart's top.
    Q_PROPERTY(QVariantList ticks READ ticks NOTIFY scaleChanged)
    Q_PROPERTY(bool hasAverage READ hasAverage NOTIFY changed)
    Q_PROPERTY(double averageY READ averageY NOTIFY changed)
    Q_PROPERTY(QString averageLabel READ averageLabel NOTIFY changed)
    Q_PROPERTY(QString averageText READ averageText NOTIFY changed)
    Q_PROPERTY(QString todayText READ todayText NOTIFY changed)
    // -1 lower than the week before, 0 the same, 1 higher, 2 not known.
    Q_PROPERTY(int trend READ trend NOTIFY changed)
    Q_PROPERTY(QString trendText READ trendText NOTIFY changed)
    Q_PROPERTY(QString tooltipDate READ tooltipDate NOTIFY changed)
    Q_PROPERTY(QString tooltipValue READ tooltipValue NOTIFY changed)
    Q_PROPERTY(QString currentPowerText READ currentPowerText NOTIFY changed)
    Q_PROPERTY(QString totalEnergyText READ totalEnergyText NOTIFY changed)

public:
    static constexpr int kDays = 30;
    static constexpr double kBarArea = 184;   // chart height 210 less the 26 label band
    static constexpr double kBarAtMax = 115;  // a bar's height at the top of the axis
    static constexpr double kMinBar = 3;

    enum Fill { SelectedFill, TodayFill, EmptyFill, NormalFill };
    Q_ENUM(Fill)
    enum Role { DayRole = Qt::UserRole + 1, BarHeightRole, FillRole, LabelRole, EmphasisedRole };

    explicit PowerStatsChart(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    DevicePowerStatsController* controller() const { return m_controller; }
    void setController(DevicePowerStatsController* controller);

    // The height of a value above the chart's top, on the current axis.
    double yOf(double value) const { return kBarArea - value / m_scale.maxY * kBarAtMax; }

    double maxY() const { return m_scale.maxY; }
    QVariantList ticks() const { return m_ticks; }
    bool hasAverage() const;
    double averageY() const { return m_average ? yOf(*m_average) : kBarArea; }
    QString averageLabel() const;
    QString averageText() const { return m_averageText; }
    QString todayText() const { return m_todayText; }
    int trend() const;
    QString trendText() const { return m_trendText; }
    QString tooltipDate() const { return m_tooltipDate; }
    QString tooltipValue() const { return m_tooltipValue; }
    QString currentPowerText() const { return m_currentPowerText; }
    QString totalEnergyText() const { return m_totalEnergyText; }
    const DynamicYAxisScale& scale() const { return m_scale; }

    // Works everything out again from the record as it is now.
    void update();

Q_SIGNALS:
    void controllerChanged();
    void scaleChanged();
    void changed();

private:
    struct Bar {
        int day = 0;
        double height = kMinBar;
        Fill fill = EmptyFill;
        QString label;
        bool emphasised = false;

        friend bool operator==(const Bar&, const Bar&) = default;
    };

    void updateMetrics();
    void updateLabels(const QDateTime& now);

    QPointer<DevicePowerStatsController> m_controller;
    QPointer<BleDevice> m_device;
    QList<QMetaObject::Connection> m_watches;
    QList<Bar> m_bars;
    // Day labels change only with the date or the locale.
    QDate m_labelDay;
    QStringList m_labels;
    DynamicYAxisScale m_scale;
    QVariantList m_ticks;
    std::optional<double> m_average;
    std::optional<double> m_trend;
    QString m_averageText;
    QString m_todayText;
    QString m_trendText;
    QString m_tooltipDate;
    QString m_tooltipValue;
    QString m_currentPowerText;
    QString m_totalEnergyText;
};

} // namespace quorvel
