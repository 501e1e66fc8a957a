#pragma once

#include "l10n/app_translations.h"
#include "l10n/locale_id.h"
#include "l10n/translator.h"

#include <QString>

namespace quorvel::test {

// The texts of a locale ("zh_CN", "ar_AE"), as a user with that locale sees
// them; the fallback is English, as at start-up.
inline void useLocale(const QString& name)
{
    Translator& translator = Translator::instance();
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setLocale(LocaleId::fromName(name));
    translator.setFallbackLocale({QStringLiteral("en"), {}, QStringLiteral("US")});
}

} // namespace quorvel::test
