// The lookup over the installed registry: which table serves a locale, the
// fallback to English and to the key, placeholders and text direction.
#include "l10n/app_translations.h"
#include "l10n/message_tables.h"
#include "l10n/qt_catalogues.h"
#include "l10n/translations_startup.h"
#include "l10n/translator.h"

#include "log/app_log.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace quorvel;

namespace {

const QString kEnUs = QStringLiteral("en_US");

// Shared fixture over the process-wide Translator. The suite setup and per-test teardown keep
// every test starting from English with the extended registry installed.
class LookupTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. Because Translator::instance() is shared, tables that tests
    // add later, such as "xx", stay installed for the rest of the run.
    static void SetUpTestSuite()
    {
        Translator& t = Translator::instance();
        t.addTranslations(ExtendedAppTranslations::keys());
        t.setFallbackLocale(LocaleId::fromName(kEnUs));
    }
    // Restores en_US after each test, so a locale set by one test never decides what the next one
    // sees.
    void TearDown() override { Translator::instance().setLocale(LocaleId::fromName(kEnUs)); }

    static void use(const char* locale)
    {
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
    }
    // Sets the locale before translating, because tr reads whatever locale is current at the
    // moment of the call.
    static QString in(const char* locale, const QString& key)
    {
        use(locale);
        return quorvel::tr(key);
    }
    // Rebuilds a source table by calling its builder and reads one row. Expected strings then come
    // from the tables themselves instead of copied text.
    static QString table(MessageTable (*build)(), const char* key)
    {
        return build().value(QString::fromUtf8(key));
    }
    // Dereferences the result of find without a check, so the tag must already be a key in the
    // registry.
    static QString scene(const char* tag, const char* name)
    {
        return ExtendedAppTranslations::keys().find(QString::fromLatin1(tag))->value(QString::fromUtf8(name));
    }
};

} // namespace

TEST(ExtendedAppTranslations, BuiltOnceAndMergedInOrder)
{
    const LocaleTables& first = ExtendedAppTranslations::keys();
    // Comparing addresses, not contents, shows that every call to keys() hands back the same
    // object, so the registry is built only once per process.
    EXPECT_EQ(&first, &ExtendedAppTranslations::keys());
    // The registry keeps its merge order. Each language's full country key and bare code come
    // first, in pairs, before the hyphenated tags at the end.
    EXPECT_EQ(first.locales(),
              QStringList({"zh_CN", "zh",    "zh_TW", "zh_HK", "zh_MO", "en_US", "en",    "ja_JP", "ja",
                           "ar_AE", "ar",    "ko_KR", "ko",    "de_DE", "de",    "fr_FR", "fr",    "es_ES",
                           "es",    "ru_RU", "ru",    "cs",    "da",    "en-GB", "en-US", "fi",    "it",
                           "nb",    "nl",    "pl",    "pt-BR", "sv",    "tr",    "zh-Hans", "zh-Hant"}));
    // Bare language codes carry their scene names; country keys do not.
    const QString adrift = QStringLiteral("Adrift");
    // Each bare code is paired with the builder of its full-key table, so the count check below
    // can compare against that table's size.
    const std::pair<const char*, MessageTable (*)()> bareCodes[] = {
        {"de", &DeDeTranslations::deDe}, {"es", &EsEsTranslations::esEs}, {"fr", &FrFrTranslations::frFr},
        {"ja", &JaJpTranslations::jaJp}, {"ko", &KoKrTranslations::koKr}, {"ru", &RuRuTranslations::ruRu}};
    for (const auto& [bare, messages] : bareCodes) {
        EXPECT_TRUE(first.find(QString::fromLatin1(bare))->contains(adrift)) << bare;
        // A bare code holds every message of its country table plus 128 more rows. For example, if
        // deDe builds N rows, "de" must hold N + 128, which matches the 128 rows that "cs" holds
        // by itself.
        EXPECT_EQ(first.find(QString::fromLatin1(bare))->size(), messages().size() + 128) << bare;
    }
    // The country keys lack the scene name, and so do the bare codes ar, en and zh, which are not
    // in the pair list above.
    for (const char* full : {"de_DE", "ja_JP", "ar_AE", "ar", "en", "zh_CN", "zh"})
        EXPECT_FALSE(first.find(QString::fromLatin1(full))->contains(adrift)) << full;
    EXPECT_EQ(first.find(QStringLiteral("cs"))->size(), 128);
    EXPECT_EQ(first.find(QStringLiteral("zh-Hant"))->size(), 152);
}

TEST_F(LookupTest, LocaleResolution)
{
    struct Case { const char* locale; const char* key; QString expected; };
    // Each case sets its locale and then looks up its key. A country with no table of its own,
    // such as de_AT or zh_SG, must land on its language's or script's table.
    const Case cases[] = {
        // Messages through the full key, scene names through the bare code.
        {"de_DE", "save", table(&DeDeTranslations::deDe, "save")},
        {"de_DE", "Adrift", QStringLiteral("Farbe des Horizonts")},
        {"de_AT", "save", table(&DeDeTranslations::deDe, "save")},
        {"de_AT", "Adrift", QStringLiteral("Farbe des Horizonts")},
        // Scene-only languages: localised scene names, English elsewhere.
        {"cs_CZ", "Adrift", scene("cs", "Adrift")},
        {"cs_CZ", "save", table(&EnUsTranslations::enUs, "save")},
        {"pt_BR", "save", table(&EnUsTranslations::enUs, "save")},
        {"pt_BR", "Adrift", scene("pt-BR", "Adrift")},
        {"en_GB", "save", table(&EnUsTranslations::enUs, "save")},
        {"en_GB", "Color burst", QStringLiteral("Colour burst")},
        {"en_AU", "Color burst", QStringLiteral("Color burst")},
        {"en_US", "Photosynthesis Boost", QStringLiteral("Photo Boost")},
        // Chinese resolves by script.
        {"zh_CN", "save", table(&ZhCnTranslations::zhCn, "save")},
        {"zh_SG", "save", table(&ZhCnTranslations::zhCn, "save")},
        {"zh", "save", table(&ZhCnTranslations::zhCn, "save")},
        {"zh_Hans_HK", "save", table(&ZhCnTranslations::zhCn, "save")},
        {"zh_TW", "save", table(&ZhTwTranslations::zhTw, "save")},
        {"zh_HK", "save", table(&ZhTwTranslations::zhTw, "save")},
        {"zh_MO", "save", table(&ZhTwTranslations::zhTw, "save")},
        {"zh-Hant", "save", table(&ZhTwTranslations::zhTw, "save")},
        {"zh_CN", "Adrift", scene("zh-Hans", "Adrift")},
        {"zh_TW", "Adrift", scene("zh-Hant", "Adrift")},
        {"zh_CN", "日常生长补光", QStringLiteral("日常补光")},
        {"zh_CN", "Growth Supplement", QStringLiteral("日常补光")},
        // Rows a table lacks fall back to English, then to the key.
        {"ja_JP", "update_dialog_subtitle", table(&EnUsTranslations::enUs, "update_dialog_subtitle")},
        {"zh_TW", "remind_later", QStringLiteral("Remind Me Later")},
        {"de_DE", "Daily Light", QStringLiteral("Daily Light")},
        {"en_US", "日常生长补光", QStringLiteral("日常生长补光")},
        {"ar_AE", "save", table(&ArAeTranslations::arAe, "save")},
        {"ar_AE", "Adrift", QStringLiteral("Adrift")},
        {"fr_CA", "新场景", QStringLiteral("Nouvelle scène")},
        {"ko_KR", "Color", table(&KoKrTranslations::koKr, "Color")},
        {"ko_KR", "color", table(&KoKrTranslations::koKr, "color")},
        {"de_DE", "My own scene", QStringLiteral("My own scene")},
        {"xx_YY", "save", table(&EnUsTranslations::enUs, "save")},
        {"de_DE", "City of love", QStringLiteral("City of love")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in(c.locale, QString::fromUtf8(c.key)), c.expected) << c.locale << " " << c.key;
    // Keys are matched exactly. With its trailing space, "City of love " has a translation in
    // de_DE, while the same text without the space falls back to the key.
    EXPECT_NE(in("de_DE", QStringLiteral("City of love ")), QStringLiteral("City of love "));
}

TEST_F(LookupTest, UnknownKeyIsShownAsItselfEverywhere)
{
    const QString key = QStringLiteral("no.such.key");
    // Walks every locale the registry holds. Whatever the table, a key that no table defines must
    // come back unchanged.
    for (const auto& [locale, table] : ExtendedAppTranslations::keys().entries()) {
        Translator::instance().setLocale(LocaleId::fromName(locale));
        EXPECT_EQ(quorvel::tr(key), key) << locale.toStdString();
    }
}

TEST_F(LookupTest, NoLocaleGivesTheKey)
{
    // An empty LocaleId returns the key itself, not the English fallback, even though en_US stays
    // set as the fallback locale.
    Translator::instance().setLocale(LocaleId{});
    EXPECT_EQ(quorvel::tr(QStringLiteral("save")), QStringLiteral("save"));
}

TEST_F(LookupTest, Placeholders)
{
    use("en_US");
    EXPECT_EQ(trParams(QStringLiteral("update_dialog_subtitle"), {{"version", "2.1.0"}, {"current", "2.0.3"}}),
              QStringLiteral("quorvel 2.1.0 is now available (you have 2.0.3). Would you like to download it now?"));
    EXPECT_EQ(trParams(QStringLiteral("mirelune_stats_running"), {{"fps", "30"}, {"audio", "42"}}),
              QStringLiteral("Capturing · 30 FPS · Audio 42%"));
    // A parameter that the text never names is ignored, and the text's own placeholder stays as
    // written.
    EXPECT_EQ(trParams(QStringLiteral("sceneSavedToast"), {{"nothing", "x"}}), QStringLiteral("Scene saved: @name"));
    EXPECT_EQ(trArgs(QStringLiteral("lightsConnected"), {"3"}), QStringLiteral("3 lights connected"));
    // Positional arguments beyond those the text uses are dropped without error.
    EXPECT_EQ(trArgs(QStringLiteral("lightsConnected"), {"3", "4"}), QStringLiteral("3 lights connected"));
    // A user's scene name is shown as typed, even when it looks like a placeholder.
    EXPECT_EQ(trParams(QStringLiteral("sceneSavedToast"), {{"name", "@name"}}), QStringLiteral("Scene saved: @name"));
    // The inserted "%s" is not scanned again, so the second argument "x" has nowhere to go and the
    // literal "%s" stays in the output.
    EXPECT_EQ(trArgs(QStringLiteral("policyDialogAgreementText"), {"%s", "x"}),
              QStringLiteral("I have read and agree to %s"));
    use("ko_KR");
    EXPECT_EQ(trParams(QStringLiteral("daysAgo"), {{"days", "3"}}), QStringLiteral("3일 전"));

    LocaleTables extra;
    // "@count" is a prefix of "@counter", so matching must take the whole name. With counter=C and
    // count=2, "@count of @count, @counter" becomes "2 of 2, C", not "2 of 2, 2er".
    extra.insert(QStringLiteral("xx"), MessageTable{{"twice", "@count of @count, @counter"}});
    // The singleton merges the extra table into its store, and "xx" becomes a locale that use()
    // can select.
    Translator::instance().addTranslations(extra);
    use("xx");
    EXPECT_EQ(trParams(QStringLiteral("twice"), {{"counter", "C"}, {"count", "2"}}), QStringLiteral("2 of 2, C"));
}

// A count takes the form its number needs in the language of the table that
// holds the text; tables without forms of their own give every number the
// key's own row.
TEST_F(LookupTest, ACountedTextTakesTheFormOfItsNumber)
{
    struct Case { const char* locale; qint64 count; const char* expected; };
    // The cases pin each language's plural boundaries. Russian treats 1 and 21 alike and 3 and 24
    // alike, while 5, 11, 12 and 111 share a third form. Arabic has separate forms for 0, 1 and 2,
    // one for 3 to 10 and one for 11 to 99, and 100 and 102 share a form that 103 does not.
    const Case cases[] = {
        {"en_US", 1, "1 light"},
        {"en_US", 0, "0 lights"},
        {"en_US", 2, "2 lights"},
        {"en_US", 11, "11 lights"},
        {"de_AT", 1, "1 Leuchte"},
        {"de_DE", 21, "21 Leuchten"},
        {"fr_FR", 0, "0 lampe"},
        {"fr_FR", 1, "1 lampe"},
        {"fr_FR", 2, "2 lampes"},
        {"es_ES", 1, "1 luz"},
        {"es_ES", 3, "3 luces"},
        {"ru_RU", 1, "1 лампа"},
        {"ru_RU", 3, "3 лампы"},
        {"ru_RU", 5, "5 ламп"},
        {"ru_RU", 11, "11 ламп"},
        {"ru_RU", 12, "12 ламп"},
        {"ru_RU", 21, "21 лампа"},
        {"ru_RU", 24, "24 лампы"},
        {"ru_RU", 111, "111 ламп"},
        {"ar_AE", 0, "لا مصابيح"},
        {"ar_AE", 1, "مصباح واحد"},
        {"ar_AE", 2, "مصباحان"},
        {"ar_AE", 3, "3 مصابيح"},
        {"ar_AE", 10, "10 مصابيح"},
        {"ar_AE", 11, "11 مصباحًا"},
        {"ar_AE", 99, "99 مصباحًا"},
        {"ar_AE", 100, "100 مصباح"},
        {"ar_AE", 102, "102 مصباح"},
        {"ar_AE", 103, "103 مصابيح"},
        {"zh_CN", 1, "1 盏灯"},
        {"zh_TW", 2, "2 盞燈"},
        {"ja_JP", 1, "1 台のライト"},
        {"ko_KR", 1, "조명 1개"},
        // No table of its own: English, in the English form.
        {"pt_BR", 1, "1 light"},
        {"pt_BR", 3, "3 lights"},
    };
    for (const Case& c : cases) {
        use(c.locale);
        EXPECT_EQ(trCount(QStringLiteral("area_card_light_count"), c.count), QString::fromUtf8(c.expected))
            << c.locale << " " << c.count;
    }
    use("en_US");
    // A missing key with a count still comes back as the key itself.
    EXPECT_EQ(trCount(QStringLiteral("no.such.key"), 1), QStringLiteral("no.such.key"));

    // Other placeholders are filled beside the count, and a value is never
    // searched again; a language without rules takes the key's own row.
    LocaleTables extra;
    // "xx" has a "lamps_one" row, but the language has no plural rules, so even count 1 uses the
    // plain "lamps" row.
    extra.insert(QStringLiteral("xx"), MessageTable{{"lamps", "@count lamps in @room"}, {"lamps_one", "one lamp"}});
    Translator::instance().addTranslations(extra);
    use("xx");
    // The room value "@count" is inserted after the count has been filled and is never searched
    // again, so it appears literally.
    EXPECT_EQ(trCount(QStringLiteral("lamps"), 1, {{"room", "@count"}}), QStringLiteral("1 lamps in @count"));
    // The unmatched parameter "counter" is ignored and "@room" stays as written; "@count" is still
    // filled with 4.
    EXPECT_EQ(trCount(QStringLiteral("lamps"), 4, {{"counter", "C"}}), QStringLiteral("4 lamps in @room"));
}

// The Rhythm card's light count and Home's connected count take their
// number's form as the room pages' counts do (they once said "1 lights");
// a text given with "%s" takes the count there.
TEST_F(LookupTest, LightCountsTakeTheirNumbersForm)
{
    struct Case { const char* locale; qint64 count; const char* lights; const char* connected; };
    // Each row checks two keys at the same count. The connected text must agree in form with its
    // number, for example the Russian verb ending changes between 1, 2 and 5.
    const Case cases[] = {
        {"en_US", 1, "1 light", "1 light connected"},
        {"en_US", 2, "2 lights", "2 lights connected"},
        {"en_US", 5, "5 lights", "5 lights connected"},
        {"ru_RU", 1, "1 лампа", "Подключена 1 лампа"},
        {"ru_RU", 2, "2 лампы", "Подключены 2 лампы"},
        {"ru_RU", 5, "5 ламп", "Подключено 5 ламп"},
        {"ar_AE", 1, "مصباح واحد", "مصباح واحد متصل"},
        {"ar_AE", 2, "مصباحان", "مصباحان متصلان"},
        {"ar_AE", 5, "5 مصابيح", "5 مصابيح متصلة"},
        {"ar_AE", 100, "100 مصباح", "100 مصباح متصل"},
    };
    for (const Case& c : cases) {
        use(c.locale);
        EXPECT_EQ(trCount(QStringLiteral("device_count_lights"), c.count), QString::fromUtf8(c.lights))
            << c.locale << " " << c.count;
        // The Russian and Arabic rows put the number inside the sentence rather than first, so the
        // count is placed wherever the text puts it.
        EXPECT_EQ(trCount(QStringLiteral("lightsConnected"), c.count), QString::fromUtf8(c.connected))
            << c.locale << " " << c.count;
    }
    use("en_US");
}

TEST_F(LookupTest, RightToLeftFollowsTheLanguage)
{
    struct Case { const char* locale; bool rtl; };
    // Hebrew, Persian, Urdu and Pashto have no tables in the registry, yet they still switch
    // direction. Direction follows the language code, not whether a table exists.
    for (const Case& c : {Case{"ar_AE", true}, Case{"ar", true}, Case{"he_IL", true}, Case{"fa_IR", true},
                          Case{"ur_PK", true}, Case{"ps_AF", true}, Case{"en_US", false}, Case{"zh_TW", false}}) {
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        EXPECT_EQ(Translator::instance().isRightToLeft(), c.rtl) << c.locale;
        // Setting the locale also sets the application's layout direction, which is checked here
        // after each change.
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.rtl ? Qt::RightToLeft : Qt::LeftToRight) << c.locale;
    }
}

// Qt's own texts follow the language the tables show: Chinese by script, the
// other table languages as they are; English, and languages without tables,
// keep Qt's English. Every catalogue named is installed here.
TEST_F(LookupTest, QtsOwnTextsFollowTheTablesLanguage)
{
    struct Case { const char* locale; const char* suffix; const char* open; };
    const Case cases[] = {
        {"zh_CN", "zh_CN", "打开"}, {"zh_SG", "zh_CN", "打开"}, {"zh_Hans_HK", "zh_CN", "打开"},
        {"zh_TW", "zh_TW", "開啟"}, {"zh_HK", "zh_TW", "開啟"}, {"zh-Hant", "zh_TW", "開啟"},
        {"de_AT", "de", "Öffnen"},  {"ar_AE", "ar", "افتح"},    {"ja_JP", "ja", "開く"},
        {"ko_KR", "ko", "열기"},    {"fr_FR", "fr", "Ouvrir"},  {"es_ES", "es", "Abrir"},
        {"ru_RU", "ru", "Открыть"}, {"en_GB", "", "Open"},      {"pt_BR", "", "Open"},
        {"cs_CZ", "", "Open"},
    };
    // Qt's installed translation folder is where the catalogue files named by suffixFor must be
    // found.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString suffix = QString::fromLatin1(c.suffix);
        // Chinese maps to zh_CN or zh_TW by script, other table languages map to their bare code,
        // and English and languages without tables map to an empty suffix.
        EXPECT_EQ(QtCatalogues::suffixFor(LocaleId::fromName(QString::fromLatin1(c.locale))), suffix);
        for (const char* catalogue : {"qtbase_", "qtdeclarative_"}) {
            QTranslator file;
            // An empty suffix passes without loading anything. Otherwise both the qtbase_ and
            // qtdeclarative_ files for that suffix must load from the folder.
            EXPECT_TRUE(suffix.isEmpty() || file.load(QLatin1String(catalogue) + suffix, folder)) << catalogue;
        }
        use(c.locale);
        // After use() switches the locale, Qt's own "Open" text must come back in the tables'
        // language, which shows the matching catalogue was installed.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QString::fromUtf8(c.open));
        // Qt's file dialog "Filter" text must equal the app's file_dialog_filter row in the same
        // locale.
        EXPECT_EQ(QCoreApplication::translate("FileDialog", "Filter"), quorvel::tr(QStringLiteral("file_dialog_filter")));
    }
}

// A language given a message table gets Qt's catalogues too: only English,
// Qt's own language, needs none.
TEST(QtCatalogues, EveryTableLanguageButEnglishHasQtsCatalogues)
{
    // Runs over AppTranslations rather than the extended registry, so the hyphenated scene-only
    // tags are not part of this check.
    for (const QString& key : AppTranslations::keys().locales()) {
        const LocaleId locale = LocaleId::fromName(key);
        // The suffix is empty exactly when the language is English. A table language with no
        // catalogue fails, and so does an English key that has one.
        EXPECT_EQ(QtCatalogues::suffixFor(locale).isEmpty(), locale.language == QLatin1String("en"))
            << key.toStdString();
    }
}

TEST(LocaleId, ParsesCommonForms)
{
    struct Case { const char* name; LocaleId expected; };
    // The parser accepts "_" or "-" as separators, fixes script case ("hans" becomes "Hans"),
    // drops a codeset or "@" modifier, and keeps numeric regions such as 419. "C" and the empty
    // string both give an empty id.
    const Case cases[] = {
        {"de_AT", {"de", "", "AT"}},
        {"de-AT", {"de", "", "AT"}},
        {"zh_Hant_TW", {"zh", "Hant", "TW"}},
        {"zh-hans", {"zh", "Hans", ""}},
        {"en_GB.UTF-8", {"en", "", "GB"}},
        {"sr_RS@latin", {"sr", "", "RS"}},
        {"es-419", {"es", "", "419"}},
        {"C", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleId::fromName(QString::fromLatin1(c.name)), c.expected) << c.name;
    // zh_HK has no script in its name, but building the id from QLocale supplies Hant.
    EXPECT_EQ(LocaleId::fromQLocale(QLocale(QStringLiteral("zh_HK"))).script, QStringLiteral("Hant"));
}

TEST(TranslationsStartup, InstallsRegistryAndDeviceLocale)
{
    QStringList lines;
    // Collects every log line written during startup, and the returned id removes the sink again
    // afterwards.
    const int sink = AppLog::addSink([&lines](const QString& line) { lines.append(line); });
    int changed = 0;
    // Counts localeChanged signals emitted during startup only.
    const auto connection = QObject::connect(&Translator::instance(), &Translator::localeChanged,
                                             [&changed] { ++changed; });
    initializeTranslations();
    // Disconnecting and removing the sink before the later setLocale keeps that change out of both
    // the count and the log.
    QObject::disconnect(connection);
    AppLog::removeSink(sink);

    Translator& t = Translator::instance();
    EXPECT_EQ(t.locale(), Translator::deviceLocale());
    EXPECT_EQ(t.fallbackLocale(), LocaleId::fromName(kEnUs));
    for (const QString& locale : ExtendedAppTranslations::keys().locales())
        EXPECT_TRUE(t.store().contains(locale)) << locale.toStdString();
    EXPECT_GE(changed, 1);
    ASSERT_FALSE(lines.isEmpty());
    // The last startup log line must carry the "[Translations] " prefix and name the locale that
    // was chosen.
    EXPECT_TRUE(lines.last().contains(t.locale().name()));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[Translations] ")));

    // A change of the system's locale list brings the device locale back.
    t.setLocale(LocaleId::fromName(QStringLiteral("ar_AE")));
    // Sending a LocaleChange event to the application replaces the explicitly set ar_AE with the
    // device locale.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(t.locale(), Translator::deviceLocale());
}
