#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>

namespace quorvel {

// What GradientFill paints, for items that draw several fills into one picture.
struct GradientBox {
    QList<QColor> colors;
    QList<double> positions;
    bool radial = false;
    QPointF begin{-1, -1};
    QPointF end{1, 1};
    QPointF center{0, 0};
    double radius = 0.5;
    double cornerRadius = 0;
    QColor baseColor{Qt::transparent};
};

// Paints `box` over (0, 0, size) as GradientFill draws it.
void paintGradientBox(QPainter* painter, QSizeF size, const GradientBox& box);

// A rounded box filled with a linear or radial gradient whose stop count may
// change every frame (scene animations). Positions are alignments: (-1, -1)
// the top-left corner, (1, 1) the bottom-right; a radial radius is a share
// of the box's shorter side. Without positions the stops are spread evenly;
// one colour fills flat, none leaves only `baseColor`.
class GradientFill : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colorsValue WRITE setColorsValue NOTIFY changed)
    Q_PROPERTY(QVariantList positions READ positionsValue WRITE setPositionsValue NOTIFY changed)
    Q_PROPERTY(bool radial MEMBER m_radial WRITE setRadial NOTIFY changed)
    Q_PROPERTY(QPointF begin MEMBER m_begin WRITE setBegin NOTIFY changed)
    Q_PROPERTY(QPointF end MEMBER m_end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(QPointF center MEMBER m_center WRITE setCenter NOTIFY changed)
    Q_PROPERTY(double radius MEMBER m_radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double cornerRadius MEMBER m_cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(QColor baseColor MEMBER m_baseColor WRITE setBaseColor NOTIFY changed)

public:
    explicit GradientFill(QQuickItem* parent = nullptr);

    const QList<QColor>& colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);
    void setRadial(bool radial);
    void setBegin(QPointF begin);
    void setEnd(QPointF end);
    void setCenter(QPointF center);
    void setRadius(double radius);
    void setCornerRadius(double radius);
    void setBaseColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

protected:
    // A hidden fill is not painted; it paints when it shows again.
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QVariantList colorsValue() const;
    void setColorsValue(const QVariantList& colors);
    QVariantList positionsValue() const;
    void setPositionsValue(const QVariantList& positions);
    void touch();

    QList<QColor> m_colors;
    QList<double> m_positions;
    bool m_radial = false;
    QPointF m_begin{-1, -1};
    QPointF m_end{1, 1};
    QPointF m_center{0, 0};
    double m_radius = 0.5;
    double m_cornerRadius = 0;
    QColor m_baseColor{Qt::transparent};
};

} // namespace quorvel
