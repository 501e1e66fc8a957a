#pragma once

#include "core/color/hue_palette_stop.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QPainter;

namespace quorvel {

class HueCppPickerMapper;

// The still picture of a colour wheel: a disc whose rim runs through the
// palette's hues (clockwise on screen from 3 o'clock) and whose centre fades
// to white. The standard wheel uses a fixed rim table; a special wheel its
// session's rim, or one sampled from its anchor colours.
class HueVectorColorWheel : public StaticPickerRasterItem {
    Q_OBJECT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY pictureChanged)
    Q_PROPERTY(bool isSpecial READ isSpecial WRITE setSpecial NOTIFY pictureChanged)
    Q_PROPERTY(QString sessionToken READ sessionTokenText WRITE setSessionTokenText NOTIFY pictureChanged)

public:
    static constexpr int kRimSamples = 97;

    explicit HueVectorColorWheel(QQuickItem* parent = nullptr);

    double size() const { return m_size; }
    void setSize(double size);
    bool isSpecial() const { return m_special; }
    void setSpecial(bool special);
    const QList<HuePaletteStop>& anchors() const { return m_anchors; }
    void setAnchors(const QList<HuePaletteStop>& anchors);
    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    void setSessionToken(const std::optional<QString>& token);

    QString cacheKey() const override { return cacheKey(m_size, m_special, m_anchors, m_sessionToken); }

    // The standard rim table: 20 colours at k/19, the last closing the ring.
    static const QList<QColor>& standardRimColors();
    // Standard: the table. Special: the session's rim sampled at 97 points
    // (empty without a token or when a sample fails), once per token.
    static QList<QColor> resolveCppRimColors(bool special, const std::optional<QString>& sessionToken);
    static QList<QColor> resolveCppRimColors(bool special, const std::optional<QString>& sessionToken,
                                             HueCppPickerMapper& mapper);
    // 97 colours around the rim blended in Oklab between the anchors' own
    // colours, each anchor at its hue (or spread evenly when the hues leave a
    // gap above 1.3π, or in order when a colour is nearly grey).
    static QList<QColor> sampleSpecialRimColors(const QList<HuePaletteStop>& anchors);
    // Fewer than two colours, all nearly equal, fewer than two vivid ones, or
    // vivid hues within 20°.
    static bool isDegenerateSingleHue(const QList<QColor>& colors);
    // What the disc is swept through.
    static QList<QColor> sweepColors(bool special, const QList<HuePaletteStop>& anchors,
                                     const std::optional<QString>& sessionToken);
    // Paints the disc of the given diameter at (0, 0) with evenly spaced
    // rim colours, then the white centre.
    static void paintWheel(QPainter& painter, double size, const QList<QColor>& rim);
    // "wheel:300.0:false:" + the palette: the session token, else the
    // anchors' stop tokens joined by "|".
    static QString cacheKey(double size, bool special, const QList<HuePaletteStop>& anchors,
                            const std::optional<QString>& sessionToken);
    static QString palettePart(const QList<HuePaletteStop>& anchors, const std::optional<QString>& sessionToken);
    // Shortest round-trip decimal, with ".0" for whole numbers.
    static QString keyNumber(double value);

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintVector(QPainter& painter, QSizeF size) override;

private:
    QString sessionTokenText() const { return m_sessionToken.value_or(QString()); }
    void setSessionTokenText(const QString& token);

    double m_size = 0.0;
    bool m_special = false;
    QList<HuePaletteStop> m_anchors;
    std::optional<QString> m_sessionToken;
};

} // namespace quorvel
