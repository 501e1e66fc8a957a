// The music-sync page's own palettes as stored in the preferences: a list of
// JSON texts (arbitrary bytes, split at 0x1E), read through the storage
// service into palettes, turned into light colours, and one saved back.
#include "fuzz_app_support.h"

#include "core/registries/music_sync_storage_service.h"

#include <QByteArray>
#include <QSettings>
#include <QStringList>

#include <stdexcept>

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList entries;
    for (const QByteArray& entry : bytes.split('\x1e'))
        entries.append(QString::fromUtf8(entry));
    QSettings().setValue(QString::fromLatin1(MusicSyncStorageService::kCustomPalettesKey), entries);

    MusicSyncStorageService& storage = MusicSyncStorageService::instance();
    const QList<MusicPalette> palettes = storage.getCustomPalettes();
    for (const MusicPalette& palette : palettes) {
        (void)palette.toJson();
        (void)palette.toBleXyColors();
    }
    if (!palettes.isEmpty()) {
        try {
            storage.saveCustomPalette(palettes.first());
            storage.deleteCustomPalette(palettes.last().id());
        } catch (const std::runtime_error&) {
        }
    }
    fuzz::settle();
    return 0;
}
