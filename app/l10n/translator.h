#pragma once

#include "l10n/locale_id.h"
#include "l10n/message_table.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <utility>

namespace quorvel {

// Named placeholder values, applied in this order.
using TrParams = QList<std::pair<QString, QString>>;

// The translation store, the current and fallback locales, and the lookup
// every screen uses. One per process; UI thread only.
//
// A key is looked up, in order, in:
//  1. the table of the current locale's script for Chinese: Hans, or no
//     script with any country but TW, HK and MO, reads the simplified tables
//     ("zh-Hans" scene names, then "zh_CN"); Hant, TW, HK and MO read the
//     traditional ones ("zh-Hant", then "zh_TW");
//  2. for other languages: the scene names of "en-GB", "en-US" or "pt-BR"
//     when the locale is one of those, the table under "<language>_<COUNTRY>",
//     then the table registered last whose locale key has the same language
//     part ("de" for de_AT, carrying German messages and scene names);
//  3. the fallback locale's tables ("en_US", then "en");
// and when none holds it, the key itself is the text. With no current locale
// every lookup gives the key.
class Translator : public QObject {
    Q_OBJECT
public:
    static Translator& instance();

    // Copies the given locale entries into the store; an equal locale key
    // replaces the old table.
    void addTranslations(const LocaleTables& tables);
    void setLocale(const LocaleId& locale);
    void setFallbackLocale(const LocaleId& locale);
    LocaleId locale() const { return m_locale; }
    LocaleId fallbackLocale() const { return m_fallback; }
    const LocaleTables& store() const { return m_store; }

    QString translate(const QString& key) const
    {
        for (const MessageTable* table : m_chain) {
            if (const QString* text = table->find(key))
                return *text;
        }
        return key;
    }
    // Each argument in turn replaces the first "%s" not yet filled; text that
    // an argument brings in is never searched again.
    QString translateArgs(const QString& key, const QStringList& args) const;
    // Every "@name" of each parameter is replaced by its value; values are
    // never searched again, so a scene called "@count" stays as typed.
    QString translateParams(const QString& key, const TrParams& params) const;
    // A text about `count` things: the form of the key that the number takes
    // in the language of the table that holds the key (see plural_rules.h),
    // with "@count" (or, in a text given with an argument, its first "%s")
    // and then `params` filled in.
    QString translateCount(const QString& key, qint64 count, const TrParams& params = {}) const;

    // Right-to-left for Arabic, Persian, Hebrew, Pashto and Urdu.
    bool isRightToLeft() const;
    Qt::LayoutDirection layoutDirection() const;

    // The user's first preferred locale; "C" and POSIX count as en_US.
    static LocaleId deviceLocale();
    // Follow the device locale when the system reports a change.
    void followDeviceLocale(bool follow);

signals:
    // Emitted whenever the texts may have changed: a new locale or new tables.
    void localeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Translator();
    void rebuildChain();

    LocaleTables m_store;
    QHash<QString, qsizetype> m_byLanguage;
    LocaleId m_locale;
    LocaleId m_fallback;
    QVarLengthArray<const MessageTable*, 6> m_chain;
    // The language of each table of the chain, for its plural forms.
    QVarLengthArray<QString, 6> m_chainLanguages;
    bool m_following = false;
};

// Lookups for C++ callers. Inside a QObject subclass write quorvel::tr:
// QObject's own static tr hides this one there.
inline QString tr(const QString& key) { return Translator::instance().translate(key); }
inline QString trArgs(const QString& key, const QStringList& args)
{
    return Translator::instance().translateArgs(key, args);
}
inline QString trParams(const QString& key, const TrParams& params)
{
    return Translator::instance().translateParams(key, params);
}
inline QString trCount(const QString& key, qint64 count, const TrParams& params = {})
{
    return Translator::instance().translateCount(key, count, params);
}

// A path or a key kept in its left-to-right order inside a right-to-left
// text (a placeholder value such as "@path").
inline QString isolatedLtr(const QString& text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace quorvel
