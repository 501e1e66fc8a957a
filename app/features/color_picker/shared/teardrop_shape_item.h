#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace quorvel {

// A teardrop marker as a QML item of 40 × 57.32, standing on its bottom
// centre. It repaints when its colour, glow, label or icon changes, never
// when it moves.
class TeardropShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY appearanceChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QImage icon READ icon WRITE setIcon NOTIFY appearanceChanged)

public:
    explicit TeardropShapeItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Draws the glow.
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // Empty: none.
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    QColor m_color{Qt::white};
    bool m_selected = false;
    QString m_label;
    QImage m_icon;
};

} // namespace quorvel
