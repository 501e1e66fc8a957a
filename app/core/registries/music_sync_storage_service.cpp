/*
 * Reads and writes the music-sync page's choices in QSettings, one key per choice, through two
 * local helpers. store() writes through AppSettings and turns a reported error into
 * std::runtime_error. stored() answers none for an absent key, so each getter can tell "never
 * saved" from a saved value and fall back to its own default. Custom palettes are kept as a list
 * of compact JSON strings. Saving or deleting one reads the whole list, edits it and writes it all
 * back.
 */
#include "core/registries/music_sync_storage_service.h"

#include <QJsonDocument>
#include "core/utils/app_settings.h"

#include <QSettings>

#include <algorithm>
#include <stdexcept>

namespace quorvel {
namespace {

// The key constants are plain ASCII, so the Latin-1 conversion keeps them unchanged.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

void store(const char* name, const QVariant& value)
{
    // AppSettings::store hands back an error text only on failure; a present text becomes the
    // exception, naming the preference.
    if (const auto error = AppSettings::store({{key(name), value}}))
        throw std::runtime_error(std::string("cannot write the preference ") + name + ": " + error->toStdString());
}

std::optional<QVariant> stored(const char* name)
{
    const QSettings settings;
    AppSettings::reportReadProblems(settings);
    // contains() rather than value() with a default, so a stored false, empty list or zero still
    // counts as stored.
    if (!settings.contains(key(name)))
        return std::nullopt;
    return settings.value(key(name));
}

} // namespace

MusicSyncStorageService& MusicSyncStorageService::instance()
{
    static MusicSyncStorageService service;
    return service;
}

void MusicSyncStorageService::saveVideoWithAudio(bool enabled)
{
    store(kVideoWithAudioKey, enabled);
}

bool MusicSyncStorageService::getVideoWithAudio() const
{
    const auto value = stored(kVideoWithAudioKey);
    // Without a stored value, video with audio defaults to on.
    return value ? value->toBool() : true;
}

void MusicSyncStorageService::saveDesktopDeviceIds(const QStringList& ids)
{
    store(kDesktopDeviceIdsKey, ids);
}

QStringList MusicSyncStorageService::getDesktopDeviceIds() const
{
    const auto value = stored(kDesktopDeviceIdsKey);
    // Fallback chain: desktop, then phone, then selected, then empty. For example, with only
    // selected ids ["a"] stored, desktop and phone both answer ["a"]. A stored empty list stops
    // the chain at its own key.
    return value ? value->toStringList() : getPhoneDeviceIds();
}

QStringList MusicSyncStorageService::getPhoneDeviceIds() const
{
    const auto value = stored(kPhoneDeviceIdsKey);
    return value ? value->toStringList() : getSelectedDeviceIds();
}

QStringList MusicSyncStorageService::getSelectedDeviceIds() const
{
    const auto value = stored(kSelectedDeviceIdsKey);
    return value ? value->toStringList() : QStringList();
}

void MusicSyncStorageService::saveSelectedPaletteId(const QString& id)
{
    store(kSelectedPaletteIdKey, id);
}

QString MusicSyncStorageService::getSelectedPaletteId() const
{
    const auto value = stored(kSelectedPaletteIdKey);
    // Without a stored id, the default is the "preset_sunset" palette.
    return value ? value->toString() : key(kDefaultPaletteId);
}

void MusicSyncStorageService::saveMaxBrightness(double value)
{
    // Clamping happens only on save, so 1.5 is stored as 1.0 and 0.05 as 0.1; reads return the
    // key's value unclamped.
    store(kMaxBrightnessKey, std::clamp(value, kMinBrightness, kMaxBrightness));
}

double MusicSyncStorageService::getMaxBrightness() const
{
    const auto value = stored(kMaxBrightnessKey);
    // Unset brightness reads as the maximum, 1.0.
    return value ? value->toDouble() : kMaxBrightness;
}

void MusicSyncStorageService::saveSensitivity(int value)
{
    store(kSensitivityKey, std::clamp(value, kMinSensitivity, kMaxSensitivity));
}

int MusicSyncStorageService::getSensitivity() const
{
    const auto value = stored(kSensitivityKey);
    // Unset sensitivity reads as 2.
    return value ? value->toInt() : kDefaultSensitivity;
}

QList<MusicPalette> MusicSyncStorageService::getCustomPalettes() const
{
    QList<MusicPalette> palettes;
    const auto value = stored(kCustomPalettesKey);
    if (!value)
        return palettes;
    // Each entry is one palette's JSON object text; an entry that does not parse to an object is
    // skipped without a log.
    for (const QString& entry : value->toStringList()) {
        const QJsonDocument document = QJsonDocument::fromJson(entry.toUtf8());
        if (!document.isObject())
            continue;
        try {
            MusicPalette palette = MusicPalette::fromJson(document.object());
            // Built-in ids and any id starting "preset_" are dropped even when stored, so the
            // returned list never holds them.
            if (MusicPalette::isBuiltInId(palette.id()) || palette.id().startsWith(QLatin1String("preset_")))
                continue;
            palettes.append(std::move(palette));
        } catch (const std::invalid_argument&) {
            continue;
        }
    }
    return palettes;
}

void MusicSyncStorageService::storeCustomPalettes(const QList<MusicPalette>& palettes)
{
    QStringList entries;
    for (const MusicPalette& palette : palettes)
        entries.append(QString::fromUtf8(QJsonDocument(palette.toJson()).toJson(QJsonDocument::Compact)));
    store(kCustomPalettesKey, entries);
}

void MusicSyncStorageService::saveCustomPalette(const MusicPalette& palette)
{
    // This starts from the filtered list, so saving also drops any undecodable or preset entries
    // that were in storage.
    QList<MusicPalette> palettes = getCustomPalettes();
    const auto it = std::find_if(palettes.begin(), palettes.end(),
                                 [&](const MusicPalette& p) { return p.id() == palette.id(); });
    if (it != palettes.end())
        *it = palette;
    else
        palettes.append(palette);
    storeCustomPalettes(palettes);
}

void MusicSyncStorageService::deleteCustomPalette(const QString& id)
{
    QList<MusicPalette> palettes = getCustomPalettes();
    // Every palette with that id is removed; an unknown id still rewrites the filtered list.
    palettes.removeIf([&](const MusicPalette& p) { return p.id() == id; });
    storeCustomPalettes(palettes);
}

} // namespace quorvel
