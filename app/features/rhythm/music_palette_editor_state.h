#pragma once

#include "core/models/music_palette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quorvel {

// The music palette editor: up to five colours picked on the standard
// wheel, each a numbered pin that can be dragged. Stores nothing itself:
// saving hands a palette to the page.
class MusicPaletteEditorState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colorList NOTIFY changed)
    Q_PROPERTY(QVariantList positions READ positionList NOTIFY changed)
    Q_PROPERTY(int selectedPin READ selectedPin NOTIFY changed)
    Q_PROPERTY(bool isEditingExisting READ isEditingExisting NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
public:
    static constexpr int kMaxColors = 5;
    // A new palette is named in the user's language, as a new scene is.
    static QString customName();

    // Wheel point (unit disc) to colour and back; the standard palette's by default.
    using Sampler = std::function<QColor(QPointF)>;
    using Locator = std::function<QPointF(const QColor&)>;

    explicit MusicPaletteEditorState(QObject* parent = nullptr);
    MusicPaletteEditorState(Sampler sampler, Locator locator, QObject* parent = nullptr);

    // Opens on the palette (none: an empty new one).
    void open(const std::optional<MusicPalette>& palette);
    // A palette of the page's by id; an empty or unknown id creates one.
    Q_INVOKABLE void openById(const QVariantList& palettes, const QString& id);

    // A pointer in a box of the wheel's size, as a point of the unit disc:
    // outside the circle it lands on the rim in the pointer's direction.
    static QPointF normalize(QPointF local, QSizeF box);

    // A tap on the wheel at a unit-disc point: a new pin, unless five exist.
    Q_INVOKABLE bool tapWheel(double x, double y);
    Q_INVOKABLE void dragPin(int index, double x, double y);
    Q_INVOKABLE void selectPin(int index);
    Q_INVOKABLE QPointF normalizedPoint(double x, double y, double width, double height) const
    {
        return normalize({x, y}, {width, height});
    }

    // The finished palette, or nothing without colours.
    std::optional<MusicPalette> save(qint64 nowMs) const;
    bool isEditingExisting() const { return m_palette && m_palette->isCustom(); }
    bool canSave() const { return !m_colors.isEmpty(); }
    int selectedPin() const { return m_selected; }
    const QList<QColor>& colors() const { return m_colors; }
    const QList<QPointF>& positions() const { return m_positions; }
    QVariantList colorList() const;
    QVariantList positionList() const;
    QString paletteId() const { return m_palette ? m_palette->id() : QString(); }

Q_SIGNALS:
    void changed();

private:
    Sampler m_sample;
    Locator m_locate;
    std::optional<MusicPalette> m_palette;
    QList<QColor> m_colors;
    QList<QPointF> m_positions;
    int m_selected = -1;
};

}  // namespace quorvel
