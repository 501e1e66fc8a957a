#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace quorvel {

// A light's icon: in one colour (the picture's shape filled with `color`, the
// way the scan page and lit tiles show it), or with `tinted` off in the
// picture's own colours. Draws nothing while the light has no picture
// (`hasImage` false).
class ScanDeviceIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY tintedChanged)
    Q_PROPERTY(bool useFallback READ useFallback WRITE setUseFallback NOTIFY useFallbackChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit ScanDeviceIcon(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool tinted() const { return m_tinted; }
    void setTinted(bool tinted);
    bool hasImage() const { return !m_image.isNull(); }
    // Without a picture, draw the bundled light glyph in `color` instead.
    bool useFallback() const { return m_useFallback; }
    void setUseFallback(bool use);
    static const QString kFallbackGlyph;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void imageChanged();
    void colorChanged();
    void tintedChanged();
    void useFallbackChanged();

private:
    void remake();

    QImage m_image;
    QImage m_drawn; // m_image, in m_color when tinted; made when any changes
    QColor m_color{Qt::white};
    bool m_tinted = true;
    bool m_useFallback = false;
};

} // namespace quorvel
