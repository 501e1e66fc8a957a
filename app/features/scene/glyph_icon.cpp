/*
 * Draws one glyph as a tinted vector picture: the code point picks a bundled SVG resource, which
 * paint() renders into an offscreen image and then recolours. Changing the glyph or the colour
 * schedules a repaint and notifies QML, and source follows the glyph.
 */
#include "features/scene/glyph_icon.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace quorvel {

GlyphIcon::GlyphIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Smooths the edges where the painted image is placed into the scene.
    setAntialiasing(true);
}

QString GlyphIcon::sourceFor(int glyph)
{
    // Built once, on first use. A code point that is not listed gets the light bulb picture
    // through value()'s default.
    static const QHash<int, QString> names = {
        {0xF62A, QStringLiteral("sofa")},           {0xF5B4, QStringLiteral("bed")},
        {0xF0247, QStringLiteral("teddy_bear")},    {0xF025D, QStringLiteral("television")},
        {0xF661, QStringLiteral("briefcase")},      {0xF0108, QStringLiteral("silverware")},
        {0xF693, QStringLiteral("grill")},          {0xF01CD, QStringLiteral("stairs")},
        {0xF855, QStringLiteral("lightbulb")},      {0xE37C, QStringLiteral("lightbulb_outline")},
        {0xF00D, QStringLiteral("pencil")},         {0xE10E, QStringLiteral("brightness_low")},
        {0xE10D, QStringLiteral("brightness_high")}, {0xF0289, QStringLiteral("view_in_room")},
        {0xF579, QStringLiteral("chevron_forward")}, {0xF7BD, QStringLiteral("graphic_eq")},
        {0xE33D, QStringLiteral("warning")},        {0xE047, QStringLiteral("add")},
        {0xF020B, QStringLiteral("system_update")}, {0xE3E1, QStringLiteral("mic")},
        {0xF854, QStringLiteral("lightbulb_off")},  {0xF858, QStringLiteral("light_strip")},
        {0xF0258, QStringLiteral("swap_direction")}, {0xE16A, QStringLiteral("close")},
    };
    return QStringLiteral(":/quorvel/scene/icons/") + names.value(glyph, QStringLiteral("lightbulb"))
        + QStringLiteral(".svg");
}

void GlyphIcon::setGlyph(int glyph)
{
    // An equal value returns early, so a no-op assignment causes no repaint and no signal.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
    Q_EMIT glyphChanged();
}

void GlyphIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void GlyphIcon::paint(QPainter* painter)
{
    // Rounds the fractional item size up so the image covers the whole item. A zero width or
    // height draws nothing.
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty())
        return;
    // The glyph's shape, then filled with the colour (its alpha included).
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter shape(&image);
    QSvgRenderer(source()).render(&shape);
    // SourceIn keeps the fill colour only where the SVG drew pixels, weighted by their alpha. The
    // shape takes m_color and its background stays transparent.
    shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shape.fillRect(image.rect(), m_color);
    // Ends painting on the image before it is drawn, so all rendering is finished in it.
    shape.end();
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace quorvel

#include "moc_glyph_icon.cpp"
