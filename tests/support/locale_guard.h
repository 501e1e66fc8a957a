#pragma once

#include "l10n/locale_id.h"
#include "l10n/translator.h"

namespace quorvel::test {

// Puts the texts of `restore` (the test programs' English) back when the
// scope ends, however it ends: a test that switches the language and then
// fails an assertion must not leave the next test in that language.
class LocaleGuard {
public:
    explicit LocaleGuard(QStringView restore = u"en_US") : m_restore(restore.toString()) {}
    ~LocaleGuard() { Translator::instance().setLocale(LocaleId::fromName(m_restore)); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    QString m_restore;
};

} // namespace quorvel::test
