#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>

namespace quorvel {

// A music palette's tile: every colour of the palette spread evenly along a
// top-left to bottom-right gradient (one colour fills the tile), a border,
// and, as `selection` goes from 0 to 1, a thicker white border and a soft
// white glow. The item is the tile plus `glow` on every side, which the glow
// paints into.
class RhythmPaletteTilePainter : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(qreal selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal glow READ glow WRITE setGlow NOTIFY glowChanged)
public:
    explicit RhythmPaletteTilePainter(QQuickItem* parent = nullptr);

    QVariantList colors() const { return m_colorValues; }
    void setColors(const QVariantList& colors);
    qreal selection() const { return m_selection; }
    void setSelection(qreal selection);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal glow() const { return m_glow; }
    void setGlow(qreal glow);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorsChanged();
    void selectionChanged();
    void radiusChanged();
    void glowChanged();

private:
    QVariantList m_colorValues;
    QList<QColor> m_colors;
    qreal m_selection = 0.0;
    qreal m_radius = 14.0;
    qreal m_glow = 8.0;
};

}  // namespace quorvel
