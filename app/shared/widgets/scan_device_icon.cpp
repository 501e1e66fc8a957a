/*
 * Paints a light's icon in a Quick item from a cached image. Each setter stores its value,
 * rebuilds m_drawn through remake and emits its own signal, so paint only scales that cached image
 * to the item. Tinting keeps the picture's alpha and replaces its colours with m_color. With no
 * picture and useFallback set, paint renders the bundled vector glyph at the item's size and tints
 * it the same way.
 */
#include "shared/widgets/scan_device_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quorvel {
namespace {

// SourceIn paints the fill colour only where the picture has alpha, so its shape and soft edges
// stay while every colour becomes `color`. The conversion first gives an alpha channel to pictures
// that lack one. A null picture stays null.
QImage inColor(const QImage& source, const QColor& color)
{
    if (source.isNull())
        return {};
    QImage result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace

const QString ScanDeviceIcon::kFallbackGlyph = QStringLiteral(":/quorvel/widgets/device_fallback_icon.svg");

ScanDeviceIcon::ScanDeviceIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ScanDeviceIcon::setImage(const QImage& image)
{
    // An unchanged value neither rebuilds the drawn image nor emits; every setter works this way.
    if (image == m_image)
        return;
    m_image = image;
    remake();
    Q_EMIT imageChanged();
}

void ScanDeviceIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    remake();
    Q_EMIT colorChanged();
}

void ScanDeviceIcon::setTinted(bool tinted)
{
    if (tinted == m_tinted)
        return;
    m_tinted = tinted;
    remake();
    Q_EMIT tintedChanged();
}

void ScanDeviceIcon::setUseFallback(bool use)
{
    if (use == m_useFallback)
        return;
    m_useFallback = use;
    remake();
    Q_EMIT useFallbackChanged();
}

void ScanDeviceIcon::remake()
{
    // Untinted, the drawn image is the picture itself, so m_drawn is null exactly when m_image is.
    m_drawn = m_tinted ? inColor(m_image, m_color) : m_image;
    update();
}

void ScanDeviceIcon::paint(QPainter* painter)
{
    if (m_drawn.isNull() && m_useFallback) {
        // Drawn at the item's size each time: the glyph is a vector.
        QImage glyph(QSize(int(width()), int(height())), QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        QPainter glyphPainter(&glyph);
        QSvgRenderer(kFallbackGlyph).render(&glyphPainter);
        glyphPainter.end();
        painter->drawImage(QPointF(0, 0), inColor(glyph, m_color));
        return;
    }
    if (m_drawn.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the item's full rectangle; the picture's aspect ratio is not kept.
    painter->drawImage(QRectF(0, 0, width(), height()), m_drawn);
}

} // namespace quorvel

#include "moc_scan_device_icon.cpp"
