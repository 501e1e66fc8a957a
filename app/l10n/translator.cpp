/*
 * Keeps the translation store and builds the ordered chain of message tables that lookups walk.
 * Each table in the chain has a language recorded beside it, which picks its plural forms. The
 * chain is rebuilt whenever the store, the locale or the fallback changes, and localeChanged is
 * emitted afterwards. Named "@param" filling and "%s" filling are two separate passes over the
 * translated text. Neither pass ever rescans the text it has just inserted.
 */
#include "l10n/translator.h"

#include "l10n/plural_rules.h"
#include "l10n/qt_catalogues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>

namespace quorvel {
namespace {

// Walks the text from one '@' to the next. At each '@' the first parameter (in list order) whose
// name starts the rest of the text is used. With params {"co","x"},{"count","3"}, "@count" becomes
// "xunt", because the earlier name wins.
QString fillParams(const QString& text, const TrParams& params)
{
    if (params.isEmpty() || !text.contains(QLatin1Char('@')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype at = text.indexOf(QLatin1Char('@'), i);
        if (at < 0) {
            out.append(QStringView(text).mid(i));
            break;
        }
        out.append(QStringView(text).mid(i, at - i));
        const QStringView rest = QStringView(text).mid(at + 1);
        const std::pair<QString, QString>* match = nullptr;
        for (const auto& param : params) {
            // A parameter with an empty name is skipped; otherwise it would match at every '@'.
            if (!param.first.isEmpty() && rest.startsWith(param.first)) {
                match = &param;
                break;
            }
        }
        if (match) {
            out.append(match->second);
            i = at + 1 + match->first.size();
        } else {
            // An '@' that matches no parameter is copied as it is, and the scan resumes just after
            // it.
            out.append(QLatin1Char('@'));
            i = at + 1;
        }
    }
    return out;
}

} // namespace

Translator& Translator::instance()
{
    // The object is created on first use and never deleted, so it stays reachable for the rest of
    // the process.
    static Translator* translator = new Translator;
    return *translator;
}

Translator::Translator() = default;

void Translator::addTranslations(const LocaleTables& tables)
{
    for (const auto& [locale, table] : tables.entries())
        m_store.insert(locale, table);
    // Bare codes and hyphenated tags keep their whole text; with several keys
    // of one language the one registered last serves the language.
    m_byLanguage.clear();
    const auto& entries = m_store.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& key = entries.at(i).first;
        const qsizetype underscore = key.indexOf(QLatin1Char('_'));
        m_byLanguage.insert(underscore < 0 ? key : key.left(underscore), i);
    }
    // The chain points at tables held in the store, so it must be rebuilt after every insert.
    rebuildChain();
    emit localeChanged();
}

void Translator::setLocale(const LocaleId& locale)
{
    m_locale = locale;
    rebuildChain();
    // Only a GUI application has a layout direction; a plain core application skips this step.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setLayoutDirection(layoutDirection());
    QtCatalogues::install(m_locale);
    emit localeChanged();
}

void Translator::setFallbackLocale(const LocaleId& locale)
{
    m_fallback = locale;
    rebuildChain();
    emit localeChanged();
}

void Translator::rebuildChain()
{
    m_chain.clear();
    m_chainLanguages.clear();
    // With no valid locale the chain stays empty, and translate returns every key unchanged.
    if (!m_locale.isValid())
        return;
    const auto add = [this](const MessageTable* table, const QString& language) {
        // A table already in the chain is not added again. For example, with locale en_US and
        // fallback en_US, "en_US" appears only once.
        if (table && !m_chain.contains(table)) {
            m_chain.append(table);
            m_chainLanguages.append(language);
        }
    };
    const auto byLanguage = [this](const QString& language) -> const MessageTable* {
        const auto it = m_byLanguage.constFind(language);
        // Gives the table at the stored index, taken from the store's entry list.
        return it == m_byLanguage.cend() ? nullptr : &m_store.entries().at(it.value()).second;
    };

    const QString& language = m_locale.language;
    const QString& country = m_locale.country;
    if (language == QLatin1String("zh")) {
        const bool traditional = m_locale.isTraditionalChinese();
        // Chinese never uses the language index. Only the script table and then the country table
        // are added.
        add(m_store.find(traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans")), language);
        add(m_store.find(traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN")), language);
    } else {
        // For en_GB the chain is "en-GB", then "en_GB", then the last table whose language is
        // "en". For de (no country) it is only the "de" table.
        if ((language == QLatin1String("en") && (country == QLatin1String("GB") || country == QLatin1String("US")))
            || (language == QLatin1String("pt") && country == QLatin1String("BR")))
            add(m_store.find(language + QLatin1Char('-') + country), language);
        if (!country.isEmpty())
            add(m_store.find(m_locale.name()), language);
        add(byLanguage(language), language);
    }
    if (m_fallback.isValid()) {
        // Fallback tables carry the fallback's language, so their plural forms follow the
        // fallback's rules. Only the exact fallback language key is used, not the language index.
        if (!m_fallback.country.isEmpty())
            add(m_store.find(m_fallback.name()), m_fallback.language);
        add(m_store.find(m_fallback.language), m_fallback.language);
    }
}

QString Translator::translateArgs(const QString& key, const QStringList& args) const
{
    QString text = translate(key);
    qsizetype from = 0;
    for (const QString& arg : args) {
        // The search restarts after the inserted argument. With text "%s-%s" and args {"a%s","b"},
        // the first pass gives "a%s-%s" with from = 3, the next '%s' is found at 4, and the result
        // is "a%s-b".
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

QString Translator::translateParams(const QString& key, const TrParams& params) const
{
    return fillParams(translate(key), params);
}

namespace {

// A counted text given with an argument ("%s lights connected") takes the
// count there, as "@count".
QString countSlot(QString text)
{
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("@count"));
    return text;
}

} // namespace

QString Translator::translateCount(const QString& key, qint64 count, const TrParams& params) const
{
    TrParams all = params;
    // "count" is appended last, so a "count" that the caller passes in params is matched first and
    // wins.
    all.append({QStringLiteral("count"), QString::number(count)});
    for (qsizetype i = 0; i < m_chain.size(); ++i) {
        const QString* text = m_chain[i]->find(key);
        if (!text)
            continue;
        // The plural rule uses the language of the table that holds the base key. An empty suffix,
        // or a table with no suffixed form, keeps the base text.
        const QLatin1String suffix = pluralSuffix(pluralCategory(m_chainLanguages[i], count));
        if (const QString* form = suffix.isEmpty() ? nullptr : m_chain[i]->find(key + suffix))
            text = form;
        return fillParams(countSlot(*text), all);
    }
    // When no table holds the key, the key itself is filled in, including its "@count".
    return fillParams(key, all);
}

bool Translator::isRightToLeft() const
{
    // Only the language part is compared; the country and script are ignored.
    static const QLatin1String rtl[] = {QLatin1String("ar"), QLatin1String("fa"), QLatin1String("he"),
                                        QLatin1String("ps"), QLatin1String("ur")};
    for (const auto& code : rtl) {
        if (m_locale.language == code)
            return true;
    }
    return false;
}

Qt::LayoutDirection Translator::layoutDirection() const
{
    return isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

LocaleId Translator::deviceLocale()
{
    const QLocale system = QLocale::system();
    const QStringList preferred = system.uiLanguages();
    // Takes the first preferred UI language. When the system lists none, it falls back to the
    // system locale itself.
    LocaleId id = preferred.isEmpty() ? LocaleId::fromQLocale(system) : LocaleId::fromName(preferred.first());
    if (!id.isValid() || id.language == QLatin1String("c"))
        return {QStringLiteral("en"), {}, QStringLiteral("US")};
    return id;
}

void Translator::followDeviceLocale(bool follow)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application this does nothing and m_following is not changed, so a later call can
    // still install the filter.
    if (follow == m_following || !app)
        return;
    m_following = follow;
    if (follow)
        app->installEventFilter(this);
    else
        app->removeEventFilter(this);
}

bool Translator::eventFilter(QObject* watched, QEvent* event)
{
    // Only a locale change sent to the application object resets the locale. The base result is
    // returned, so the event still reaches the application.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        setLocale(deviceLocale());
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel

#include "moc_translator.cpp"
