/*
 * Paints the temperature disc and its halo, and places them around the temperature controller's
 * frame. Both pictures take their colours from one list of stops, sampled once from the
 * hue/temperature mapper down the disc's vertical axis. TemperatureVectorBackground centres a halo
 * and a disc of one diameter in itself. TemperatureNativeBackground follows the controller's frame
 * and the page mode, and creates, moves or deletes that background as they change.
 */
#include "features/color_picker/temperature/temperature_pictures.h"

#include "core/color/hue_temperature_mapper.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "features/color_picker/shared/glow_rings.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "log/app_log.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {
namespace {

QLinearGradient verticalGradient(double top, double bottom, double alpha)
{
    // The gradient runs straight down from top to bottom, and every stop gets the same alpha.
    QLinearGradient gradient(QPointF(0.0, top), QPointF(0.0, bottom));
    for (const auto& [t, color] : temperatureColorStops()) {
        QColor c = color;
        c.setAlphaF(float(alpha));
        gradient.setColorAt(t, c);
    }
    return gradient;
}

} // namespace

const QList<QPair<double, QColor>>& temperatureColorStops()
{
    // The lambda runs once, the first time the stops are needed. An empty result is kept just the
    // same and is never retried.
    static const QList<QPair<double, QColor>> stops = [] {
        QList<QPair<double, QColor>> list;
        try {
            for (int i = 0; i <= 64; ++i) {
                const double t = i / 64.0;
                // t = 0 samples the point (0, −1), t = 0.5 samples the centre and t = 1 samples
                // (0, 1).
                QColor color = HueTemperatureMapper::pointToDisplayColor(QPointF(0.0, 2.0 * t - 1.0));
                color.setAlpha(255);
                list.append({t, color});
            }
        } catch (const std::exception& error) {
            AppLog::print(QStringLiteral("[ColorTemperature] ") + QString::fromUtf8(error.what()));
            // A failure partway through clears any stops already added, so callers get either all
            // 65 stops or none.
            list.clear();
        }
        return list;
    }();
    return stops;
}

// ---- disc ----------------------------------------------------------------------------

TemperatureVectorWheel::TemperatureVectorWheel(QQuickItem* parent) : StaticPickerRasterItem(parent)
{
    // Every size change re-renders the picture through the base item.
    connect(this, &TemperatureVectorWheel::pictureChanged, this, [this] { refreshPicture(); });
}

void TemperatureVectorWheel::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    // Negative sizes give an implicit size of zero.
    setImplicitSize(std::max(0.0, size), std::max(0.0, size));
    Q_EMIT pictureChanged();
}

QString TemperatureVectorWheel::cacheKey() const
{
    // Rounding lets sizes that round alike share one picture. For example, 200.4 and 199.6 both
    // give "temp_wheel:200".
    return QStringLiteral("temp_wheel:") + QString::number(std::lround(m_size));
}

void TemperatureVectorWheel::paintWheel(QPainter& painter, double size)
{
    if (size <= 0.0)
        return;
    const double r = size / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(0.0, size, 1.0));
    // The gradient spans the full size, so the circle's top edge gets the first stop and its
    // bottom edge the last.
    painter.drawEllipse(QPointF(r, r), r, r);
    painter.restore();
}

void TemperatureVectorWheel::paintVector(QPainter& painter, QSizeF)
{
    paintWheel(painter, m_size);
}

// ---- halo ----------------------------------------------------------------------------

TemperatureWheelGlow::TemperatureWheelGlow(QQuickItem* parent) : StaticPickerRasterItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &TemperatureWheelGlow::pictureChanged, this, [this] { refreshPicture(); });
}

void TemperatureWheelGlow::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    // side() adds a 2.15·R + 105 half-side. For example, R = 100 gives 2·(100 + 115 + 105) = 640.
    const double extent = radius > 0.0 ? side(radius) : 0.0;
    setImplicitSize(extent, extent);
    Q_EMIT pictureChanged();
}

QString TemperatureWheelGlow::cacheKey() const
{
    return QStringLiteral("temp_glow:") + QString::number(std::lround(m_radius)) + u':'
        + QString::number(std::lround(1.15 * m_radius));
}

QImage TemperatureWheelGlow::paint(double radius)
{
    // No radius or no stops gives a null image, which paintVector then skips.
    if (radius <= 0.0 || temperatureColorStops().isEmpty())
        return {};
    const double glow = 1.15 * radius;
    const GlowRing rings[] = {
        {radius + 0.25 * glow, 1.25 * glow, 80.5, 0.081},
        {radius + 0.08 * glow, 0.65 * glow, 42.0, 0.108},
        {radius + 4.0, 24.0, 14.0, 0.135},
    };
    // Top to bottom of each ring, in the reduced image.
    return paintGlowRings(int(std::ceil(side(radius))), rings, [](const GlowRing& ring, QPointF center, double scale) {
        const double extent = (ring.radius + ring.width / 2.0) * scale;
        // The gradient stretches over each ring's outer edge, top to bottom, so every ring passes
        // through the full range of stops.
        return QBrush(verticalGradient(center.y() - extent, center.y() + extent, ring.alpha));
    });
}

void TemperatureWheelGlow::paintVector(QPainter& painter, QSizeF size)
{
    const QImage halo = paint(m_radius);
    if (halo.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The halo image is scaled to whatever size the item has.
    painter.drawImage(QRectF(QPointF(0, 0), size), halo);
}

// ---- disc and halo -------------------------------------------------------------------

TemperatureVectorBackground::TemperatureVectorBackground(QQuickItem* parent)
    : QQuickItem(parent), m_glow(new TemperatureWheelGlow(this)), m_wheel(new TemperatureVectorWheel(this))
{
}

void TemperatureVectorBackground::setDiameter(double diameter)
{
    if (diameter == m_diameter)
        return;
    m_diameter = diameter;
    layout();
    Q_EMIT diameterChanged();
}

void TemperatureVectorBackground::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layout();
}

void TemperatureVectorBackground::layout()
{
    // A diameter of zero or less hides both pictures and leaves their geometry as it was.
    const bool shown = m_diameter > 0.0;
    m_glow->setVisible(shown);
    m_wheel->setVisible(shown);
    if (!shown)
        return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = m_diameter / 2.0;
    m_glow->setRadius(radius);
    const double glowSide = TemperatureWheelGlow::side(radius);
    // The halo's square and the disc share the centre of this item.
    m_glow->setPosition(centre - QPointF(glowSide / 2.0, glowSide / 2.0));
    // setSize(double) in both picture classes hides QQuickItem::setSize, so the item size is set
    // through the qualified base call.
    m_glow->QQuickItem::setSize(QSizeF(glowSide, glowSide));
    m_wheel->setSize(m_diameter);
    m_wheel->setPosition(centre - QPointF(radius, radius));
    m_wheel->QQuickItem::setSize(QSizeF(m_diameter, m_diameter));
}

// ---- around the controller's frame ----------------------------------------------------

TemperatureNativeBackground::TemperatureNativeBackground(QQuickItem* parent) : QQuickItem(parent) {}

void TemperatureNativeBackground::setController(ColorTemperatureController* controller)
{
    // The old controller's frame signal is cut before the new one is connected, so only one
    // controller drives rebuilds.
    disconnect(m_frameWorker);
    m_controller = controller;
    if (controller)
        m_frameWorker = connect(controller, &ColorTemperatureController::frameChanged, this, [this] { rebuild(); });
    rebuild();
}

void TemperatureNativeBackground::setPageMode(int mode)
{
    if (mode == m_pageMode)
        return;
    m_pageMode = mode;
    rebuild();
    Q_EMIT pageModeChanged();
}

void TemperatureNativeBackground::rebuild()
{
    const QRectF frame = m_controller ? m_controller->frame() : QRectF();
    // A page mode of −1 means there is no page controller, and the picture then always shows.
    const bool shown = frame.width() > 0.0 && frame.height() > 0.0
        && (m_pageMode < 0 || m_pageMode == int(ColorPickerPageMode::temperature));
    const QString key = shown ? QStringLiteral("temp_surface:") + QString::number(frame.width()) : QString();
    // A new frame width or hiding deletes the current surface, so a fresh one is built below for
    // the new key.
    if (key != m_surfaceKey) {
        delete m_surface;
        m_surfaceKey = key;
    }
    if (!shown)
        return;
    if (!m_surface)
        m_surface = new TemperatureVectorBackground(this);
    // The padding is 0.625 of the frame width on each side. For example, a 200×200 frame gives a
    // 450×450 surface with a 200-wide disc centred in it.
    const double pad = 0.5 * frame.width() * 1.25;
    const QRectF surface = frame.adjusted(-pad, -pad, pad, pad);
    m_surface->setPosition(surface.topLeft());
    m_surface->setSize(surface.size());
    m_surface->setDiameter(frame.width());
}

} // namespace quorvel

#include "moc_temperature_pictures.cpp"
