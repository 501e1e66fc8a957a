#pragma once

#include "l10n/locale_id.h"

#include <QString>

namespace quorvel {

// Qt's own texts (the buttons and labels of its file dialog) in the language
// of quorvel's tables, from the catalogues Qt installs (Debian's
// qt6-translations-l10n), plus the dialog labels Qt ships no translation for.
class QtCatalogues {
public:
    // The suffix of Qt's catalogue files for a locale ("de", "zh_TW"); empty
    // where quorvel shows English, Qt's own language.
    static QString suffixFor(const LocaleId& locale);
    // Installs the catalogues for `locale` in place of the previous ones.
    static void install(const LocaleId& locale);
};

} // namespace quorvel
