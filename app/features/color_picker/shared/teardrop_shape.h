#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace quorvel {

// The sRGB relative luminance (0 black, 1 white).
double relativeLuminance(const QColor& color);
// Black or white, whichever reads on the fill: black above a relative
// luminance of 0.5.
QColor markerContentColorForLuminance(double luminance);
QColor markerContentColor(const QColor& fill);

// The marker of a colour point: a round head standing on a tip, the tip
// touching the picked position. 40 wide and 57.32 tall; in a box of that size
// anchored at its bottom centre the tip is (20, 57.32).
class TeardropShape {
public:
    static constexpr double kHeadRadius = 20.0;
    static constexpr double kHeadCenterDistance = 37.32;
    static constexpr double kWidth = 40.0;
    static constexpr double kHeight = 57.32;

    TeardropShape(QPointF tip, QColor fill, bool glow = false, std::optional<QString> label = std::nullopt,
                  QImage icon = {})
        : m_tip(tip), m_fill(fill), m_glow(glow), m_label(std::move(label)), m_icon(std::move(icon))
    {
    }

    QPointF tip() const { return m_tip; }
    QColor fill() const { return m_fill; }
    QPointF headCenter() const { return m_tip - QPointF(0.0, kHeadCenterDistance); }
    // The head's arc over the top from 60° below either side, then the tip.
    QPainterPath createPath() const;
    // Shadows, glow, body, outline, then the icon (which wins over a label)
    // or the label in the content colour.
    void draw(QPainter& painter) const;

private:
    QPointF m_tip;
    QColor m_fill;
    bool m_glow;
    std::optional<QString> m_label;
    QImage m_icon;
};

// The small marker shown while the wheel is previewed: drawn in a 24 × 24
// box around (12, 12).
class TeardropCircleShape {
public:
    explicit TeardropCircleShape(QColor fill) : m_fill(fill) {}
    void draw(QPainter& painter) const;

private:
    QColor m_fill;
};

// A member of a merged group while the group is split apart: drawn in a
// 36 × 36 box around (18, 18), the light's icon over the fill.
void drawSplitMemberCircle(QPainter& painter, const QColor& fill, const QImage& icon);

} // namespace quorvel
