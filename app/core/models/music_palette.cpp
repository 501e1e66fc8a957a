/*
 * Reads and writes music palettes as JSON, with colours packed as 0xAARRGGBB integers. It also
 * turns a palette into CIE xy points for the lights and holds the built-in palettes. fromJson
 * checks the colour list first and the string fields after it, throwing std::invalid_argument at
 * the first wrong field; toJson packs each channel back into eight bits.
 */
#include "core/models/music_palette.h"

#include "core/color/color_space_converter.h"
#include "core/color/display_color.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

QString requireString(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        throw std::invalid_argument(std::string("MusicPalette: \"") + key + "\" must be a string");
    return value.toString();
}

qint64 channelWord(double channel)
{
    // Clamps a 0..1 channel and scales it to 0..255 with rounding: 0.5 gives 127.5, which rounds
    // to 128.
    return std::lround(std::clamp(channel, 0.0, 1.0) * 255.0);
}

} // namespace

MusicPalette MusicPalette::fromJson(const QJsonObject& json)
{
    const QJsonValue colorsValue = json.value(QLatin1String("colors"));
    if (!colorsValue.isArray())
        throw std::invalid_argument("MusicPalette: \"colors\" must be a list of integers");
    QList<QColor> colors;
    for (const QJsonValue& entry : colorsValue.toArray()) {
        // Whole numbers within 64 bits (a colour is their low 32 bits); a
        // larger number, as a damaged file may hold, is no integer here.
        const qint64 integer = entry.toInteger(0);
        // toInteger gives 0 for a number that is not a whole qint64, so a zero result from a
        // nonzero double such as 1.5 marks a non-integer; a string or null fails isDouble.
        if (!entry.isDouble() || (integer == 0 && entry.toDouble() != 0.0))
            throw std::invalid_argument("MusicPalette: \"colors\" must be a list of integers");
        // Bits above the low 32 are ignored: 0x80FF0000 gives alpha 128/255, red 1.0, green 0 and
        // blue 0, and a negative integer also keeps only its low 32 bits.
        const auto argb = static_cast<quint64>(integer);
        colors.append(DisplayColor::fromRgbF(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                                             (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0));
    }
    const QString id = requireString(json, "id");
    const QString name = requireString(json, "name");
    bool isCustom = true;
    if (json.contains(QLatin1String("isCustom"))) {
        const QJsonValue value = json.value(QLatin1String("isCustom"));
        if (!value.isBool())
            throw std::invalid_argument("MusicPalette: \"isCustom\" must be a bool");
        isCustom = value.toBool();
    }
    return MusicPalette(id, name, std::move(colors), isCustom);
}

QJsonObject MusicPalette::toJson() const
{
    QJsonArray colors;
    for (const QColor& color : m_colors) {
        const qint64 argb = (channelWord(DisplayColor::alpha(color)) << 24) | (channelWord(DisplayColor::red(color)) << 16)
            | (channelWord(DisplayColor::green(color)) << 8) | channelWord(DisplayColor::blue(color));
        // Stored as a double, which holds any 32-bit packed value exactly.
        colors.append(double(argb));
    }
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("colors"), colors},
                       {QStringLiteral("isCustom"), m_isCustom}};
}

std::vector<BleXyColor> MusicPalette::toBleXyColors() const
{
    std::vector<BleXyColor> result;
    if (m_colors.isEmpty())
        return result;
    // Reserves at least five slots because short palettes are padded up to five.
    result.reserve(std::max<qsizetype>(m_colors.size(), 5));
    for (const QColor& color : m_colors) {
        const QPointF xy =
            ColorSpaceConverter::rgbToXy(DisplayColor::red(color), DisplayColor::green(color), DisplayColor::blue(color));
        result.push_back(BleXyColor{xy.x(), xy.y()});
    }
    // Pads by repeating the last point, so two colours A, B give A, B, B, B, B; six colours stay
    // six.
    while (result.size() < 5)
        result.push_back(result.back());
    return result;
}

const QList<MusicPalette>& MusicPalette::builtInPalettes()
{
    static const QList<MusicPalette> palettes = {
        MusicPalette(QStringLiteral("preset_sunset"), QStringLiteral("暖阳落日"),
                     {QColor(255, 94, 54), QColor(255, 174, 51), QColor(255, 230, 109), QColor(134, 227, 206),
                      QColor(78, 205, 196)},
                     false),
        MusicPalette(QStringLiteral("preset_cyber"), QStringLiteral("赛博霓虹"),
                     {QColor(255, 0, 127), QColor(157, 0, 255), QColor(0, 229, 255), QColor(112, 0, 255),
                      QColor(255, 0, 200)},
                     false),
        MusicPalette(QStringLiteral("preset_aurora"), QStringLiteral("极光幻彩"),
                     {QColor(0, 201, 255), QColor(56, 239, 125), QColor(69, 104, 220), QColor(176, 106, 179),
                      QColor(5, 117, 230)},
                     false),
    };
    return palettes;
}

bool MusicPalette::isBuiltInId(const QString& id)
{
    // Linear search over the built-in ids only; the id of a user-made palette is never found here.
    for (const MusicPalette& palette : builtInPalettes()) {
        if (palette.id() == id)
            return true;
    }
    return false;
}

} // namespace quorvel
