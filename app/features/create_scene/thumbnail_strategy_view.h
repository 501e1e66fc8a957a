#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>

namespace quorvel {

// Draws what ThumbnailStrategyFactory chooses for the creation page's header
// circle, clipped to the circle: the photo cropped to cover, the edited
// scene's stored thumbnail, or a gradient of the colours from top-left to
// bottom-right. A picture that cannot be decoded falls back to the gradient
// (the photo to blue and purple, the thumbnail to the colours). Chosen again
// whenever an input changes; pictures are decoded at the displayed size.
class ThumbnailStrategyView : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colorsValue WRITE setColorsValue NOTIFY inputsChanged)
    Q_PROPERTY(QString imageFile READ imageFile WRITE setImageFile NOTIFY inputsChanged)
    // Negative: no scene is being edited.
    Q_PROPERTY(int sceneId READ sceneId WRITE setSceneId NOTIFY inputsChanged)
    // "imageFile", "scene" or "gradient": the strategy chosen.
    Q_PROPERTY(QString strategy READ strategy NOTIFY shownChanged)
    // "photo", "thumbnail" or "gradient": what is drawn after any fallback.
    Q_PROPERTY(QString shown READ shown NOTIFY shownChanged)

public:
    explicit ThumbnailStrategyView(QQuickItem* parent = nullptr);

    const QString& imageFile() const { return m_imageFile; }
    void setImageFile(const QString& file);
    int sceneId() const { return m_sceneId; }
    void setSceneId(int id);
    void setColors(const QList<QColor>& colors);
    const QString& strategy() const { return m_strategy; }
    const QString& shown() const { return m_shown; }
    const QList<QColor>& gradient() const { return m_gradient; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void inputsChanged();
    void shownChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QVariantList colorsValue() const;
    void setColorsValue(const QVariantList& colors);
    void rebuild();
    QSize pixelSize() const;

    QList<QColor> m_colors;
    QString m_imageFile;
    int m_sceneId = -1;
    QString m_strategy;
    QString m_shown;
    QImage m_picture;
    QList<QColor> m_gradient;
};

} // namespace quorvel
