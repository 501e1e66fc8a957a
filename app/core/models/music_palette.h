#pragma once

#include "core/ble_protocol/ble_xy_color.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <vector>

namespace quorvel {

// A colour palette of music sync: built in, or made by the user.
class MusicPalette {
public:
    MusicPalette(QString id, QString name, QList<QColor> colors, bool isCustom)
        : m_id(std::move(id)), m_name(std::move(name)), m_colors(std::move(colors)), m_isCustom(isCustom)
    {
    }

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QList<QColor>& colors() const { return m_colors; }
    bool isCustom() const { return m_isCustom; }

    // {"id", "name", "colors": [0xAARRGGBB...], "isCustom"}. A missing
    // "isCustom" reads as true; any mistyped field throws std::invalid_argument.
    static MusicPalette fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // Each colour as CIE xy, the last repeated up to five.
    std::vector<BleXyColor> toBleXyColors() const;

    // The three palettes that ship with the app.
    static const QList<MusicPalette>& builtInPalettes();
    static bool isBuiltInId(const QString& id);

    friend bool operator==(const MusicPalette&, const MusicPalette&) = default;

private:
    QString m_id;
    QString m_name;
    QList<QColor> m_colors;
    bool m_isCustom;
};

} // namespace quorvel
