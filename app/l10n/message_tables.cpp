/*
 * Loads message and scene tables from JSON files in the Qt resource system and gives one loader
 * per message language. Each failure is logged and turns into an empty table or a skipped row, so
 * a caller always gets a table back. Each loader reads its file again on every call.
 */
#include "l10n/message_tables.h"

#include "log/app_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quorvel {

MessageTable loadTranslationTable(const QString& folder, const QString& name)
{
    // Example: folder "scenes" and name "zh-Hant" give ":/quorvel/l10n/scenes/zh-Hant.json".
    const QString path = QStringLiteral(":/quorvel/l10n/%1/%2.json").arg(folder, name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppLog::print(QStringLiteral("[Translations] Missing table %1").arg(path));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        AppLog::print(QStringLiteral("[Translations] Unreadable table %1: %2")
                          .arg(path, error.errorString()));
        return {};
    }
    MessageTable table;
    const QJsonArray rows = doc.array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row that is not an array becomes an empty array and fails the size check below. The
        // logged index counts from 0.
        const QJsonArray pair = rows.at(i).toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) {
            AppLog::print(QStringLiteral("[Translations] Skipping malformed row %1 of %2")
                              .arg(i)
                              .arg(path));
            continue;
        }
        // A repeated key keeps its first position and takes the later text.
        table.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    return table;
}

namespace {
MessageTable messages(const char* name)
{
    // Message file names are lower case ("en_us"), unlike the registry keys.
    return loadTranslationTable(QStringLiteral("messages"), QString::fromLatin1(name));
}
} // namespace

MessageTable EnUsTranslations::enUs() { return messages("en_us"); }
MessageTable JaJpTranslations::jaJp() { return messages("ja_jp"); }
MessageTable ZhCnTranslations::zhCn() { return messages("zh_cn"); }
MessageTable ZhTwTranslations::zhTw() { return messages("zh_tw"); }
MessageTable ArAeTranslations::arAe() { return messages("ar_ae"); }
MessageTable KoKrTranslations::koKr() { return messages("ko_kr"); }
MessageTable DeDeTranslations::deDe() { return messages("de_de"); }
MessageTable FrFrTranslations::frFr() { return messages("fr_fr"); }
MessageTable EsEsTranslations::esEs() { return messages("es_es"); }
MessageTable RuRuTranslations::ruRu() { return messages("ru_ru"); }

} // namespace quorvel
