#include "core/color/hue_palette_stop.h"

#include "core/color/display_color.h"

#include <cmath>

namespace quorvel {
namespace {

// Fixed notation with four decimals, whatever the user's locale.
QString fourDecimals(double v)
{
    return QString::number(v, 'f', 4);
}

// round(c × 255), half away from zero.
long byteOf(double c)
{
    return std::lround(c * 255.0);
}

} // namespace

QString HuePaletteTokenCodec::pointColorToken(QPointF point, const QColor& color)
{
    return fourDecimals(point.x()) + u',' + fourDecimals(point.y()) + u','
        + QString::number(byteOf(DisplayColor::red(color))) + u','
        + QString::number(byteOf(DisplayColor::green(color))) + u','
        + QString::number(byteOf(DisplayColor::blue(color)));
}

} // namespace quorvel
