/*
 * Checks the music-sync settings singleton: defaults when keys are missing, clamping on save, the
 * chain of older keys for desktop device ids, and custom palettes stored as a list of JSON
 * strings. Each test makes its own TempAppDirs before use. Raw values are read back with QSettings
 * to confirm which key each setter writes.
 */
#include "registries_test_support.h"

#include "core/registries/music_sync_storage_service.h"

#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

MusicPalette palette(const QString& id, const QString& name)
{
    // The colours are fixed, so palettes differ only by id and name.
    return MusicPalette(id, name, {QColor(1, 2, 3), QColor(200, 100, 50)}, true);
}

QString json(const MusicPalette& p)
{
    // Produces compact JSON text, one string per palette, as the list in settings holds it.
    return QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(MusicSyncStorage, DefaultsWithoutStoredKeys)
{
    TempAppDirs dirs;
    const auto& storage = MusicSyncStorageService::instance();
    EXPECT_TRUE(storage.getVideoWithAudio());
    EXPECT_EQ(storage.getSelectedPaletteId(), "preset_sunset");
    EXPECT_EQ(storage.getMaxBrightness(), 1.0);
    EXPECT_EQ(storage.getSensitivity(), 2);
    EXPECT_TRUE(storage.getDesktopDeviceIds().isEmpty());
    EXPECT_TRUE(storage.getCustomPalettes().isEmpty());
}

TEST(MusicSyncStorage, ValuesAreStoredUnderTheirKeysWithClamps)
{
    TempAppDirs dirs;
    auto& storage = MusicSyncStorageService::instance();
    struct BrightnessCase {
        double given, stored;
    };
    // Brightness is clamped into 0.1..1.0 before it is written, so 0.05 is stored as 0.1 and 2.0
    // as 1.0. The getter returns the stored value.
    for (const BrightnessCase& c : {BrightnessCase{0.05, 0.1}, {2.0, 1.0}, {0.55, 0.55}, {0.1, 0.1}}) {
        storage.saveMaxBrightness(c.given);
        EXPECT_DOUBLE_EQ(QSettings().value("music_sync_max_brightness").toDouble(), c.stored) << c.given;
        EXPECT_DOUBLE_EQ(storage.getMaxBrightness(), c.stored);
    }
    // Sensitivity is clamped into 1..4, so 0 and -2 become 1 and 9 becomes 4.
    for (const auto& [given, stored] : {std::pair{0, 1}, {9, 4}, {3, 3}, {-2, 1}}) {
        storage.saveSensitivity(given);
        EXPECT_EQ(QSettings().value("music_sync_sensitivity").toInt(), stored) << given;
        EXPECT_EQ(storage.getSensitivity(), stored);
    }
    storage.saveVideoWithAudio(false);
    EXPECT_FALSE(storage.getVideoWithAudio());
    EXPECT_FALSE(QSettings().value("music_sync_video_with_audio").toBool());
    storage.saveSelectedPaletteId("mine");
    EXPECT_EQ(QSettings().value("music_sync_selected_palette_id").toString(), "mine");
}

TEST(MusicSyncStorage, DeviceIdsFallBackThroughOlderKeys)
{
    TempAppDirs dirs;
    auto& storage = MusicSyncStorageService::instance();
    // Only the oldest key is set, so the getter falls back to it.
    QSettings().setValue("music_sync_selected_device_ids", QStringList{"s1", "s2"});
    EXPECT_EQ(storage.getDesktopDeviceIds(), (QStringList{"s1", "s2"}));
    // Once both exist, the phone key takes precedence over the older selected key.
    QSettings().setValue("music_sync_phone_device_ids", QStringList{"p1"});
    EXPECT_EQ(storage.getDesktopDeviceIds(), QStringList{"p1"});
    storage.saveDesktopDeviceIds({"d1", "d2"});
    EXPECT_EQ(storage.getDesktopDeviceIds(), (QStringList{"d1", "d2"}));
    storage.saveDesktopDeviceIds({});
    // The fallback applies only when the desktop key is absent, not when it holds an empty list.
    EXPECT_TRUE(storage.getDesktopDeviceIds().isEmpty()) << "a stored empty list has no fallback";
}

TEST(MusicSyncStorage, CustomPalettes)
{
    TempAppDirs dirs;
    auto& storage = MusicSyncStorageService::instance();
    // The stored list mixes a malformed entry and two entries whose ids begin with preset_. Only a
    // and b survive reading.
    QSettings().setValue("music_sync_custom_palettes",
                         QStringList{json(palette("a", "A")), "{broken", json(palette("preset_sunset", "Mine")),
                                     json(palette("preset_own", "Own")), json(palette("b", "B, with a comma"))});
    auto ids = [&] {
        QStringList result;
        for (const MusicPalette& p : storage.getCustomPalettes())
            result.append(p.id() + ':' + p.name());
        return result;
    };
    EXPECT_EQ(ids(), (QStringList{"a:A", "b:B, with a comma"}));

    storage.saveCustomPalette(palette("a", "A2"));
    // Saving an existing id replaces that entry in its position rather than appending a new one.
    EXPECT_EQ(ids(), (QStringList{"a:A2", "b:B, with a comma"})) << "replaced in place";
    // The save writes back only the entries that could be read, so the broken and preset_ entries
    // are gone from settings too.
    EXPECT_EQ(QSettings().value("music_sync_custom_palettes").toStringList().size(), 2) << "dropped entries are gone";
    storage.saveCustomPalette(palette("c", "C"));
    EXPECT_EQ(ids().last(), "c:C");
    storage.deleteCustomPalette("a");
    // Deleting an id that is not stored does nothing.
    storage.deleteCustomPalette("missing");
    EXPECT_EQ(ids(), (QStringList{"b:B, with a comma", "c:C"}));
    // The remaining palettes keep their colours through the round trip.
    EXPECT_EQ(storage.getCustomPalettes().first().colors().last(), QColor(200, 100, 50));
}
