/*
 * Maps a count to its plural category for each language, and a category to its key suffix.
 * Languages match only as bare lower-case codes, so "en_US" falls to other.
 */
#include "l10n/plural_rules.h"

namespace quorvel {

PluralCategory pluralCategory(QStringView language, qint64 count)
{
    // The sign is dropped, so -1 takes the same form as 1.
    const qint64 n = count < 0 ? -count : count;
    const qint64 lastTwo = n % 100;
    if (language == u"en" || language == u"de" || language == u"es")
        return n == 1 ? PluralCategory::one : PluralCategory::other;
    // In French, 0 and 1 are both one, while English gives 0 other.
    if (language == u"fr")
        return n <= 1 ? PluralCategory::one : PluralCategory::other;
    if (language == u"ru") {
        const qint64 last = n % 10;
        // Russian: 1, 21 and 101 are one but 11 is not; 2–4 and 22–24 are few but 12–14 are not; 0
        // and 5 are many.
        if (last == 1 && lastTwo != 11)
            return PluralCategory::one;
        if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
            return PluralCategory::few;
        return PluralCategory::many;
    }
    if (language == u"ar") {
        if (n <= 2)
            return n == 0 ? PluralCategory::zero : n == 1 ? PluralCategory::one : PluralCategory::two;
        // Arabic: 103 is few and 111 is many, while 100, 101 and 102 fall through to other.
        if (lastTwo >= 3 && lastTwo <= 10)
            return PluralCategory::few;
        if (lastTwo >= 11)
            return PluralCategory::many;
    }
    return PluralCategory::other;
}

QLatin1String pluralSuffix(PluralCategory category)
{
    switch (category) {
    case PluralCategory::zero:
        return QLatin1String("_zero");
    case PluralCategory::one:
        return QLatin1String("_one");
    case PluralCategory::two:
        return QLatin1String("_two");
    case PluralCategory::few:
        return QLatin1String("_few");
    case PluralCategory::many:
        return QLatin1String("_many");
    case PluralCategory::other:
        break;
    }
    return QLatin1String();
}

} // namespace quorvel
