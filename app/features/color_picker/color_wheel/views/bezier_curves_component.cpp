/*
 * Paints the controller's connecting curves as straight-segment polylines over the wheel. Setting
 * a controller first cuts the connections to the previous one, then links the new controller and
 * its state machine so any change of curves, point mode, frame or interaction state schedules a
 * repaint. Painting reads everything fresh from the controller, draws only in edit mode outside
 * scatter point mode, and maps each normalised point to widget coordinates through the controller.
 */
#include "features/color_picker/color_wheel/views/bezier_curves_component.h"

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

BezierCurvesComponent::BezierCurvesComponent(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QObject* BezierCurvesComponent::controllerObject() const
{
    return m_controller;
}

void BezierCurvesComponent::setControllerObject(QObject* controller)
{
    // qobject_cast yields null for any object that is not a ColorWheelViewController, so assigning
    // such an object from QML detaches the component.
    setController(qobject_cast<ColorWheelViewController*>(controller));
}

void BezierCurvesComponent::setController(ColorWheelViewController* controller)
{
    // Setting the same controller again returns here, so no connections are rebuilt and
    // controllerChanged is not emitted.
    if (controller == m_controller)
        return;
    // Old connections are broken before switching, so the previous controller can no longer
    // trigger repaints.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    m_controller = controller;
    if (controller) {
        auto repaint = [this] { update(); };
        m_watches = {
            connect(controller, &ColorWheelViewController::curvesChanged, this, repaint),
            connect(controller, &ColorWheelViewController::pointModeChanged, this, repaint),
            connect(controller, &ColorWheelViewController::frameChanged, this, repaint),
            connect(controller->stateMachine(), &ColorWheelStateMachine::changed, this, repaint),
        };
    }
    // Repaints even when the controller became null, so the old curves disappear.
    update();
    Q_EMIT controllerChanged();
}

QList<QPointF> BezierCurvesComponent::polyline(const BezierCurve& curve)
{
    // A curve without sampled points falls back to the straight segment between its start and end.
    const QList<QPointF> points = curve.points.isEmpty() ? QList<QPointF>{curve.start, curve.end} : curve.points;
    // Only a curve with exactly one stored point reaches fewer than two, e.g. points {p} give an
    // empty list while empty points give {start, end}.
    return points.size() < 2 ? QList<QPointF>() : points;
}

void BezierCurvesComponent::drawCurves(QPainter& painter, const QList<BezierCurve>& curves,
                                       const std::function<QPointF(QPointF)>& toWidget)
{
    // save and restore keep the pen, brush and hint changes from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at alpha 31 of 255, two pixels wide.
    painter.setPen(QPen(QColor(0, 0, 0, 31), 2.0));
    painter.setBrush(Qt::NoBrush);
    for (const BezierCurve& curve : curves) {
        const QList<QPointF> points = polyline(curve);
        if (points.isEmpty())
            continue;
        QPainterPath path(toWidget(points.first()));
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(toWidget(points[i]));
        painter.drawPath(path);
    }
    painter.restore();
}

void BezierCurvesComponent::paint(QPainter* painter)
{
    // m_controller is a QPointer, so a destroyed controller reads as null here and nothing is
    // drawn.
    if (!m_controller || m_controller->mode() != ColorWheelMode::edit
        || m_controller->pointMode() == ColorWheelPointMode::scatter)
        return;
    const ColorWheelViewController* controller = m_controller;
    drawCurves(*painter, controller->curves(), [controller](QPointF p) { return controller->normalizedToWidget(p); });
}

} // namespace quorvel

#include "moc_bezier_curves_component.cpp"
