#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace quorvel {

// A locale as the lookup sees it: language code ("de", "zh"), optional script
// code ("Hant") and optional country code ("AT"). An empty language means no
// locale at all.
struct LocaleId {
    QString language;
    QString script;
    QString country;

    // Accepts "de_AT", "de-AT", "zh_Hant_TW", "zh-Hans", "de" and POSIX names
    // such as "de_AT.UTF-8@euro".
    static LocaleId fromName(QStringView name);
    static LocaleId fromQLocale(const QLocale& locale);

    bool isValid() const { return !language.isEmpty(); }
    // "de_AT", or the bare language code when there is no country.
    QString name() const;
    // Chinese in traditional script: Hant, or no script with TW, HK or MO.
    // Every other Chinese locale reads simplified script.
    bool isTraditionalChinese() const;

    friend bool operator==(const LocaleId&, const LocaleId&) = default;
};

} // namespace quorvel
