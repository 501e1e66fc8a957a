#pragma once

#include "core/color/hue_palette_stop.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The soft halo around a wheel of radius R in the wheel's hues: three blurred
// rings (glow width G = 1.15·R) on a square of side 2·(R + G + 112.5)
// centred on the wheel. As an item it is that square, ignores pointer input
// and is painted once per key into the picture cache.
class HueWheelGlow : public StaticPickerRasterItem {
    Q_OBJECT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY pictureChanged)
    Q_PROPERTY(bool isSpecial READ isSpecial WRITE setSpecial NOTIFY pictureChanged)
    Q_PROPERTY(QString sessionToken READ sessionTokenText WRITE setSessionTokenText NOTIFY pictureChanged)

public:
    static constexpr double kWidthFactor = 1.15;
    static constexpr double kMargin = 112.5;

    // The colours the rings sweep through: the given rim colours unless a
    // special palette's are degenerate, else the anchors' sampled rim or the
    // standard table.
    static QList<QColor> ringColors(const QList<QColor>& rimColors, bool special,
                                    const QList<HuePaletteStop>& anchors);
    static double side(double radius) { return 2.0 * (radius + kWidthFactor * radius + kMargin); }
    // Null for R ≤ 0. The image's centre is the wheel's centre.
    static QImage paint(double radius, const QList<QColor>& colors);
    // "glow:" R ":" G ":75.0:0.18:" special ":" + the palette part.
    static QString cacheKey(double radius, bool special, const QList<HuePaletteStop>& anchors,
                            const std::optional<QString>& sessionToken);

    explicit HueWheelGlow(QQuickItem* parent = nullptr);

    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool isSpecial() const { return m_special; }
    void setSpecial(bool special);
    const QList<HuePaletteStop>& anchors() const { return m_anchors; }
    void setAnchors(const QList<HuePaletteStop>& anchors);
    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    void setSessionToken(const std::optional<QString>& token);
    // The wheel's resolved rim (empty: none).
    const QList<QColor>& rimColors() const { return m_rimColors; }
    void setRimColors(const QList<QColor>& colors);

    QString cacheKey() const override { return cacheKey(m_radius, m_special, m_anchors, m_sessionToken); }

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintVector(QPainter& painter, QSizeF size) override;

private:
    QString sessionTokenText() const { return m_sessionToken.value_or(QString()); }
    void setSessionTokenText(const QString& token);

    double m_radius = 0.0;
    bool m_special = false;
    QList<HuePaletteStop> m_anchors;
    std::optional<QString> m_sessionToken;
    QList<QColor> m_rimColors;
};

} // namespace quorvel
