/*
 * Runs the draggable temperature marker over the disc and feeds its position to the controller.
 * ColorTemperatureTeardrop holds a position in 0..1 per axis and turns it into view coordinates
 * through the controller's frame and wheel radius. ColorTemperatureComponent turns mouse drags
 * into new positions, and sends only the vertical one to the controller as the normalized value.
 * It also moves the marker when the frame or the device's temperature changes.
 * ColorTemperatureView stacks the background and the scene, and hands each size change to the
 * controller once, at the end of the next frame.
 */
#include "features/color_picker/temperature/color_temperature_view.h"

#include "core/ble/ble_device.h"
#include "features/color_picker/shared/teardrop_shape.h"
#include "log/app_log.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quorvel {

// ---- marker ------------------------------------------------------------------------------

ColorTemperatureTeardrop::ColorTemperatureTeardrop(ColorTemperatureController* controller, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_controller(controller), m_normalizedPosition(0.5, controller->normalizedValue())
{
    setAntialiasing(true);
    setTransformOrigin(Bottom);
    setSize(QSizeF(TeardropShape::kWidth, TeardropShape::kHeight));
    // Placing the marker here means it stands on its point before the first frame or drag.
    reposition();
}

void ColorTemperatureTeardrop::setNormalizedPosition(QPointF position)
{
    // An equal position skips both the repositioning and the repaint.
    if (position == m_normalizedPosition)
        return;
    m_normalizedPosition = position;
    reposition();
    update();
}

QPointF ColorTemperatureTeardrop::tip() const
{
    // Without a controller the frame and radius are zero, so the tip collapses to the origin.
    const QRectF frame = m_controller ? m_controller->frame() : QRectF();
    const double d = 2.0 * (m_controller ? m_controller->wheelRadius() : 0.0);
    // The frame's left and top edges plus the position times the diameter give the tip. For
    // example, left 10, radius 100 and x 0.5 put the tip at x = 10 + 0.5·200 = 110.
    return QPointF(frame.left() + m_normalizedPosition.x() * d, frame.top() + m_normalizedPosition.y() * d);
}

void ColorTemperatureTeardrop::reposition()
{
    // Moves the item up by its height and left by half its width, so the teardrop's bottom centre
    // sits on the tip.
    setPosition(tip() - QPointF(TeardropShape::kWidth / 2.0, TeardropShape::kHeight));
}

QColor ColorTemperatureTeardrop::fillColor() const
{
    // The colour is computed again only when the position has moved since the cached one, so
    // repeated paints at rest reuse it.
    if (!m_colorCache || m_colorCache->first != m_normalizedPosition)
        m_colorCache = std::pair(m_normalizedPosition,
                                 m_controller ? m_controller->colorAtWheelPoint(m_normalizedPosition) : QColor(Qt::black));
    return m_colorCache->second;
}

void ColorTemperatureTeardrop::paint(QPainter* painter)
{
    const BleDevice* light = m_controller ? m_controller->device() : nullptr;
    // The shape is drawn with its point at the item's bottom centre, which reposition places on
    // the tip.
    TeardropShape(QPointF(TeardropShape::kWidth / 2.0, TeardropShape::kHeight), fillColor(), false, std::nullopt,
                  light ? light->iconImage() : QImage())
        .draw(*painter);
}

// ---- scene -------------------------------------------------------------------------------

ColorTemperatureComponent::ColorTemperatureComponent(ColorTemperatureController* controller, QQuickItem* parent)
    : QQuickItem(parent), m_controller(controller), m_teardrop(new ColorTemperatureTeardrop(controller, this))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(controller, &ColorTemperatureController::frameChanged, this, &ColorTemperatureComponent::onFrameChanged);
    connect(controller, &ColorTemperatureController::deviceStateChanged, this,
            &ColorTemperatureComponent::onDeviceChanged);
    // Runs both handlers once so the marker starts at the device's current temperature and at the
    // current frame.
    onDeviceChanged();
    onFrameChanged();
}

void ColorTemperatureComponent::onFrameChanged()
{
    m_teardrop->reposition();
}

void ColorTemperatureComponent::onDeviceChanged()
{
    const BleDevice* light = m_controller ? m_controller->device() : nullptr;
    // Only a device that reports a temperature moves the marker. The horizontal position is kept
    // and only the height follows the temperature.
    if (light && light->temperature()) {
        const QPointF at = m_teardrop->normalizedPosition();
        m_teardrop->setNormalizedPosition(QPointF(at.x(), m_controller->temperatureToNormalized(*light->temperature())));
    }
    m_teardrop->update(); // the icon may have changed
}

void ColorTemperatureComponent::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const QRectF box(m_teardrop->position(), m_teardrop->size());
    // Presses outside the marker's bounding box are ignored, so they pass to items underneath and
    // no drag can start from empty disc.
    if (!box.contains(point)) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = m_lastPoint = point;
    m_teardrop->animation().pressDown();
    event->accept();
}

void ColorTemperatureComponent::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF point = event->position();
    if (!m_dragging) {
        const QPointF moved = point - m_pressPoint;
        // Until the pointer has moved the platform's drag distance from the press point, the press
        // stays a press and the marker does not move.
        if (std::hypot(moved.x(), moved.y()) < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_dragging = true;
        m_teardrop->animation().pressUp();
    }
    // Each move applies only its change since the last point, so the marker keeps its offset from
    // the pointer and does not jump to it.
    const QPointF delta = point - m_lastPoint;
    m_lastPoint = point;
    dragUpdate(delta);
}

void ColorTemperatureComponent::mouseReleaseEvent(QMouseEvent*)
{
    if (m_pressed)
        m_teardrop->animation().pressUp();
    m_pressed = false;
    m_dragging = false;
}

void ColorTemperatureComponent::mouseUngrabEvent()
{
    // A lost grab ends the gesture just as a release does, so the press animation never stays
    // pressed.
    if (m_pressed)
        m_teardrop->animation().pressUp();
    m_pressed = false;
    m_dragging = false;
}

void ColorTemperatureComponent::dragUpdate(QPointF delta)
{
    if (!m_controller)
        return;
    QPointF widget = m_teardrop->tip() + delta;
    // n comes back on a −1..1 scale per axis, as the (n + 1) / 2 steps below assume. A point
    // outside the unit circle is pulled back onto its rim.
    QPointF n = m_controller->widgetToNormalized(widget);
    const double length = std::hypot(n.x(), n.y());
    if (length > 1.0) {
        n /= length;
        widget = m_controller->normalizedToWidget(n);
    }
    m_teardrop->setNormalizedPosition(
        QPointF(std::clamp((n.x() + 1.0) / 2.0, 0.0, 1.0), std::clamp((n.y() + 1.0) / 2.0, 0.0, 1.0)));
    try {
        m_controller->updateNormalizedValue((n.y() + 1.0) / 2.0);
    } catch (const std::exception& error) {
        // The gesture goes on; the next step tries again.
        AppLog::print(QStringLiteral("[ColorTemperature] ") + QString::fromUtf8(error.what()));
    }
}

// ---- view --------------------------------------------------------------------------------

ColorTemperatureView::ColorTemperatureView(QQuickItem* parent)
    : QQuickItem(parent), m_background(new TemperatureNativeBackground(this))
{
}

ColorTemperatureView::~ColorTemperatureView()
{
    // Drops a frame-end connection still pending, so the window cannot call into a destroyed view.
    disconnect(m_frameEnd);
}

QObject* ColorTemperatureView::controllerObject() const
{
    return m_controller;
}

void ColorTemperatureView::setControllerObject(QObject* controller)
{
    // An object that is not a temperature controller arrives as null and clears the controller.
    setController(qobject_cast<ColorTemperatureController*>(controller));
}

void ColorTemperatureView::setController(ColorTemperatureController* controller)
{
    if (controller == m_controller)
        return;
    // m_scene is a QPointer, so deleting a null one does nothing. A new scene exists only while
    // there is a controller.
    delete m_scene;
    m_controller = controller;
    m_background->setController(controller);
    if (controller) {
        m_scene = new ColorTemperatureComponent(controller, this);
        m_scene->setSize(size());
    }
    // A view not yet laid out has no size to report, and geometryChange will report it later.
    if (width() > 0 || height() > 0)
        scheduleSizeSync(size());
    Q_EMIT controllerChanged();
}

void ColorTemperatureView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_background->setSize(newGeometry.size());
    if (m_scene)
        m_scene->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        scheduleSizeSync(newGeometry.size());
}

void ColorTemperatureView::scheduleSizeSync(QSizeF size)
{
    // Only the latest size is kept, so several changes within one frame reach the controller as
    // one update.
    m_pendingSize = size;
    if (!m_window)
        m_window = window();
    // A second call while a connection is pending only updates the size. Without a window the size
    // stays pending until a later call finds one.
    if (m_frameEnd || !m_window)
        return;
    // The connection is direct, so the sync runs in the window's own afterAnimating emission.
    // Requesting an update makes sure that frame happens.
    m_frameEnd = connect(m_window, &QQuickWindow::afterAnimating, this, &ColorTemperatureView::syncSizeAtFrameEnd,
                         Qt::DirectConnection);
    m_window->update();
}

void ColorTemperatureView::syncSizeAtFrameEnd()
{
    // Disconnecting first makes each scheduled sync run once and lets the next change connect
    // again.
    disconnect(m_frameEnd);
    m_frameEnd = {};
    const std::optional<QSizeF> size = std::exchange(m_pendingSize, std::nullopt);
    if (size && m_controller)
        m_controller->updateSize(*size);
}

} // namespace quorvel

#include "moc_color_temperature_view.cpp"
