#pragma once

#include "shared/widgets/gradient_fill.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>

namespace quorvel {

// A base colour with gradient layers over it, flattened into one picture.
// Each layer is a GradientFill's box ({colors, positions, radial, begin,
// end, center, radius}) painted at `layerScale` of the size and scaled up
// with smoothing. Drawn as one opaque picture (with an opaque base), a
// frame that repaints part of the window copies it instead of blending
// every layer again.
class GradientStack : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY changed)
    Q_PROPERTY(QVariantList layers READ layersValue WRITE setLayersValue NOTIFY changed)
    Q_PROPERTY(double layerScale READ layerScale WRITE setLayerScale NOTIFY changed)

public:
    explicit GradientStack(QQuickItem* parent = nullptr);

    QColor baseColor() const { return m_baseColor; }
    void setBaseColor(const QColor& color);
    const QList<GradientBox>& layers() const { return m_layers; }
    double layerScale() const { return m_layerScale; }
    void setLayerScale(double scale);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QVariantList layersValue() const { return m_layersValue; }
    void setLayersValue(const QVariantList& layers);

    QColor m_baseColor{Qt::transparent};
    QVariantList m_layersValue;
    QList<GradientBox> m_layers;
    double m_layerScale = 1;
};

} // namespace quorvel
