/*
 * Turns locale names and QLocale objects into language, script and country codes. fromName splits
 * on '_' or '-', takes the first part as the language, then at most one script and one country,
 * and ignores anything else. A bad language part gives an id with an empty language.
 */
#include "l10n/locale_id.h"

#include <QList>

namespace quorvel {

namespace {
bool allLetters(QStringView s)
{
    for (QChar c : s) {
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    }
    return true;
}

bool allDigits(QStringView s)
{
    for (QChar c : s) {
        if (!(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}
} // namespace

LocaleId LocaleId::fromName(QStringView name)
{
    // POSIX names carry an encoding and a modifier the lookup has no use for.
    const qsizetype cut = name.indexOf(QLatin1Char('.')) >= 0 ? name.indexOf(QLatin1Char('.'))
                                                               : name.indexOf(QLatin1Char('@'));
    // Example: "de_AT.UTF-8@euro" is cut at '.' to "de_AT", and "de_AT@euro" is cut at '@'.
    if (cut >= 0)
        name = name.left(cut);

    LocaleId id;
    qsizetype start = 0;
    bool first = true;
    // Using <= lets an empty name still yield one empty part, which fails the language check and
    // makes the id invalid.
    while (start <= name.size()) {
        qsizetype end = start;
        while (end < name.size() && name[end] != u'_' && name[end] != u'-')
            ++end;
        const QStringView part = name.mid(start, end - start);
        if (first) {
            if (part.size() < 2 || part.size() > 3 || !allLetters(part))
                return {};
            id.language = part.toString().toLower();
            first = false;
        } else if (part.size() == 4 && allLetters(part) && id.script.isEmpty()
                   && id.country.isEmpty()) {
            // A script counts only before any country: "zh-hant-TW" gives Hant, while "zh_TW_Hant"
            // drops it.
            id.script = part.left(1).toString().toUpper() + part.mid(1).toString().toLower();
        } else if (((part.size() == 2 && allLetters(part)) || (part.size() == 3 && allDigits(part)))
                   && id.country.isEmpty()) {
            // The country is two letters or three digits ("419"), and only the first one found is
            // kept.
            id.country = part.toString().toUpper();
        }
        start = end + 1;
    }
    return id;
}

LocaleId LocaleId::fromQLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    LocaleId id;
    id.language = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript)
        id.script = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        id.country = QLocale::territoryToCode(locale.territory());
    return id;
}

QString LocaleId::name() const
{
    // The script never appears here: "zh_Hant_TW" names itself "zh_TW".
    return country.isEmpty() ? language : language + QLatin1Char('_') + country;
}

bool LocaleId::isTraditionalChinese() const
{
    if (language != QLatin1String("zh"))
        return false;
    // An explicit script wins over the country: "zh_Hans_TW" is simplified, "zh_HK" traditional
    // and a bare "zh" simplified.
    if (!script.isEmpty())
        return script == QLatin1String("Hant");
    return country == QLatin1String("TW") || country == QLatin1String("HK") || country == QLatin1String("MO");
}

} // namespace quorvel
