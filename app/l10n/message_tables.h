#pragma once

#include "l10n/message_table.h"

#include <QString>

namespace quorvel {

// Reads one table from the embedded data files: a JSON array of
// [key, text] pairs, kept in file order. `name` is the file's base name
// below `folder` ("messages" or "scenes"). A missing or malformed file logs
// and gives an empty table; a malformed pair is skipped with a log line.
MessageTable loadTranslationTable(const QString& folder, const QString& name);

// The message tables, one per language and script. Each call builds a new,
// independent table.
struct EnUsTranslations { static MessageTable enUs(); };
struct JaJpTranslations { static MessageTable jaJp(); };
struct ZhCnTranslations { static MessageTable zhCn(); };
struct ZhTwTranslations { static MessageTable zhTw(); };
struct ArAeTranslations { static MessageTable arAe(); };
struct KoKrTranslations { static MessageTable koKr(); };
struct DeDeTranslations { static MessageTable deDe(); };
struct FrFrTranslations { static MessageTable frFr(); };
struct EsEsTranslations { static MessageTable esEs(); };
struct RuRuTranslations { static MessageTable ruRu(); };

} // namespace quorvel
