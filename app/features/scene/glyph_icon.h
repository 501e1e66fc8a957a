#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

namespace quorvel {

// One glyph of the room pages, drawn from its bundled SVG in `color`. Glyphs
// are named by their code point in the Material icon font, the way area
// records store them; an unknown code point draws the light bulb.
class GlyphIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString source READ source NOTIFY glyphChanged)

public:
    explicit GlyphIcon(QQuickItem* parent = nullptr);

    int glyph() const { return m_glyph; }
    void setGlyph(int glyph);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The SVG resource drawn for the glyph.
    QString source() const { return sourceFor(m_glyph); }
    static QString sourceFor(int glyph);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void glyphChanged();
    void colorChanged();

private:
    int m_glyph = 0;
    QColor m_color{Qt::white};
};

} // namespace quorvel
