#pragma once

#include "core/models/music_palette.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// The music-sync page's choices, kept in the application's preferences
// (QSettings) under fixed keys. Holds no state of its own. A failure of the
// preference store itself throws std::runtime_error.
class MusicSyncStorageService {
public:
    static constexpr const char* kVideoWithAudioKey = "music_sync_video_with_audio";
    static constexpr const char* kDesktopDeviceIdsKey = "music_sync_desktop_device_ids";
    static constexpr const char* kPhoneDeviceIdsKey = "music_sync_phone_device_ids";
    static constexpr const char* kSelectedDeviceIdsKey = "music_sync_selected_device_ids";
    static constexpr const char* kSelectedPaletteIdKey = "music_sync_selected_palette_id";
    static constexpr const char* kMaxBrightnessKey = "music_sync_max_brightness";
    static constexpr const char* kSensitivityKey = "music_sync_sensitivity";
    static constexpr const char* kCustomPalettesKey = "music_sync_custom_palettes";

    static constexpr const char* kDefaultPaletteId = "preset_sunset";
    static constexpr double kMinBrightness = 0.1;
    static constexpr double kMaxBrightness = 1.0;
    static constexpr int kMinSensitivity = 1;
    static constexpr int kMaxSensitivity = 4;
    static constexpr int kDefaultSensitivity = 2;

    static MusicSyncStorageService& instance();

    void saveVideoWithAudio(bool enabled);
    bool getVideoWithAudio() const;

    void saveDesktopDeviceIds(const QStringList& ids);
    // The stored list (an empty one included); without one, the phone ids.
    QStringList getDesktopDeviceIds() const;
    // The stored list; without one, the selected ids.
    QStringList getPhoneDeviceIds() const;
    // The stored list; without one, empty.
    QStringList getSelectedDeviceIds() const;

    void saveSelectedPaletteId(const QString& id);
    QString getSelectedPaletteId() const;

    // Stored clamped to 0.1..1.0.
    void saveMaxBrightness(double value);
    double getMaxBrightness() const;

    // Stored clamped to 1..4.
    void saveSensitivity(int value);
    int getSensitivity() const;

    // The user's palettes in stored order; undecodable entries and any
    // built-in or "preset_" id are left out.
    QList<MusicPalette> getCustomPalettes() const;
    // Replaces the palette of the same id in place, else appends it.
    void saveCustomPalette(const MusicPalette& palette);
    void deleteCustomPalette(const QString& id);

private:
    MusicSyncStorageService() = default;
    void storeCustomPalettes(const QList<MusicPalette>& palettes);
};

} // namespace quorvel
