/*
 * Turns the stored ARGB integer into a QColor, formats all five values as text, and hashes them.
 */
#include "core/color/xyy_color_data.h"

namespace quorvel {

QColor XyyColorData::rgbColor() const
{
    // Only the low 32 bits count: 0xff102030 gives alpha 255, red 16, green 32, blue 48.
    return QColor::fromRgba(QRgb(std::uint32_t(m_rgb)));
}

QString XyyColorData::toString() const
{
    return QStringLiteral("XyyColorData(x: ") + DisplayColor::formatNumber(m_x) + QStringLiteral(", y: ")
        + DisplayColor::formatNumber(m_y) + QStringLiteral(", rgb: ") + DisplayColor::format(rgbColor())
        + QStringLiteral(", normalized: (") + DisplayColor::formatNumber(m_normalizedX) + QStringLiteral(", ")
        + DisplayColor::formatNumber(m_normalizedY) + QStringLiteral("))");
}

size_t qHash(const XyyColorData& data, size_t seed) noexcept
{
    // Combines the same five fields operator== compares, so equal values hash alike.
    return ::qHash(data.x(), seed) ^ ::qHash(data.y(), seed) ^ ::qHash(qint64(data.rgb()), seed)
        ^ ::qHash(data.normalizedX(), seed) ^ ::qHash(data.normalizedY(), seed);
}

} // namespace quorvel
