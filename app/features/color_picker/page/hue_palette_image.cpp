/*
 * A QML item that shows a temperature disc or a hue colour wheel, standard or special, as one
 * child picture sized to the item. rebuild, run once the component is complete and on each kind or
 * size change, creates or replaces that child. applyWheel pushes the size, special flag, anchors
 * and palette key into a hue wheel, and it also runs alone when the anchors or key change. Anchors
 * arrive as stops, as special-palette anchors, or from QML as maps of x, y and color.
 */
#include "features/color_picker/page/hue_palette_image.h"

#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/temperature/temperature_pictures.h"

#include <QVariantMap>

#include <algorithm>

namespace quorvel {

HuePaletteImage::HuePaletteImage(QQuickItem* parent) : QQuickItem(parent)
{
    // The item starts square at its default size.
    setImplicitSize(m_size, m_size);
    setClip(false);
}

void HuePaletteImage::componentComplete()
{
    QQuickItem::componentComplete();
    rebuild();
}

void HuePaletteImage::setKind(HuePaletteImageKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    rebuild();
}

void HuePaletteImage::setKindValue(int kind)
{
    // QML integers are clamped into the three kinds: −1 becomes 0 and 5 becomes 2.
    setKind(static_cast<HuePaletteImageKind>(std::clamp(kind, 0, 2)));
}

void HuePaletteImage::setSize(double size)
{
    // A negative size becomes 0, and an unchanged size does nothing.
    size = std::max(0.0, size);
    if (size == m_size)
        return;
    m_size = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    rebuild();
}

void HuePaletteImage::setAnchors(const QList<HuePaletteStop>& anchors)
{
    // There is no equality check, so every call emits and re-applies.
    m_anchors = anchors;
    Q_EMIT anchorsChanged();
    applyWheel();
}

void HuePaletteImage::setAnchors(const QList<HueSpecialPaletteAnchor>& anchors)
{
    QList<HuePaletteStop> stops;
    stops.reserve(anchors.size());
    for (const HueSpecialPaletteAnchor& anchor : anchors)
        stops.append(HuePaletteStop(anchor.point, anchor.color));
    setAnchors(stops);
}

QVariantList HuePaletteImage::anchorsValue() const
{
    QVariantList list;
    for (const HuePaletteStop& stop : m_anchors)
        list.append(QVariantMap{{QStringLiteral("x"), stop.point().x()},
                                {QStringLiteral("y"), stop.point().y()},
                                {QStringLiteral("color"), stop.color()}});
    return list;
}

void HuePaletteImage::setAnchorsValue(const QVariantList& anchors)
{
    QList<HuePaletteStop> stops;
    for (const QVariant& entry : anchors) {
        const QVariantMap map = entry.toMap();
        const QColor color = map.value(QStringLiteral("color")).value<QColor>();
        // Entries without a valid colour are skipped, and a missing x or y reads as 0.
        if (!color.isValid())
            continue;
        stops.append(HuePaletteStop(QPointF(map.value(QStringLiteral("x")).toDouble(),
                                            map.value(QStringLiteral("y")).toDouble()),
                                    color));
    }
    setAnchors(stops);
}

void HuePaletteImage::setPaletteKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    Q_EMIT paletteKeyChanged();
    applyWheel();
}

// The temperature disc and the colour wheels are different items; a change
// of kind between them replaces the picture, any other change updates it.
void HuePaletteImage::rebuild()
{
    // Before completion nothing is built; componentComplete calls this again.
    if (!isComponentComplete())
        return;
    const bool temperature = m_kind == HuePaletteImageKind::temperature;
    if (m_picture && m_pictureIsTemperature != temperature) {
        // The old picture is detached at once so it vanishes, and is deleted later.
        m_picture->setParentItem(nullptr);
        m_picture->deleteLater();
        m_picture = nullptr;
    }
    if (!m_picture) {
        m_picture = temperature ? static_cast<QQuickItem*>(new TemperatureVectorWheel(this))
                                : static_cast<QQuickItem*>(new HueVectorColorWheel(this));
        m_picture->setObjectName(QStringLiteral("huePalettePicture"));
        m_pictureIsTemperature = temperature;
    }
    m_picture->setSize(QSizeF(m_size, m_size));
    // The disc also takes the size through its own setter, besides the item geometry.
    if (auto* disc = qobject_cast<TemperatureVectorWheel*>(m_picture))
        disc->setSize(m_size);
    applyWheel();
}

void HuePaletteImage::applyWheel()
{
    auto* wheel = qobject_cast<HueVectorColorWheel*>(m_picture);
    // A temperature disc takes no anchors or key.
    if (!wheel)
        return;
    const bool special = m_kind == HuePaletteImageKind::special;
    wheel->setSize(m_size);
    wheel->setSpecial(special);
    // Anchors and the key reach only the special wheel; an empty key gives no session token.
    wheel->setAnchors(special ? m_anchors : QList<HuePaletteStop>());
    wheel->setSessionToken(special && !m_key.isEmpty() ? std::optional<QString>(m_key) : std::nullopt);
}

} // namespace quorvel

#include "moc_hue_palette_image.cpp"
