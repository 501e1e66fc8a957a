/*
 * Holds the palette editor's pins as two lists kept the same length, colours and their unit-disc
 * positions, plus the index of the selected pin, which is -1 when there are none. The default
 * constructor maps points and colours through the shared picker mapper, and the second constructor
 * takes other mappings. `open` and `openById` reset everything. `tapWheel`, `dragPin` and
 * `selectPin` change the pins and emit `changed`. `save` turns the pins into a palette.
 */
#include "features/rhythm/music_palette_editor_state.h"

#include "core/color/hue_cpp_picker_mapper.h"
#include "l10n/translator.h"

#include <QVariantMap>

#include <cmath>

namespace quorvel {

MusicPaletteEditorState::MusicPaletteEditorState(QObject* parent)
    : MusicPaletteEditorState(
          [](QPointF p) { return HueCppPickerMapper::instance().displayPointToDisplayColor(p, false); },
          [](const QColor& c) { return HueCppPickerMapper::instance().displayColorToDisplayPoint(c); }, parent)
{
}

MusicPaletteEditorState::MusicPaletteEditorState(Sampler sampler, Locator locator, QObject* parent)
    : QObject(parent), m_sample(std::move(sampler)), m_locate(std::move(locator))
{
}

void MusicPaletteEditorState::open(const std::optional<MusicPalette>& palette)
{
    m_palette = palette;
    m_colors.clear();
    m_positions.clear();
    m_selected = -1;
    if (palette && !palette->colors().isEmpty()) {
        for (const QColor& c : palette->colors()) {
            // Colours past the fifth are dropped, so a seven-colour palette opens with five pins.
            if (m_colors.size() == kMaxColors)
                break;
            m_colors.append(c);
            // Each pin goes where the locator places its colour, which keeps the positions in step
            // with the colours.
            m_positions.append(m_locate(c));
        }
        // The first pin is selected only when there are colours; otherwise the selection stays -1.
        m_selected = 0;
    }
    Q_EMIT changed();
}

void MusicPaletteEditorState::openById(const QVariantList& palettes, const QString& id)
{
    for (const QVariant& v : palettes) {
        const QVariantMap map = v.toMap();
        // An empty id never matches, so it falls through to an empty new palette, as an unknown id
        // does.
        if (!id.isEmpty() && map.value(QStringLiteral("id")).toString() == id) {
            QList<QColor> colors;
            for (const QVariant& c : map.value(QStringLiteral("colors")).toList())
                colors.append(c.value<QColor>());
            open(MusicPalette(id, map.value(QStringLiteral("name")).toString(), colors,
                              map.value(QStringLiteral("isCustom")).toBool()));
            return;
        }
    }
    open(std::nullopt);
}

QPointF MusicPaletteEditorState::normalize(QPointF local, QSizeF box)
{
    const double r = box.width() / 2.0;
    // A width of zero, a negative width or NaN gives the disc's centre.
    if (!(r > 0))
        return {};
    // The radius comes from the width alone. For example, in a 200×200 box the point (150, 100)
    // gives r = 100 and n = (0.5, 0), while (300, 100) gives (2, 0) with length 2, which is scaled
    // onto the rim at (1, 0).
    QPointF n((local.x() - box.width() / 2.0) / r, (local.y() - box.height() / 2.0) / r);
    const double length = std::hypot(n.x(), n.y());
    if (length > 1.0)
        n /= length;
    return n;
}

bool MusicPaletteEditorState::tapWheel(double x, double y)
{
    if (m_colors.size() >= kMaxColors)
        return false;
    const QPointF p(x, y);
    m_positions.append(p);
    // The colour is sampled from the same point that is stored, so pin and colour agree.
    m_colors.append(m_sample(p));
    m_selected = int(m_colors.size()) - 1;
    Q_EMIT changed();
    return true;
}

void MusicPaletteEditorState::dragPin(int index, double x, double y)
{
    if (index < 0 || index >= m_colors.size())
        return;
    const QPointF p(x, y);
    m_selected = index;
    m_positions[index] = p;
    m_colors[index] = m_sample(p);
    Q_EMIT changed();
}

void MusicPaletteEditorState::selectPin(int index)
{
    // Choosing the pin that is already selected changes nothing and emits nothing.
    if (index < 0 || index >= m_colors.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT changed();
}

std::optional<MusicPalette> MusicPaletteEditorState::save(qint64 nowMs) const
{
    if (m_colors.isEmpty())
        return std::nullopt;
    // Only a custom palette is saved in place. A preset opened here becomes a new custom palette,
    // e.g. nowMs 12345 gives the id "custom_12345".
    if (isEditingExisting())
        return MusicPalette(m_palette->id(), m_palette->name(), m_colors, true);
    return MusicPalette(QStringLiteral("custom_") + QString::number(nowMs), customName(), m_colors, true);
}

QString MusicPaletteEditorState::customName()
{
    return quorvel::tr(QStringLiteral("rhythm_custom_palette_name"));
}

QVariantList MusicPaletteEditorState::colorList() const
{
    QVariantList list;
    for (const QColor& c : m_colors)
        list.append(c);
    return list;
}

QVariantList MusicPaletteEditorState::positionList() const
{
    QVariantList list;
    for (const QPointF& p : m_positions)
        list.append(p);
    return list;
}

}  // namespace quorvel

#include "moc_music_palette_editor_state.cpp"
