#pragma once

#include "l10n/message_table.h"

namespace quorvel {

// The message tables under their 21 locale keys: "zh_CN", "zh", "zh_TW",
// "zh_HK", "zh_MO", "en_US", "en", "ja_JP", "ja", then country and bare keys
// of Arabic, Korean, German, French, Spanish and Russian. Every key gets a
// table of its own, built anew on every call.
struct AppTranslations {
    static LocaleTables keys();
};

// The scene-name tables (English catalogue name to localised name) under 20
// tags, some hyphenated ("en-GB", "zh-Hans"). Built anew on every call.
struct HueSceneTranslations {
    static LocaleTables keys();
};

// The registry the application installs: the 21 message locales, each
// followed, for the bare codes de, es, fr, ja, ko and ru, by its scene names
// (a scene name replaces a message text with the same key), then the 14
// scene-only tags. Built on the first call and kept for the life of the
// process; every call returns the same object. UI thread only.
class ExtendedAppTranslations {
public:
    static const LocaleTables& keys();
};

} // namespace quorvel
