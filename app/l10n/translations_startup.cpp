/*
 * Installs the merged registry, then the device locale and an en_US fallback (each step rebuilding
 * the lookup chain), then follows device locale changes and logs the chosen locale.
 */
#include "l10n/translations_startup.h"

#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "log/app_log.h"

namespace quorvel {

void initializeTranslations()
{
    Translator& translator = Translator::instance();
    const LocaleId device = Translator::deviceLocale();
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setLocale(device);
    translator.setFallbackLocale({QStringLiteral("en"), {}, QStringLiteral("US")});
    translator.followDeviceLocale(true);
    AppLog::print(QStringLiteral("[Translations] 翻译框架已提前初始化，当前语言: %1").arg(device.name()));
}

} // namespace quorvel
