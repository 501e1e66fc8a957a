#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace quorvel {

// A light's icon in one colour: the picture's shape filled with `color`, the
// way the scan page shows every kind of light alike. Draws nothing while the
// light has no picture (`hasImage` false).
class ScanDeviceIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit ScanDeviceIcon(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void imageChanged();
    void colorChanged();

private:
    QImage m_image;
    QImage m_tinted; // m_image in m_color, made when either changes
    QColor m_color{Qt::white};
};

} // namespace quorvel
