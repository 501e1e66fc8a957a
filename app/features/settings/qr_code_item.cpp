/*
 * Encodes the text as a QR code once per change and paints it as black squares on white. setText
 * stores one bool per module, row by row, and paint scales the square code to the item's smaller
 * side.
 */
#include "features/settings/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace quorvel {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Antialiasing is off so module edges stay sharp.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_size = 0;
    m_modules.clear();
    const QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty()) {
        // The unique_ptr frees the encoder's result on every path; the arguments ask for an
        // automatic version, level M, 8-bit mode and case-sensitive text.
        std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        if (code && code->width > 0) {
            m_size = code->width;
            m_modules.resize(m_size * m_size);
            for (int i = 0; i < m_size * m_size; ++i)
                m_modules[i] = code->data[i] & 1;
        }
    }
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (m_size == 0)
        return;
    // Worked example: a 200 by 150 item and a 25-module code give 6-point modules that fill the
    // top-left 150 square.
    const qreal module = std::min(width(), height()) / m_size;
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                painter->fillRect(QRectF(x * module, y * module, module, module), Qt::black);
        }
    }
}

} // namespace quorvel

#include "moc_qr_code_item.cpp"
