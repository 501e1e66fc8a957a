#pragma once

#include "features/color_picker/shared/managed_scale_animation.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/color_picker/temperature/temperature_pictures.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include <optional>

class QQuickWindow;

namespace quorvel {

// The temperature marker: a teardrop standing on its point of the disc, in
// the colour under it and with the light's icon.
class ColorTemperatureTeardrop : public QQuickPaintedItem {
    Q_OBJECT

public:
    ColorTemperatureTeardrop(ColorTemperatureController* controller, QQuickItem* parent);

    // Where it stands in the disc's bounding square, 0..1 per axis.
    QPointF normalizedPosition() const { return m_normalizedPosition; }
    void setNormalizedPosition(QPointF position);
    // The tip, in the view's coordinates.
    QPointF tip() const;
    void reposition();
    QColor fillColor() const;
    ManagedScaleAnimation& animation() { return m_animation; }
    void paint(QPainter* painter) override;

private:
    QPointer<ColorTemperatureController> m_controller;
    QPointF m_normalizedPosition;
    // The colour and the position it was computed for.
    mutable std::optional<std::pair<QPointF, QColor>> m_colorCache;
    ManagedScaleAnimation m_animation{this};
};

// The temperature scene: its one marker, dragged over the disc. Only the
// marker's height sets the light's temperature.
class ColorTemperatureComponent : public QQuickItem {
    Q_OBJECT

public:
    explicit ColorTemperatureComponent(ColorTemperatureController* controller, QQuickItem* parent = nullptr);
    ColorTemperatureTeardrop* teardrop() const { return m_teardrop; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void onFrameChanged();
    void onDeviceChanged();
    void dragUpdate(QPointF delta);

    QPointer<ColorTemperatureController> m_controller;
    ColorTemperatureTeardrop* m_teardrop;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
};

// The temperature panel's view: the disc's picture under the scene. Its size
// reaches the controller at the end of the frame it was laid out in.
class ColorTemperatureView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)

public:
    explicit ColorTemperatureView(QQuickItem* parent = nullptr);
    ~ColorTemperatureView() override;

    void setController(ColorTemperatureController* controller);
    TemperatureNativeBackground* background() const { return m_background; }
    ColorTemperatureComponent* scene() const { return m_scene; }

Q_SIGNALS:
    void controllerChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void scheduleSizeSync(QSizeF size);
    void syncSizeAtFrameEnd();

    QPointer<ColorTemperatureController> m_controller;
    TemperatureNativeBackground* m_background;
    QPointer<ColorTemperatureComponent> m_scene;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameEnd;
    std::optional<QSizeF> m_pendingSize;
};

} // namespace quorvel
