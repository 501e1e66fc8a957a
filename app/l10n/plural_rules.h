#pragma once

#include <QLatin1String>
#include <QStringView>

namespace quorvel {

// The plural form a whole number takes in a language, after the Unicode
// plural rules for the languages our tables cover. Languages without plural
// forms (Chinese, Japanese, Korean) and those we have no rules for always
// take `other`.
enum class PluralCategory { zero, one, two, few, many, other };

PluralCategory pluralCategory(QStringView language, qint64 count);

// A table row holding a form other than `other` is the counted key followed
// by this suffix ("area_card_light_count_one"); the key's own row is the
// `other` form and serves every number a table gives no form of its own.
QLatin1String pluralSuffix(PluralCategory category);

} // namespace quorvel
