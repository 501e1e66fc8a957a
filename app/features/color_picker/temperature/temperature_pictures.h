#pragma once

#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

namespace quorvel {

class ColorTemperatureController;

// The temperature disc's 65 colour stops (t = i/64, top to bottom): the
// engine's temperature-wheel colours at (0, 2t − 1), once per process.
// Empty when the engine cannot answer (logged).
const QList<QPair<double, QColor>>& temperatureColorStops();

// The temperature disc: a circle filled top to bottom through the stops,
// painted once per size into the picture cache ("temp_wheel:" + size).
class TemperatureVectorWheel : public StaticPickerRasterItem {
    Q_OBJECT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY pictureChanged)

public:
    explicit TemperatureVectorWheel(QQuickItem* parent = nullptr);
    double size() const { return m_size; }
    void setSize(double size);
    QString cacheKey() const override;
    static void paintWheel(QPainter& painter, double size);

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintVector(QPainter& painter, QSizeF size) override;

private:
    double m_size = 0.0;
};

// The disc's halo: three blurred rings in the stops' colours on a square of
// side 2·(R + G + 105), G = 1.15·R ("temp_glow:" + R + ":" + G, rounded).
class TemperatureWheelGlow : public StaticPickerRasterItem {
    Q_OBJECT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY pictureChanged)

public:
    static constexpr double kMargin = 105.0;

    explicit TemperatureWheelGlow(QQuickItem* parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    QString cacheKey() const override;
    static double side(double radius) { return 2.0 * (radius + 1.15 * radius + kMargin); }
    static QImage paint(double radius);

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintVector(QPainter& painter, QSizeF size) override;

private:
    double m_radius = 0.0;
};

// The disc of a size with its halo, centred in this item.
class TemperatureVectorBackground : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY diameterChanged)

public:
    explicit TemperatureVectorBackground(QQuickItem* parent = nullptr);
    double diameter() const { return m_diameter; }
    void setDiameter(double diameter);
    TemperatureVectorWheel* wheel() const { return m_wheel; }
    TemperatureWheelGlow* glow() const { return m_glow; }

Q_SIGNALS:
    void diameterChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void layout();

    double m_diameter = 0.0;
    TemperatureWheelGlow* m_glow;
    TemperatureVectorWheel* m_wheel;
};

// The temperature picture around the controller's frame, shown while the
// page's panel is the temperature one (or there is no page controller:
// pageMode -1).
class TemperatureNativeBackground : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int pageMode READ pageMode WRITE setPageMode NOTIFY pageModeChanged)

public:
    explicit TemperatureNativeBackground(QQuickItem* parent = nullptr);
    void setController(ColorTemperatureController* controller);
    int pageMode() const { return m_pageMode; }
    void setPageMode(int mode);
    // "temp_surface:" + the frame width; empty while nothing is shown.
    QString surfaceKey() const { return m_surfaceKey; }
    TemperatureVectorBackground* surface() const { return m_surface; }

Q_SIGNALS:
    void pageModeChanged();

private:
    void rebuild();

    QPointer<ColorTemperatureController> m_controller;
    QMetaObject::Connection m_frameWorker;
    int m_pageMode = -1;
    QString m_surfaceKey;
    QPointer<TemperatureVectorBackground> m_surface;
};

} // namespace quorvel
