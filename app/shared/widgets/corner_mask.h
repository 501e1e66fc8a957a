#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace quorvel {

// Paints the outside of a rounded box in the colour behind it: the software
// renderer cannot mask a picture to rounded corners, so the corners are
// covered instead. Set `topOnly` for boxes rounded only at the top.
class CornerMask : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius MEMBER m_radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool topOnly MEMBER m_topOnly WRITE setTopOnly NOTIFY changed)

public:
    explicit CornerMask(QQuickItem* parent = nullptr);
    void setColor(const QColor& color);
    void setRadius(double radius);
    void setTopOnly(bool topOnly);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor m_color{Qt::black};
    double m_radius = 12.0;
    bool m_topOnly = false;
};

} // namespace quorvel
