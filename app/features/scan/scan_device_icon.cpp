/*
 * A QML item that draws one image recoloured to a single colour. The tinted copy is rebuilt
 * whenever the image or colour changes, and paint only scales that cached copy to the item's size.
 */
#include "features/scan/scan_device_icon.h"

#include <QPainter>

namespace quorvel {
namespace {

QImage tinted(const QImage& source, const QColor& color)
{
    if (source.isNull())
        return {};
    // SourceIn keeps each pixel's alpha and replaces its colour, so the shape survives in the new
    // colour; an image with no alpha is filled completely.
    QImage result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace

ScanDeviceIcon::ScanDeviceIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ScanDeviceIcon::setImage(const QImage& image)
{
    if (image == m_image)
        return;
    m_image = image;
    m_tinted = tinted(m_image, m_color);
    Q_EMIT imageChanged();
    update();
}

void ScanDeviceIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_tinted = tinted(m_image, m_color);
    Q_EMIT colorChanged();
    update();
}

void ScanDeviceIcon::paint(QPainter* painter)
{
    // Nothing is drawn until an image is set.
    if (m_tinted.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_tinted);
}

} // namespace quorvel
