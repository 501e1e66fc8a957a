/*
 * Builds the translation registries from the embedded data files: one keyed by message locale, one
 * keyed by scene tag, and a merged one. The merged registry lists the message locales first and
 * then appends the scene tags they lack. For each locale it copies the message table and lays the
 * scene table over it. The first result is cached in a function-local static.
 */
#include "l10n/app_translations.h"

#include "l10n/message_tables.h"

#include <QStringList>

#include <memory>

namespace quorvel {

LocaleTables AppTranslations::keys()
{
    LocaleTables out;
    // build() runs once per key, so "zh_CN" and "zh" each get a separate read of the same file.
    const auto add = [&out](std::initializer_list<const char*> locales, MessageTable (*build)()) {
        for (const char* locale : locales)
            out.insert(QString::fromLatin1(locale), build());
    };
    add({"zh_CN", "zh"}, &ZhCnTranslations::zhCn);
    add({"zh_TW", "zh_HK", "zh_MO"}, &ZhTwTranslations::zhTw);
    add({"en_US", "en"}, &EnUsTranslations::enUs);
    add({"ja_JP", "ja"}, &JaJpTranslations::jaJp);
    add({"ar_AE", "ar"}, &ArAeTranslations::arAe);
    add({"ko_KR", "ko"}, &KoKrTranslations::koKr);
    add({"de_DE", "de"}, &DeDeTranslations::deDe);
    add({"fr_FR", "fr"}, &FrFrTranslations::frFr);
    add({"es_ES", "es"}, &EsEsTranslations::esEs);
    add({"ru_RU", "ru"}, &RuRuTranslations::ruRu);
    return out;
}

LocaleTables HueSceneTranslations::keys()
{
    static const char* const tags[] = {"cs", "da", "de", "en-GB", "en-US", "es", "fi",
                                       "fr", "it", "ja", "ko", "nb", "nl", "pl",
                                       "pt-BR", "ru", "sv", "tr", "zh-Hans", "zh-Hant"};
    LocaleTables out;
    for (const char* tag : tags) {
        const QString name = QString::fromLatin1(tag);
        out.insert(name, loadTranslationTable(QStringLiteral("scenes"), name));
    }
    return out;
}

const LocaleTables& ExtendedAppTranslations::keys()
{
    static std::unique_ptr<const LocaleTables> cache;
    if (cache)
        return *cache;

    const LocaleTables messages = AppTranslations::keys();
    const LocaleTables scenes = HueSceneTranslations::keys();
    auto merged = std::make_unique<LocaleTables>();

    QStringList order = messages.locales();
    for (const QString& tag : scenes.locales()) {
        // Hyphenated tags ("en-US", "zh-Hans") never equal an underscore message key, so they stay
        // separate entries.
        if (!messages.contains(tag))
            order.append(tag);
    }
    for (const QString& locale : order) {
        MessageTable table;
        // A scene-only tag such as "cs" starts empty, so insertAll takes the scene table whole.
        if (const MessageTable* m = messages.find(locale))
            table = *m;
        if (const MessageTable* s = scenes.find(locale))
            table.insertAll(*s);
        merged->insert(locale, table);
    }
    cache = std::move(merged);
    return *cache;
}

} // namespace quorvel
