/*
 * Draws one wave whose shape comes from the style for the current level: a sine with wave.cycles
 * periods, scaled by a half-sine envelope so it flattens to the midline at both ends. It is
 * stroked twice as a soft glow and then once as a line, with colours and widths chosen by the
 * selected flag. Both setters repaint only when the value actually changes.
 */
#include "features/rhythm/rhythm_wave_painter.h"

#include "features/rhythm/rhythm_view_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quorvel {

RhythmWavePainter::RhythmWavePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RhythmWavePainter::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
    update();
}

void RhythmWavePainter::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT selectedChanged();
    update();
}

void RhythmWavePainter::paint(QPainter* painter)
{
    const double w = width();
    const double h = height();
    // A 6 px margin is kept on each side so the round caps and the wide glow stay inside the item.
    // For example, width 112 gives usable 100, and the points run from x 6 to x 106.
    const double usable = w - 12.0;
    if (usable <= 0 || h <= 0)
        return;
    const RhythmViewStyle::Wave wave = RhythmViewStyle::waveFor(m_level);
    const double mid = h / 2.0;
    QPainterPath path;
    for (int x = 0; x <= int(usable); ++x) {
        const double t = x / usable;
        // The envelope sin(pi·t) is 0 at both ends and 1 in the middle. For example, amplitude 10,
        // cycles 2 and t 0.125 give 0.383·10·1 ≈ 3.8 px above mid, since Qt's y axis grows
        // downward.
        const QPointF p(x + 6.0, mid - std::sin(std::numbers::pi * t) * wave.amplitude *
                                          std::sin(2.0 * std::numbers::pi * wave.cycles * t));
        if (x == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The glow: a wide translucent stroke stands in for the blurred one.
    const QColor glow = m_selected ? QColor(0x2F, 0x6B, 0xFF, 153) : QColor(255, 255, 255, 31);
    // Pass 0 is 1.8 times wider at 45% of the glow's alpha, and pass 1 uses the base width at full
    // alpha. When selected, that is 12.6 px and then 7.0 px, both under the final line.
    for (int pass = 0; pass < 2; ++pass) {
        QColor faint = glow;
        faint.setAlphaF(glow.alphaF() * (pass == 0 ? 0.45 : 1.0));
        QPen pen(faint, (m_selected ? 7.0 : 4.5) * (pass == 0 ? 1.8 : 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->strokePath(path, pen);
    }
    const QPen line(m_selected ? QColor(255, 255, 255) : QColor(255, 255, 255, 166), m_selected ? 3.8 : 2.8,
                    Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(path, line);
}

}  // namespace quorvel

#include "moc_rhythm_wave_painter.cpp"
