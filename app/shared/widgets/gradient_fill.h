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
    Q_PROPERTY(bool radial READ radial WRITE setRadial NOTIFY changed)
    Q_PROPERTY(QPointF begin READ begin WRITE setBegin NOTIFY changed)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY changed)

public:
    explicit GradientFill(QQuickItem* parent = nullptr);

    const QList<QColor>& colors() const { return m_box.colors; }
    void setColors(const QList<QColor>& colors);
    bool radial() const { return m_box.radial; }
    void setRadial(bool radial);
    QPointF begin() const { return m_box.begin; }
    void setBegin(QPointF begin);
    QPointF end() const { return m_box.end; }
    void setEnd(QPointF end);
    QPointF center() const { return m_box.center; }
    void setCenter(QPointF center);
    double radius() const { return m_box.radius; }
    void setRadius(double radius);
    double cornerRadius() const { return m_box.cornerRadius; }
    void setCornerRadius(double radius);
    QColor baseColor() const { return m_box.baseColor; }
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
    // Sets one of the box's fields; a change repaints.
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        touch();
    }
    void touch();

    GradientBox m_box;
};

} // namespace quorvel
