/*
 * Draws the isometric room's lights into a QML item. It paints a soft ground shadow under each
 * node, then a stem, a dot or a lit strip for each, and a dedicated TV marker for TV strips. Nodes
 * are copied from the controller: all of them, or only the one named by onlyNodeId. The item
 * repaints on room changes and on changes to selection, height mode and shake offset. The
 * room_paint helpers supply cached glow sprites and a mask blur that softens a shape's edges while
 * keeping the brush's colours.
 */
#include "features/entertainment_space/views/isometric_room_painter.h"

#include "features/color_picker/shared/gaussian_blur.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/models/isometric_projection.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

namespace quorvel {

namespace room_paint {

QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    // Alpha outside 0..1 is clamped rather than rejected.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// The shape filled by `brush`, its coverage blurred by a Gaussian of `sigma`
// (a mask blur: the colours stay, the edges soften). The blur runs at a
// reduced size where sigma is still about 3.5 pixels.
void drawMaskBlurred(QPainter& painter, const QRectF& shapeBounds, double sigma, const QBrush& brush,
                     const std::function<void(QPainter&)>& drawShape)
{
    // A margin of three sigma leaves room for the blur's tail: sigma 14 gives 42 px on each side.
    const double margin = std::ceil(3 * sigma);
    const QRect area = shapeBounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    // An empty area, such as zero-size bounds with zero sigma, draws nothing.
    if (area.isEmpty())
        return;
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        // Shapes are drawn in the caller's coordinates; the translate maps them into the mask,
        // whose origin is the area's top-left.
        m.translate(-area.topLeft());
        drawShape(m);
    }
    // The reduction factor is sigma / 3.5 truncated, with a minimum of 1. Sigma 14 blurs at a
    // quarter of full size, sigma 4 at full size.
    QImage coverage = gaussianBlurAlphaReduced(mask, sigma, std::max(1, int(sigma / 3.5)))
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter c(&coverage);
        // SourceIn keeps the blurred alpha and replaces the colour with the brush, so a gradient
        // shows through the soft coverage. The translate puts the brush in the same coordinates as
        // the shape.
        c.setCompositionMode(QPainter::CompositionMode_SourceIn);
        c.translate(-area.topLeft());
        c.fillRect(QRectF(area), brush);
    }
    painter.drawImage(area.topLeft(), coverage);
}

// A blurred disc centred in its image. The painter draws the same few glows
// on every frame (drags, the shake), so each is blurred once.
const QImage& glowSprite(double radius, double sigma, const QColor& color)
{
    // All painters share this cache behind the mutex. std::map never moves its nodes and nothing
    // is erased, so returned references stay valid as sprites are added.
    static std::mutex mutex;
    static std::map<std::tuple<double, double, QRgb>, QImage> sprites;
    const std::lock_guard lock(mutex);
    // The key is the exact radius, sigma and colour including alpha. A new key inserts a null
    // image, which the check below fills.
    QImage& sprite = sprites[{radius, sigma, color.rgba()}];
    if (sprite.isNull()) {
        // With radius 28 and sigma 18, half is 28 + 54 = 82 and the sprite is 164 × 164. The mask
        // blur's own three-sigma margin then covers exactly this image.
        const double half = radius + std::ceil(3 * sigma);
        sprite = QImage(QSize(int(2 * half), int(2 * half)), QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        drawMaskBlurred(p, QRectF(half - radius, half - radius, 2 * radius, 2 * radius), sigma, color, [&](QPainter& m) {
            m.setPen(Qt::NoPen);
            m.setBrush(Qt::black);
            m.drawEllipse(QPointF(half, half), radius, radius);
        });
    }
    return sprite;
}

void glowCircle(QPainter& painter, QPointF centre, double radius, const QColor& color, double sigma)
{
    const QImage& sprite = glowSprite(radius, sigma, color);
    // The sprite is offset by half its size so the disc's centre lands on the given centre.
    painter.drawImage(centre - QPointF(sprite.width() / 2.0, sprite.height() / 2.0), sprite);
}

void fillCircle(QPainter& painter, QPointF centre, double radius, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

void line(QPainter& painter, QPointF a, QPointF b, const QColor& color, double width)
{
    // Flat caps end the line exactly at a and b.
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
}

// The TV glyph: a rectangle with rounded top corners and no bottom edge.
// `half` is the half width, `corner` where the straight parts end, `bottom`
// the open ends' height below the anchor.
QPainterPath tvGlyph(QPointF at, double half, double corner, double bottom)
{
    QPainterPath path;
    // The path runs from the bottom-left up, over both rounded corners, and down to the
    // bottom-right, leaving the bottom open. Each corner is a quadratic curve whose control point
    // is the square's corner.
    path.moveTo(at + QPointF(-half, bottom));
    path.lineTo(at + QPointF(-half, -corner));
    path.quadTo(at + QPointF(-half, -half), at + QPointF(-corner, -half));
    path.lineTo(at + QPointF(corner, -half));
    path.quadTo(at + QPointF(half, -half), at + QPointF(half, -corner));
    path.lineTo(at + QPointF(half, bottom));
    return path;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

}  // namespace room_paint

IsometricRoomPainter::IsometricRoomPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QObject* IsometricRoomPainter::controller() const
{
    return m_controller.data();
}

void IsometricRoomPainter::setController(QObject* controller)
{
    auto* room = qobject_cast<EntertainmentSpaceController*>(controller);
    // An object that is not a controller casts to null and detaches the painter.
    if (room == m_controller)
        return;
    // The previous controller's connection is dropped before the new one is watched.
    disconnect(m_roomWatcher);
    m_controller = room;
    if (room)
        m_roomWatcher = connect(room, &EntertainmentSpaceController::roomModelChanged, this, &IsometricRoomPainter::pullNodes);
    pullNodes();
    Q_EMIT controllerChanged();
}

void IsometricRoomPainter::setOnlyNodeId(const QString& id)
{
    if (id == m_onlyNodeId)
        return;
    m_onlyNodeId = id;
    // The copy kept for the old node no longer applies.
    m_keptNode.reset();
    pullNodes();
    Q_EMIT onlyNodeIdChanged();
}

void IsometricRoomPainter::pullNodes()
{
    // Without a controller, the current nodes are left as they are.
    if (!m_controller)
        return;
    if (m_onlyNodeId.isEmpty()) {
        setNodes(m_controller->nodes());
        return;
    }
    const std::optional<IsometricLightNode> current = m_controller->nodeById(m_onlyNodeId);
    // Only the first copy found is kept. It is drawn in the node's place while the node is missing
    // from the room.
    if (!m_keptNode)
        m_keptNode = current;
    if (current)
        setNodes({*current});
    else if (m_keptNode)
        setNodes({*m_keptNode});
    else
        setNodes({});
}

void IsometricRoomPainter::setSelectedNodeId(const QString& id)
{
    if (id == m_selectedNodeId)
        return;
    m_selectedNodeId = id;
    update();
    Q_EMIT selectedNodeIdChanged();
}

void IsometricRoomPainter::setHeightMode(bool heightMode)
{
    if (heightMode == m_heightMode)
        return;
    m_heightMode = heightMode;
    update();
    Q_EMIT heightModeChanged();
}

void IsometricRoomPainter::setShakeOffset(double offset)
{
    if (offset == m_shakeOffset)
        return;
    m_shakeOffset = offset;
    update();
    Q_EMIT shakeOffsetChanged();
}

void IsometricRoomPainter::setNodes(std::vector<IsometricLightNode> nodes)
{
    m_nodes = std::move(nodes);
    update();
}

QPointF IsometricRoomPainter::project3DTo2D(const Vector3D& point, const QSizeF& size)
{
    const IsometricPoint p = IsometricProjection::project(point, size.width(), size.height());
    return {p.u, p.v};
}

QGradientStops IsometricRoomPainter::stripStops(const std::vector<quint32>& colors)
{
    QGradientStops stops;
    // Stops are spread evenly from 0 to 1, so three colours give 0, 0.5 and 1. A single colour
    // gives one stop at 0, because the divisor falls back to 1.
    const double last = colors.size() > 1 ? double(colors.size() - 1) : 1.0;
    for (std::size_t i = 0; i < colors.size(); ++i)
        stops.append({double(i) / last, QColor::fromRgba(colors[i])});
    return stops;
}

bool IsometricRoomPainter::isSelected(const IsometricLightNode& node) const
{
    // An empty selected id never matches, not even a node whose id is empty.
    return !m_selectedNodeId.isEmpty() && node.id() == m_selectedNodeId;
}

void IsometricRoomPainter::paint(QPainter* painter)
{
    paintRoom(*painter, size());
}

void IsometricRoomPainter::paintRoom(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    // Shadows are drawn first so every light sits above every shadow. save and restore keep the
    // hints and pens set here from reaching the caller.
    painter.setRenderHint(QPainter::Antialiasing);
    drawGroundShadows(painter, size);
    drawLightNodes(painter, size);
    painter.restore();
}

void IsometricRoomPainter::drawGroundShadows(QPainter& painter, const QSizeF& size) const
{
    using namespace room_paint;
    for (const IsometricLightNode& node : m_nodes) {
        const bool selected = isSelected(node);
        const Vector3D& p = node.position();
        // The shadow sits on the floor, at z = -1, under the node.
        const QPointF centre = project3DTo2D({p.x, p.y, -1}, size);
        // h maps z from -1..1 to 0..1, so higher lights cast larger, fainter shadows. For a
        // selected node at z = 1: h = 1, scale 1.25, an ellipse of 67.5 × 33.75, and alpha 0.85 ×
        // 0.7 = 0.595.
        const double h = (p.z + 1) / 2;
        const double scale = 1 + 0.25 * h;
        const double w = (selected ? 54 : 26) * scale;
        const double ht = (selected ? 27 : 13) * scale;
        const double alpha = (selected ? 0.85 : 0.35) * (1 - 0.3 * h);
        const QRgb accent = selected ? kSelectedAccent : kIdleAccent;
        // The gradient's radius is half the ellipse on each axis.
        painter.save();
        painter.translate(centre);
        // Scaling by the half axes turns the unit circle and the radius-1 gradient into the
        // ellipse, so the gradient reaches transparent exactly at its edge.
        painter.scale(w / 2, ht / 2);
        QRadialGradient gradient(QPointF(0, 0), 1);
        gradient.setColorAt(0, withAlpha(accent, alpha));
        gradient.setColorAt(0.5, withAlpha(0xFF000000, alpha * 0.6));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        painter.restore();
    }
}

void IsometricRoomPainter::drawLightNodes(QPainter& painter, const QSizeF& size) const
{
    using namespace room_paint;
    for (const IsometricLightNode& node : m_nodes) {
        const bool selected = isSelected(node);
        const bool tv = node.kind() == LightDeviceKind::tvLightstrip;
        // TV strips are drawn at the fixed TV anchor whatever their stored position, the same
        // point the page state's hitTest uses.
        const Vector3D room = tv ? IsometricLightNode::kTvStripAnchor : node.position();
        QPointF anchor = project3DTo2D(room, size);
        // Only the selected TV marker shakes, and the offset is in horizontal pixels.
        if (tv && selected)
            anchor.rx() += m_shakeOffset;
        if (tv) {
            drawTvMarker(painter, anchor, selected);
            // TV markers get no stem.
            continue;
        }
        const QPointF floor = project3DTo2D({room.x, room.y, -1}, size);
        const QPointF ceiling = project3DTo2D({room.x, room.y, 1}, size);
        // In height mode the selected node also shows its full floor-to-ceiling track with end
        // dots. Otherwise only the floor-to-light line is drawn, stronger when selected.
        if (m_heightMode && selected) {
            line(painter, floor, ceiling, withAlpha(0xFFFFFFFF, 0.2), 1.5);
            line(painter, floor, anchor, withAlpha(0xFFFFFFFF, 0.9), 2.0);
            fillCircle(painter, floor, 4.5, QColor::fromRgba(kSelectedAccent));
            fillCircle(painter, ceiling, 4.0, withAlpha(kSelectedAccent, 0.5));
        } else if (m_heightMode) {
            line(painter, floor, anchor, withAlpha(kIdleAccent, 0.25), 1.0);
        } else if (selected) {
            line(painter, floor, anchor, withAlpha(0xFFFFFFFF, 0.95), 2.2);
        } else {
            line(painter, floor, anchor, withAlpha(kIdleAccent, 0.3), 1.0);
        }
        if (selected) {
            drawSelectedLight(painter, size, node, anchor);
        } else {
            glowCircle(painter, anchor, 10, withAlpha(kIdleAccent, 0.28), 4);
            fillCircle(painter, anchor, 5.5, QColor::fromRgba(kIdleAccent));
            fillCircle(painter, anchor, 2, withAlpha(0xFFFFFFFF, 0.85));
        }
    }
}

void IsometricRoomPainter::drawTvMarker(QPainter& painter, QPointF anchor, bool selected) const
{
    using namespace room_paint;
    if (selected) {
        glowCircle(painter, anchor, 28, withAlpha(kSelectedAccent, 0.7), 18);
        fillCircle(painter, anchor, 15, QColor::fromRgba(kSelectedAccent));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2.2));
        painter.drawEllipse(anchor, 15.0, 15.0);
        painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawPath(tvGlyph(anchor, 6.5, 3.5, 5.5));
        fillCircle(painter, anchor, 2, Qt::white);
    } else {
        glowCircle(painter, anchor, 13, withAlpha(kIdleAccent, 0.28), 4);
        fillCircle(painter, anchor, 9.5, QColor::fromRgba(kIdleAccent));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(0xFFFFFFFF, 0.95), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawPath(tvGlyph(anchor, 4.5, 2.5, 3.5));
    }
}

void IsometricRoomPainter::drawSelectedLight(QPainter& painter, const QSizeF& size, const IsometricLightNode& node,
                                             QPointF anchor) const
{
    using namespace room_paint;
    const LightSegment segment = node.segmentEndpoints();
    const QPointF a = project3DTo2D(segment.start, size);
    const QPointF b = project3DTo2D(segment.end, size);
    // Multi-channel nodes without a derived line, and segments that project to a point, are drawn
    // as a single glowing dot instead of a strip.
    if ((node.isMultiChannel() && !node.derivedChannelLine()) || distance(a, b) <= 0.0001) {
        glowCircle(painter, anchor, 28, withAlpha(kSelectedAccent, 0.7), 18);
        fillCircle(painter, anchor, 8, QColor::fromRgba(kSelectedAccent));
        fillCircle(painter, anchor, 4, Qt::white);
        return;
    }
    // Height mode picks the colours for tab 1 and otherwise tab 0, the same tab indices the page
    // state uses.
    const std::vector<quint32> colors = SpatialCalibrationCalculator::calculatePointColors(node, m_heightMode ? 1 : 0);
    QLinearGradient gradient(a, b);
    gradient.setStops(stripStops(colors));
    // The glow area grows by 13, half the 26 px pen, so the round caps fit inside before the blur
    // margin is added.
    const QRectF span = QRectF(a, b).normalized();
    drawMaskBlurred(painter, span.adjusted(-13, -13, 13, 13), 14, gradient, [&](QPainter& m) {
        m.setPen(QPen(Qt::black, 26, Qt::SolidLine, Qt::RoundCap));
        m.drawLine(a, b);
    });
    // The sharp 16 px stroke is drawn over the wider blurred one with the same gradient, so the
    // blur shows as a halo along the strip.
    painter.setPen(QPen(QBrush(gradient), 16, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
    // Strip kinds mark their cable end: the segment start when the cable is near, otherwise the
    // segment end.
    if (node.kind() == LightDeviceKind::lightstrip || node.kind() == LightDeviceKind::tvLightstrip) {
        const QPointF cable = node.isCableNear() ? a : b;
        fillCircle(painter, cable, 6, QColor::fromRgba(kCableOuter));
        fillCircle(painter, cable, 3, QColor::fromRgba(kCableInner));
    }
}

}  // namespace quorvel

#include "moc_isometric_room_painter.cpp"
