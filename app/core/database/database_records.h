/*
 * Declares the row types the DAOs fill and return, one struct per table, with fields in camelCase
 * after the snake_case column names. An optional field stands for a nullable column, and bool
 * stands for an integer column restricted to 0 and 1. Defaulted equality compares every field, so
 * SceneWithColorsRecord equality also compares the whole colour vector element by element.
 */
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// Plain values, one per table row, handed between the DAOs and the rest of
// the app. Each is the caller's own copy: changing one never touches the
// database or another caller's data. Times are ms since the Unix epoch.

struct DeviceRecord {
    // Fields do not follow the devices table's column order (createdAt and updatedAt come early
    // here), so code filling this struct has to follow the SELECT list, not field order.
    QString id{};
    QString name{};
    qint64 deviceIcon = 0;
    qint64 sortOrder = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    // nullopt corresponds to a NULL area_id, i.e. a light assigned to no area.
    std::optional<QString> areaId{};
    std::optional<qint64> protocolVersion{};
    qint64 deviceMicrophoneAvailability = 0;
    qint64 phoneMicrophoneRhythmAvailability = 0;
    // Defaults of 1 equal the SQL defaults of color_point_count and rhythm_segment_count.
    qint64 colorPointCount = 1;
    std::optional<qint64> deviceType{};
    bool supports2ByteBrightness = false;
    qint64 powerStatsAvailability = 0;
    qint64 lightStripLengthAvailability = 0;
    qint64 rhythmSegmentCount = 1;

    bool operator==(const DeviceRecord&) const = default;
};

struct AreaRecord {
    QString id{};
    QString name{};
    // These defaults match the areas column defaults, so upserting a default-initialised record
    // stores what a bare INSERT would.
    QString iconKey = QStringLiteral("sofa");
    QString areaType = QStringLiteral("room");
    qint64 sortOrder = 0;
    QString activeRhythmMode = QStringLiteral("off");
    double brightness = 1.0;
    QString selectedPaletteId = QStringLiteral("preset_sunset");
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const AreaRecord&) const = default;
};

struct SceneRecord {
    // An integer key, unlike the text ids of areas and devices.
    qint64 id = 0;
    QString name{};
    QString sceneType{};
    double brightness = 0;
    qint64 sortOrder = 0;
    std::optional<QString> iconKey{};
    qint64 speed = 0;
    bool autoPlay = false;
    std::optional<qint64> presetId{};
    qint64 colorTemperature = 0;
    // JSON text of the light ids the scene applies to.
    std::optional<QString> activeDeviceIds{};
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const SceneRecord&) const = default;
};

struct SceneColorRecord {
    // The table's own AUTOINCREMENT id is not carried; a colour is identified by sceneId plus
    // position, the table's unique pair.
    qint64 sceneId = 0;
    qint64 position = 0;
    std::optional<qint64> displayOrder{};
    double cieX = 0;
    double cieY = 0;
    // qint64 holds every unsigned 32-bit value: opaque red 0xFFFF0000 is 4294901760, which is
    // above the int32 maximum.
    qint64 rgbValue = 0; // 32-bit ARGB
    double normalizedX = 0;
    double normalizedY = 0;

    bool operator==(const SceneColorRecord&) const = default;
};

struct SceneWithColorsRecord {
    SceneRecord scene{};
    // As read: ordered by position.
    std::vector<SceneColorRecord> colors{};

    bool operator==(const SceneWithColorsRecord&) const = default;
};

// deviceId and slotIndex together form the table's primary key.
struct ProgramScheduleRecord {
    QString deviceId{};
    qint64 slotIndex = 0;
    qint64 timestamp = 0;
    qint64 wakeOrSleep = 0;
    qint64 fadeTime = 0;
    qint64 style = 0;
    bool enabled = false;
    qint64 reserved = 0;
    qint64 updatedAt = 0;

    bool operator==(const ProgramScheduleRecord&) const = default;
};

struct EffectPresetRecord {
    QString id{};
    QString sectionKey{};
    QString sectionTitleKey{};
    qint64 sectionSortOrder = 0;
    QString titleKey{};
    QString subtitleKey{};
    qint64 effectTypeValue = 0;
    QString visualKind{};
    qint64 accentColorValue = 0; // 32-bit ARGB
    qint64 defaultBrightness = 0;
    qint64 defaultSpeed = 0;
    // The three default colour fields are independently nullable columns, so any subset may be
    // present.
    std::optional<qint64> defaultColorRgbValue{};
    std::optional<double> defaultColorX{};
    std::optional<double> defaultColorY{};
    std::optional<qint64> temperature{};
    bool isCustomColorEntry = false;
    qint64 itemSortOrder = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const EffectPresetRecord&) const = default;
};

struct DesktopRhythmLayoutPlacementRecord {
    // sessionId and deviceId together form the table's primary key.
    QString sessionId{};
    QString deviceId{};
    double positionX = 0;
    double positionY = 0;
    double positionZ = 0;
    QString mountingPose{};   // "planar" or "upright"
    QString planarHeading{};  // "xAxis" or "yAxis"
    bool isCableNear = false;
    QString channelLocationsJson = QStringLiteral("[]");
    qint64 updatedAt = 0;

    bool operator==(const DesktopRhythmLayoutPlacementRecord&) const = default;
};

} // namespace quorvel
