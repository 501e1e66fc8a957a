#pragma once

#include "core/color/hue_palette_stop.h"
#include "core/color/hue_special_palette_anchor.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

namespace quorvel {

enum class HuePaletteImageKind { standard = 0, special = 1, temperature = 2 };

// A small round icon of a colour-wheel kind (the picker's mode button): the
// standard wheel, a special wheel of given anchors and key, or the
// temperature disc. The wheels are discs already, so the circle needs no mask.
class HuePaletteImage : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int kind READ kindValue WRITE setKindValue NOTIFY kindChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    // Each anchor as {x, y, color}: its display point and colour ("anchors"
    // is taken by every item).
    Q_PROPERTY(QVariantList paletteAnchors READ anchorsValue WRITE setAnchorsValue NOTIFY anchorsChanged)
    Q_PROPERTY(QString paletteKey READ paletteKey WRITE setPaletteKey NOTIFY paletteKeyChanged)

public:
    static constexpr double kDefaultSize = 30.0;

    explicit HuePaletteImage(QQuickItem* parent = nullptr);

    HuePaletteImageKind kind() const { return m_kind; }
    void setKind(HuePaletteImageKind kind);
    double size() const { return m_size; }
    void setSize(double size);
    const QList<HuePaletteStop>& anchors() const { return m_anchors; }
    void setAnchors(const QList<HuePaletteStop>& anchors);
    void setAnchors(const QList<HueSpecialPaletteAnchor>& anchors);
    const QString& paletteKey() const { return m_key; }
    void setPaletteKey(const QString& key);

    // The wheel item showing the picture.
    QQuickItem* picture() const { return m_picture; }

Q_SIGNALS:
    void kindChanged();
    void sizeChanged();
    void anchorsChanged();
    void paletteKeyChanged();

protected:
    void componentComplete() override;

private:
    int kindValue() const { return static_cast<int>(m_kind); }
    void setKindValue(int kind);
    QVariantList anchorsValue() const;
    void setAnchorsValue(const QVariantList& anchors);
    void rebuild();
    void applyWheel();

    HuePaletteImageKind m_kind = HuePaletteImageKind::standard;
    double m_size = kDefaultSize;
    QList<HuePaletteStop> m_anchors;
    QString m_key;
    QPointer<QQuickItem> m_picture;
    bool m_pictureIsTemperature = false;
};

} // namespace quorvel
