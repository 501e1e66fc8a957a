#pragma once

#include "features/color_picker/color_wheel/models/bezier_curve.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>

#include <functional>

namespace quorvel {

class ColorWheelViewController;

// The connecting curve between a wheel's bubbles, drawn over the wheel: only
// in edit mode and never in scatter mode. Fills its parent; repaints when
// the controller's curves, mode or frame change.
class BezierCurvesComponent : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)

public:
    explicit BezierCurvesComponent(QQuickItem* parent = nullptr);

    void setController(ColorWheelViewController* controller);
    void paint(QPainter* painter) override;

    // The points a curve is drawn through: its own, else its two ends; none
    // when fewer than two remain.
    static QList<QPointF> polyline(const BezierCurve& curve);
    // Strokes every curve, mapped to widget coordinates.
    static void drawCurves(QPainter& painter, const QList<BezierCurve>& curves,
                           const std::function<QPointF(QPointF)>& toWidget);

Q_SIGNALS:
    void controllerChanged();

private:
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);

    QPointer<ColorWheelViewController> m_controller;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace quorvel
