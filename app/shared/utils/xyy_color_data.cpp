/*
 * Gives XyyColorData a QColor view of its packed ARGB value, a readable debug string and a hash
 * over all five stored values, plus the two number and colour formatters the string uses.
 */
#include "shared/utils/xyy_color_data.h"

#include <QLocale>

namespace quorvel {

QColor XyyColorData::rgbColor() const
{
    return QColor::fromRgba(QRgb(std::uint32_t(m_rgb)));
}

QString XyyColorData::toString() const
{
    return QStringLiteral("XyyColorData(x: ") + formatColorNumber(m_x) + QStringLiteral(", y: ")
        + formatColorNumber(m_y) + QStringLiteral(", rgb: ") + formatColor(rgbColor())
        + QStringLiteral(", normalized: (") + formatColorNumber(m_normalizedX) + QStringLiteral(", ")
        + formatColorNumber(m_normalizedY) + QStringLiteral("))");
}

size_t qHash(const XyyColorData& data, size_t seed) noexcept
{
    return ::qHash(data.x(), seed) ^ ::qHash(data.y(), seed) ^ ::qHash(qint64(data.rgb()), seed)
        ^ ::qHash(data.normalizedX(), seed) ^ ::qHash(data.normalizedY(), seed);
}

QString formatColorNumber(double value)
{
    // FloatingPointShortest prints the fewest digits that read back as the same double, so 0.3
    // prints as 0.3, not 0.29999999999999999.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString formatColor(const QColor& color)
{
    // Eight zero-padded lowercase hex digits in ARGB order: opaque red prints as
    // Color(0xffff0000).
    return QStringLiteral("Color(0x%1)").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace quorvel
