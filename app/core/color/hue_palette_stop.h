#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

namespace quorvel {

// Text forms of palette stops. A stop token is "x,y,r,g,b": the display point
// with four decimals, then the colour's 8-bit channels, so that two stops that
// look the same on the wheel give the same text.
class HuePaletteTokenCodec {
public:
    // (0.25, -0.5) with (1.0, 0.5, 0.0) gives "0.2500,-0.5000,255,128,0".
    static QString pointColorToken(QPointF point, const QColor& color);
};

// One colour stop of a special palette: its display point on the special
// wheel and the display colour it shows there.
class HuePaletteStop {
public:
    HuePaletteStop(QPointF point, const QColor& color) : m_point(point), m_color(color) {}

    QPointF point() const { return m_point; }
    QColor color() const { return m_color; }

    QString toCacheToken() const { return HuePaletteTokenCodec::pointColorToken(m_point, m_color); }

private:
    QPointF m_point;
    QColor m_color;
};

} // namespace quorvel
