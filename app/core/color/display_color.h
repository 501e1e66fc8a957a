#pragma once

#include <QColor>
#include <QLocale>
#include <QRgba64>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quorvel {

// Display colours are QColor values in sRGB. Qt stores 16 bits per channel but
// hands them out as float; colour maths reads and builds them in double.
namespace DisplayColor {

inline double red(const QColor& c) { return c.rgba64().red() / 65535.0; }
inline double green(const QColor& c) { return c.rgba64().green() / 65535.0; }
inline double blue(const QColor& c) { return c.rgba64().blue() / 65535.0; }
inline double alpha(const QColor& c) { return c.rgba64().alpha() / 65535.0; }

// Channels 0..1 (clamped; not-a-number reads as 0).
inline QColor fromRgbF(double r, double g, double b, double a = 1.0)
{
    auto word = [](double v) {
        if (!(v > 0.0))
            return quint16(0);
        return quint16(std::lround(std::min(v, 1.0) * 65535.0));
    };
    return QColor::fromRgba64(word(r), word(g), word(b), word(a));
}

// "Color(0xAARRGGBB)"
inline QString format(const QColor& c)
{
    return QStringLiteral("Color(0x%1)").arg(c.rgba(), 8, 16, QLatin1Char('0'));
}

// Numbers in colour texts: the shortest form that reads back as the same double.
inline QString formatNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace DisplayColor
} // namespace quorvel
