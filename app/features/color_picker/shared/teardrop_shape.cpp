/*
 * Draws the picker's markers: the teardrop, the small preview circle and the split-member circle.
 * Their shadows and glow are blurred alpha masks built once per shape and kept in function
 * statics. Their translucent outlines are cached as images per device scale. Only the fill, the
 * glow tint and the icon colour change from one draw to the next. The content colour, black or
 * white, comes from the fill's relative luminance.
 */
#include "features/color_picker/shared/teardrop_shape.h"

#include "features/color_picker/shared/gaussian_blur.h"

#include <QFont>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <map>

namespace quorvel {
namespace {

constexpr double kSin60 = 0.8660254037844386;

double linearChannel(double c)
{
    // Piecewise sRGB decoding of a 0..1 channel: a linear segment up to 0.03928 and a 2.4 power
    // above it.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A shape's shadow, blurred once: the blur is the same wherever and in
// whatever colour the marker is drawn. The mask covers the shape's bounds
// plus 3σ; origin is where the shape's own (0, 0) falls in it.
struct BlurredMask {
    QImage mask;
    QPointF origin;

    static BlurredMask of(const QPainterPath& path, double sigma)
    {
        // The margin leaves room for the blur's 3σ reach plus a pixel: σ = 7 gives 22 on every
        // side.
        const double margin = std::ceil(3.0 * sigma) + 1.0;
        const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
        // One extra pixel covers the fractional part that the size conversion drops.
        QImage canvas(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::black);
        p.end();
        // The negated top left is where the path's origin lands in the mask.
        return {gaussianBlurAlpha(canvas, sigma), -bounds.topLeft()};
    }

    // The mask in one colour.
    QImage tinted(const QColor& color) const
    {
        QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
        return image;
    }
};

// Shadows in a fixed colour: tinted once as well.
struct Shadow {
    BlurredMask blurred;
    QImage image;
    Shadow(const QPainterPath& path, double sigma, const QColor& color)
        : blurred(BlurredMask::of(path, sigma)), image(blurred.tinted(color))
    {
    }
    // Subtracting the mask's origin places the path's (0, 0) at shapeOrigin.
    void draw(QPainter& painter, QPointF shapeOrigin) const { painter.drawImage(shapeOrigin - blurred.origin, image); }
};

QColor blackAt(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QColor whiteAt(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// The teardrop around a head centre at (0, 0).
QPainterPath teardropPath()
{
    // With the tip 37.32 below the origin, the head centre falls on (0, 0). The cached masks are
    // therefore drawn at the head centre plus an offset.
    return TeardropShape(QPointF(0.0, TeardropShape::kHeadCenterDistance), Qt::black).createPath();
}

QPainterPath circlePath(QPointF center, double radius)
{
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// A translucent outline of a fixed shape, stroked once per device scale and
// then drawn as an image: the raster engine outlines a translucent stroke
// anew on every draw, which costs far more than the rest of a marker.
class CachedOutline {
public:
    CachedOutline(QPainterPath path, QPen pen) : m_path(std::move(path)), m_pen(std::move(pen))
    {
        const double margin = m_pen.widthF() + 1.0;
        m_bounds = m_path.boundingRect().adjusted(-margin, -margin, margin, margin);
    }

    // Draws the outline with the shape's own (0, 0) at origin.
    void draw(QPainter& painter, QPointF origin) const
    {
        // The device scale is rounded up to half steps and is at least 1: 1.25 gives 1.5 and 2
        // stays 2. Each step gets its own cached image.
        const double scale = std::max(1.0, std::ceil(painter.deviceTransform().m11() * 2.0) / 2.0);
        QImage& image = m_images[scale];
        if (image.isNull()) {
            image = QImage((m_bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(-m_bounds.topLeft());
            p.strokePath(m_path, m_pen);
            p.end();
            // With the pixel ratio set, the image is drawn at its logical size, so the
            // high-resolution stroke lands on the shape's bounds.
            image.setDevicePixelRatio(scale);
        }
        painter.drawImage(origin + m_bounds.topLeft(), image);
    }

private:
    QPainterPath m_path;
    QPen m_pen;
    QRectF m_bounds;
    mutable std::map<double, QImage> m_images; // UI thread only
};

QImage inColor(const QImage& source, const QColor& color)
{
    QImage result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the source's alpha and replaces its colour with the given one.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

QPen outlinePen(Qt::PenJoinStyle join = Qt::BevelJoin)
{
    QPen pen(whiteAt(0.95), 1.5);
    pen.setJoinStyle(join);
    return pen;
}

} // namespace

double relativeLuminance(const QColor& color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

QColor markerContentColorForLuminance(double luminance)
{
    // Yellow (1, 1, 0) gives 0.9278 and black content; pure blue gives 0.0722 and white content.
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor markerContentColor(const QColor& fill)
{
    return markerContentColorForLuminance(relativeLuminance(fill));
}

QPainterPath TeardropShape::createPath() const
{
    const QPointF c = headCenter();
    QPainterPath path;
    // The arc starts at 210°, r·sin60 left of the centre and r/2 below it: (c.x − 17.32, c.y + 10)
    // for a radius of 20.
    path.moveTo(c.x() - kHeadRadius * kSin60, c.y() + kHeadRadius * 0.5);
    // From 210° to −30° (Qt's angles run counter-clockwise, y up): 240° over
    // the top of the head.
    path.arcTo(QRectF(c.x() - kHeadRadius, c.y() - kHeadRadius, 2 * kHeadRadius, 2 * kHeadRadius), 210.0, -240.0);
    // The arc ends at −30°, mirrored on the right; the line to the tip and the closing line finish
    // the body.
    path.lineTo(m_tip);
    path.closeSubpath();
    return path;
}

void TeardropShape::draw(QPainter& painter) const
{
    // These are built once on first use and shared by every teardrop. They are positioned per draw
    // through the head centre, so only the offsets below vary.
    static const Shadow outer(teardropPath(), 7.0, blackAt(0.16));
    static const Shadow inner(teardropPath(), 2.5, blackAt(0.20));
    static const BlurredMask glow = BlurredMask::of(teardropPath(), 6.0);

    const QPointF c = headCenter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shadows go first so the body covers them; their offsets push them 4 and 1.5 below the head.
    outer.draw(painter, c + QPointF(0.0, 4.0));
    inner.draw(painter, c + QPointF(0.0, 1.5));
    if (m_glow) {
        QColor glowColor = m_fill;
        glowColor.setAlphaF(0.35f);
        // The glow mask is shared, but it is tinted anew on each draw because its colour is the
        // fill's at 0.35 alpha.
        painter.drawImage(c + QPointF(0.0, 2.0) - glow.origin, glow.tinted(glowColor));
    }
    static const CachedOutline outline(teardropPath(), outlinePen(Qt::RoundJoin));
    painter.fillPath(createPath(), m_fill);
    outline.draw(painter, c);

    const QColor content = markerContentColor(m_fill);
    if (!m_icon.isNull()) {
        // The icon is recoloured to the content colour and fitted into the 40 × 40 square of the
        // head.
        painter.drawImage(QRectF(c.x() - 20.0, c.y() - 20.0, 40.0, 40.0), inColor(m_icon, content));
    } else if (m_label) {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(content);
        painter.setLayoutDirection(Qt::LeftToRight);
        // A box far larger than the head centres the one-line label on it, and TextDontClip lets
        // longer text spill out.
        const QRectF box(c.x() - 100.0, c.y() - 50.0, 200.0, 100.0);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, *m_label);
    }
    // Restoring undoes the render hint, font, pen and layout direction set here, so the caller's
    // painter is left unchanged.
    painter.restore();
}

void TeardropCircleShape::draw(QPainter& painter) const
{
    static const Shadow far(circlePath({0.0, 0.0}, 11.5), 5.0, blackAt(0.16));
    static const Shadow near(circlePath({0.0, 0.0}, 11.5), 2.0, blackAt(0.20));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadows sit 2.5 and 1 below the centre (12, 12). The outline and body use radius 11.25,
    // slightly inside the shadows' 11.5.
    far.draw(painter, {12.0, 14.5});
    near.draw(painter, {12.0, 13.0});
    static const QPainterPath body = circlePath({12.0, 12.0}, 11.25);
    static const CachedOutline outline(circlePath({0.0, 0.0}, 11.25), outlinePen());
    painter.fillPath(body, m_fill);
    outline.draw(painter, {12.0, 12.0});
    painter.restore();
}

void drawSplitMemberCircle(QPainter& painter, const QColor& fill, const QImage& icon)
{
    static const Shadow shadow(circlePath({0.0, 0.0}, 17.5), 4.0, blackAt(0.16));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shadow.draw(painter, {18.0, 20.0});
    static const CachedOutline ring(circlePath({0.0, 0.0}, 17.25), outlinePen());
    static const QPainterPath body = circlePath({18.0, 18.0}, 16.5);
    // The outline is drawn before the body. Its 1.5 stroke at radius 17.25 reaches in to 16.5,
    // exactly where the body's edge is, so the body covers none of it.
    ring.draw(painter, {18.0, 18.0});
    painter.fillPath(body, fill);
    if (!icon.isNull())
        painter.drawImage(QRectF(0.0, 0.0, 36.0, 36.0), inColor(icon, markerContentColor(fill)));
    painter.restore();
}

} // namespace quorvel
