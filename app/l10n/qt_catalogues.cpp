/*
 * Installs Qt's own catalogues, plus a translator for labels Qt leaves untranslated, to match the
 * application's language. install keeps the chosen suffix and the owned translators in one
 * process-wide state. A repeat call for the same suffix does nothing, and a change removes the old
 * set before loading the new one. English and unlisted languages get no catalogues.
 */
#include "l10n/qt_catalogues.h"

#include "l10n/translator.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

// Labels of Qt's own file dialog that its catalogues leave in English, by the
// context and source text its QML gives them.
class DialogLabels : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The label is looked up on each call, so it follows the current language. A null result
        // lets Qt fall back to other translators or the source text.
        if (qstrcmp(context, "FileDialog") == 0 && qstrcmp(sourceText, "Filter") == 0)
            return quorvel::tr(QStringLiteral("file_dialog_filter"));
        return {};
    }
};

struct Installed {
    QString suffix;
    std::vector<std::unique_ptr<QTranslator>> translators;
};

Installed& installed()
{
    static Installed* state = new Installed;
    return *state;
}

} // namespace

QString QtCatalogues::suffixFor(const LocaleId& locale)
{
    if (locale.language == QLatin1String("zh"))
        return locale.isTraditionalChinese() ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    // The other languages quorvel's message tables speak.
    static const QLatin1String languages[] = {QLatin1String("ja"), QLatin1String("ar"), QLatin1String("ko"),
                                              QLatin1String("de"), QLatin1String("fr"), QLatin1String("es"),
                                              QLatin1String("ru")};
    for (const QLatin1String& language : languages) {
        if (locale.language == language)
            return language;
    }
    return {};
}

void QtCatalogues::install(const LocaleId& locale)
{
    // Without an application nothing is recorded, so a later call still installs.
    if (!QCoreApplication::instance())
        return;
    Installed& state = installed();
    const QString suffix = suffixFor(locale);
    // Locales that share a suffix ("de_AT" after "de_DE") keep the installed set.
    if (suffix == state.suffix)
        return;
    for (const auto& translator : state.translators)
        QCoreApplication::removeTranslator(translator.get());
    state.translators.clear();
    // The suffix is recorded before loading, so a missing catalogue is not tried again for the
    // same suffix.
    state.suffix = suffix;
    if (suffix.isEmpty())
        return;

    // Qt's Quick dialogs take their buttons from qtbase and the rest from
    // qtdeclarative; "qt_<language>" would bring qtbase and qtmultimedia.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& catalogue : {QStringLiteral("qtbase_"), QStringLiteral("qtdeclarative_")}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(catalogue + suffix, folder)) {
            AppLog::print(QStringLiteral("[Translations] Qt's catalogue %1%2 is not in %3: Qt's own dialogs stay "
                                         "in English")
                              .arg(catalogue, suffix, folder));
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        state.translators.push_back(std::move(translator));
    }
    auto labels = std::make_unique<DialogLabels>();
    // Installed last, so Qt, which searches the newest translator first, asks it before the
    // catalogues.
    QCoreApplication::installTranslator(labels.get());
    state.translators.push_back(std::move(labels));
}

} // namespace quorvel
