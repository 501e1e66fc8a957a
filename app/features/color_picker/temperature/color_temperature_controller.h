#pragma once

#include "core/color/coordinate_mapper.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

namespace quorvel {

class BleDevice;
class ColorPickerCoordinatorController;

// The white-temperature panel of the picker page: the page's light, the
// disc's frame and the marker's normalised height. The disc is warm at the
// top: height 0 is the light's minimum kelvin, 1 its maximum, linear in
// mired, so that the marker always shows the colour it sets.
class ColorTemperatureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double normalizedValue READ normalizedValue NOTIFY normalizedValueChanged)
    Q_PROPERTY(QRectF frame READ frame NOTIFY frameChanged)

public:
    static constexpr int kDefaultKelvin = 4000;

    explicit ColorTemperatureController(ColorPickerCoordinatorController* coordinator, QObject* parent = nullptr);
    ~ColorTemperatureController() override;

    BleDevice* device() const;
    double normalizedValue() const { return m_normalizedValue; }
    QRectF frame() const { return m_frame; }
    double wheelRadius() const { return m_frame.width() / 2.0; }
    // The light's bounds, 1000..6500 K when it does not report them.
    int minTemperature() const;
    int maxTemperature() const;

    // Watches the light: its temperature and bounds set the marker's height.
    void onInit();
    void onClose();

    void updateSize(QSizeF size);
    double temperatureToNormalized(int kelvin) const;
    int normalizedToTemperature(double normalized) const;
    // Stores the height and sets the light to its kelvin (temperature mode).
    void updateNormalizedValue(double normalized);
    // The disc's colour at a point of its bounding square (0..1 per axis);
    // black when the colour engine cannot answer (logged).
    QColor colorAtWheelPoint(QPointF point) const;
    QPointF normalizedToWidget(QPointF point) const { return m_coordinateMapper.normalizedToWidget(point); }
    QPointF widgetToNormalized(QPointF point) const { return m_coordinateMapper.widgetToNormalized(point); }

Q_SIGNALS:
    void normalizedValueChanged();
    void frameChanged();
    // The light, its temperature or its bounds changed.
    void deviceStateChanged();

private:
    void bindDevice();
    void syncFromDevice();

    QPointer<ColorPickerCoordinatorController> m_coordinator;
    QPointer<BleDevice> m_boundDevice;
    QList<QMetaObject::Connection> m_deviceWorkers;
    QMetaObject::Connection m_coordinatorWorker;
    double m_normalizedValue = 0.5;
    QRectF m_frame;
    CoordinateMapper m_coordinateMapper;
};

} // namespace quorvel
