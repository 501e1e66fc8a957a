/*
 * Paints one palette tile: the setters store their inputs and request a repaint only when a value
 * changes, and paint draws from the stored fields. Painting happens inside the item, inset by the
 * glow width, in this order: halo rings, then the palette gradient, then the border on top.
 */
#include "features/rhythm/rhythm_palette_tile_painter.h"

#include "shared/widgets/gradient_fill.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel {

RhythmPaletteTilePainter::RhythmPaletteTilePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RhythmPaletteTilePainter::setColors(const QVariantList& colors)
{
    // An entry that does not convert to a valid QColor is left out of the painted list, while the
    // colors property still reads back the raw list as given.
    QList<QColor> parsed;
    parsed.reserve(colors.size());
    for (const QVariant& value : colors) {
        const QColor colour = value.value<QColor>();
        if (colour.isValid())
            parsed.append(colour);
    }
    // Change is judged on the parsed colours, so a new list that parses to the same colours keeps
    // the old raw values and emits nothing.
    if (parsed == m_colors)
        return;
    m_colorValues = colors;
    m_colors = std::move(parsed);
    Q_EMIT colorsChanged();
    update();
}

void RhythmPaletteTilePainter::setSelection(qreal selection)
{
    selection = std::clamp<qreal>(selection, 0.0, 1.0);
    // Adding 1 keeps qFuzzyCompare usable near zero, where a zero operand only ever matches exact
    // zero.
    if (qFuzzyCompare(selection + 1.0, m_selection + 1.0))
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    update();
}

void RhythmPaletteTilePainter::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RhythmPaletteTilePainter::setGlow(qreal glow)
{
    if (qFuzzyCompare(glow + 1.0, m_glow + 1.0))
        return;
    m_glow = std::max<qreal>(0.0, glow);
    Q_EMIT glowChanged();
    update();
}

void RhythmPaletteTilePainter::paint(QPainter* painter)
{
    // A 100×60 item with glow 8 gives an 84×44 tile at (8, 8); a size that leaves no width or
    // height paints nothing.
    const QRectF tile(m_glow, m_glow, width() - 2 * m_glow, height() - 2 * m_glow);
    if (tile.width() <= 0 || tile.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);

    // The glow: rings fading outwards stand in for a blur.
    if (m_selection > 0 && m_glow > 0) {
        constexpr int kRings = 8;
        // Outermost ring first: ring 8 spreads the full glow at alpha 0.10 × 0.125 × selection,
        // and ring 1 spreads glow/8 at 0.10 × selection, so the overlapping fills grow stronger
        // towards the tile.
        for (int ring = kRings; ring >= 1; --ring) {
            const qreal spread = m_glow * ring / kRings;
            const qreal fade = 1.0 - qreal(ring - 1) / kRings;
            QColor glow(255, 255, 255);
            glow.setAlphaF(0.10 * fade * m_selection);
            QPainterPath halo;
            halo.addRoundedRect(tile.adjusted(-spread, -spread, spread, spread), m_radius + spread,
                                 m_radius + spread);
            painter->fillPath(halo, glow);
        }
    }

    // Every colour of the palette, corner to corner.
    GradientBox fill;
    fill.colors = m_colors;
    fill.cornerRadius = m_radius;
    painter->save();
    painter->translate(tile.topLeft());
    paintGradientBox(painter, tile.size(), fill);
    painter->restore();

    // Selection 0 gives a 1-pixel border at alpha 0.15; selection 1 gives a 3-pixel border at
    // alpha 1.0.
    const qreal borderWidth = 1.0 + 2.0 * m_selection;
    QColor border(255, 255, 255);
    border.setAlphaF(0.15 + 0.85 * m_selection);
    painter->setPen(QPen(border, borderWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = borderWidth / 2;
    painter->drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, m_radius - inset),
                             std::max<qreal>(0, m_radius - inset));
}

}  // namespace quorvel

#include "moc_rhythm_palette_tile_painter.cpp"
