// Every table against the published key lists: exact keys in order, no empty
// text, the same placeholders in every language, and the rows whose texts are
// fixed by rule.
#include "l10n/app_translations.h"
#include "l10n/message_tables.h"
#include "l10n/plural_rules.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <set>
#include <vector>

using namespace quorvel;

namespace {

// Reads the fixture that lists the keys each table must hold, as a JSON object of named arrays. If
// the file cannot be opened or does not parse as JSON, the result is an empty object. Every list
// below then comes back empty, and the size checks in FixturesAreReadable fail instead of the run
// stopping.
QJsonObject expectedKeys()
{
    QFile file(QStringLiteral(QUORVEL_L10N_FIXTURES "/expected_keys.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList list(const char* name)
{
    // Loaded once, on the first call, and shared by every later call in the run.
    static const QJsonObject keys = expectedKeys();
    QStringList out;
    // A name missing from the fixture, or bound to something other than an array, gives an empty
    // list; entries that are not strings become empty strings.
    for (const QJsonValue& v : keys.value(QLatin1String(name)).toArray())
        out.append(v.toString());
    return out;
}

// Takes the list by value and removes every occurrence of each dropped key, keeping the order of
// what is left. zh_TW uses it to leave the update dialog keys out of the English order.
QStringList without(QStringList keys, const QStringList& drop)
{
    for (const QString& k : drop)
        keys.removeAll(k);
    return keys;
}

// One table under test: build makes the table, and keys yields the keys it must hold, in order,
// joined from fixture lists.
struct TableCase {
    const char* name;
    std::function<MessageTable()> build;
    std::function<QStringList()> keys;
};

const std::vector<TableCase>& messageTables()
{
    // Built once. The order of the joined lists is the order the table must keep, e.g. zh_CN
    // expects every en_US key, then zh_CN_extra, then added.
    static const std::vector<TableCase> cases = {
        {"en_US", &EnUsTranslations::enUs, [] { return list("en_US") + list("added"); }},
        {"zh_CN", &ZhCnTranslations::zhCn, [] { return list("en_US") + list("zh_CN_extra") + list("added"); }},
        {"zh_TW", &ZhTwTranslations::zhTw,
         [] { return without(list("en_US"), list("update_dialog_keys")) + list("zh_TW_extra") + list("added"); }},
        {"ja_JP", &JaJpTranslations::jaJp, [] { return list("base") + list("added"); }},
        {"de_DE", &DeDeTranslations::deDe, [] { return list("base") + list("added"); }},
        {"fr_FR", &FrFrTranslations::frFr, [] { return list("base") + list("added"); }},
        {"es_ES", &EsEsTranslations::esEs, [] { return list("base") + list("added"); }},
        {"ru_RU", &RuRuTranslations::ruRu, [] { return list("base") + list("added"); }},
        {"ko_KR", &KoKrTranslations::koKr, [] { return list("base") + list("added"); }},
        {"ar_AE", &ArAeTranslations::arAe, [] { return list("base") + list("added"); }},
    };
    return cases;
}

// Pulls out the values a text takes at run time: @ followed by lowercase letters, and %s. The list
// is sorted, so a translation may move them, but duplicates are kept, so a placeholder used twice
// must be used twice in every language. Example: "@modeを停止" gives ["@mode"], since the match stops
// at the first letter outside a to z, and "↑@percent% vs last week" gives ["@percent"], because a
// lone % does not match.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("@[a-z]+|%s"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.append(it.next().captured());
    out.sort();
    return out;
}

// The plural forms that get their own rows. "other" is left out, so the counted key's own row is
// never taken for a form.
const PluralCategory kForms[] = {PluralCategory::zero, PluralCategory::one, PluralCategory::two,
                                 PluralCategory::few, PluralCategory::many};

// A row that gives one form of a counted text: the counted key it belongs to.
QString countedKeyOf(const QString& key)
{
    // Tries every counted key against every form suffix, so an ordinary key returns empty only
    // after all pairs are tried.
    for (const QString& counted : list("counted")) {
        for (PluralCategory form : kForms) {
            if (key == counted + pluralSuffix(form))
                return counted;
        }
    }
    return {};
}

} // namespace

// Pins the fixture sizes, so an unreadable or altered fixture fails here with plain numbers rather
// than as a flood of key mismatches.
TEST(MessageTables, FixturesAreReadable)
{
    EXPECT_EQ(list("base").size(), 634);
    EXPECT_EQ(list("en_US").size(), 661);
    EXPECT_EQ(list("scenes").size(), 128);
    EXPECT_FALSE(list("added").isEmpty());
}

TEST(MessageTables, HoldExactlyTheirKeysInOrderWithText)
{
    for (const TableCase& c : messageTables()) {
        SCOPED_TRACE(c.name);
        const MessageTable table = c.build();
        const QStringList expected = c.keys();
        // No key may be expected twice; a set built from the list would be smaller than the list.
        EXPECT_EQ(QSet<QString>(expected.cbegin(), expected.cend()).size(), expected.size());
        // The forms of a counted text follow its own row.
        QStringList keys;
        QString previous;
        // Form rows are set aside and the rest are compared with the fixture. previous holds the
        // last non-form key, so a run such as X, X_one, X_few passes for both forms. A form placed
        // after another key, or at the very top, fails.
        for (const QString& key : table.keys()) {
            const QString counted = countedKeyOf(key);
            if (counted.isEmpty()) {
                keys.append(key);
                previous = key;
            } else {
                EXPECT_EQ(previous, counted) << key.toStdString();
            }
        }
        // Exact list equality: a missing, extra or reordered key fails.
        EXPECT_EQ(keys, expected);
        // Form rows are included here, so each plural form also needs text that is not just
        // whitespace.
        for (const QString& key : table.keys())
            EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << key.toStdString();
    }
}

TEST(MessageTables, EveryRowCarriesTheEnglishPlaceholders)
{
    const MessageTable en = EnUsTranslations::enUs();
    int withPlaceholders = 0;
    // Only the English fixture list is counted; rows from added are not part of the 31.
    for (const QString& key : list("en_US"))
        withPlaceholders += placeholders(en.value(key)).isEmpty() ? 0 : 1;
    // The 30 rows of every table plus the update dialog's subtitle.
    EXPECT_EQ(withPlaceholders, 31);
    for (const TableCase& c : messageTables()) {
        SCOPED_TRACE(c.name);
        const MessageTable table = c.build();
        for (const QString& key : table.keys()) {
            const QString counted = countedKeyOf(key);
            // For a form row, the reference is the English text of its counted key, not of the
            // form row.
            if (!counted.isEmpty()) {
                // A form may say its number in words ("مصباح واحد"), but
                // carries every other value of the text.
                QStringList expected = placeholders(en.value(counted));
                // A form may drop the count (@count or %s) when it spells the number in words. The
                // count is removed from the expected list only when the form's text lacks it.
                // Example: if English is "@count lights" and the one form holds no @count, that
                // form must carry no placeholders at all.
                for (const QString& count : {QStringLiteral("@count"), QStringLiteral("%s")}) {
                    if (!table.value(key).contains(count))
                        expected.removeAll(count);
                }
                EXPECT_EQ(placeholders(table.value(key)), expected) << key.toStdString();
                continue;
            }
            // A key that English lacks, such as one from zh_CN_extra, must carry no placeholders.
            const QStringList expected = en.contains(key) ? placeholders(en.value(key)) : QStringList();
            EXPECT_EQ(placeholders(table.value(key)), expected) << key.toStdString();
        }
    }
}

// Every table whose language has plural forms gives each counted text every
// form a whole number can take in it, and no other; the others (Chinese,
// Japanese, Korean) give none.
TEST(MessageTables, CountedTextsHaveEveryFormTheirLanguageUses)
{
    ASSERT_FALSE(list("counted").isEmpty());
    int withForms = 0;
    for (const TableCase& c : messageTables()) {
        SCOPED_TRACE(c.name);
        // The language is the first two letters of the case name, so zh_CN and zh_TW both ask the
        // rules for "zh".
        const QString language = QString::fromLatin1(c.name).left(2);
        std::set<PluralCategory> used;
        // Every whole number from 0 to 1000 is classed, and the set of categories hit is what the
        // language can use; for English this is one and other.
        for (qint64 n = 0; n <= 1000; ++n)
            used.insert(pluralCategory(language, n));
        const MessageTable table = c.build();
        for (const QString& counted : list("counted")) {
            EXPECT_TRUE(table.contains(counted)) << counted.toStdString();
            // A form row must exist exactly when the language reaches that form. English therefore
            // needs the one row and must lack the zero, two, few and many rows.
            for (PluralCategory form : kForms)
                EXPECT_EQ(table.contains(counted + pluralSuffix(form)), used.count(form) == 1)
                    << (counted + pluralSuffix(form)).toStdString();
        }
        // A language counts as having plural forms when more than one category came up; Chinese,
        // Japanese and Korean reach only other.
        withForms += used.size() > 1 ? 1 : 0;
    }
    // Six of the ten tables must have plural forms.
    EXPECT_EQ(withForms, 6) << "English, German, French, Spanish, Russian and Arabic";
}

TEST(PluralRules, WholeNumbersByLanguage)
{
    using enum PluralCategory;
    struct Case { const char* language; std::vector<std::pair<qint64, PluralCategory>> numbers; };
    const Case cases[] = {
        {"en", {{0, other}, {1, one}, {2, other}, {11, other}, {21, other}}},
        {"de", {{1, one}, {101, other}}},
        {"es", {{1, one}, {0, other}}},
        {"fr", {{0, one}, {1, one}, {2, other}}},
        {"ru", {{0, many}, {1, one}, {2, few}, {4, few}, {5, many}, {11, many}, {12, many}, {14, many},
                {21, one}, {22, few}, {111, many}, {112, many}, {121, one}}},
        {"ar", {{0, zero}, {1, one}, {2, two}, {3, few}, {10, few}, {11, many}, {99, many}, {100, other},
                {102, other}, {103, few}, {111, many}, {1000, other}}},
        {"zh", {{1, other}, {2, other}}},
        {"ja", {{1, other}}},
        {"ko", {{1, other}}},
    };
    // Each pair pins one number's category. For example, Russian 21 is one but 111 is many, French
    // 0 is one while English 0 is other, and Arabic 103 is few while 102 is other.
    for (const Case& c : cases) {
        for (const auto& [n, expected] : c.numbers)
            EXPECT_EQ(pluralCategory(QString::fromLatin1(c.language), n), expected) << c.language << " " << n;
    }
}

// The two keys of each pair differ only in case, and every table must hold both as distinct rows.
TEST(MessageTables, CaseVariantKeysAreSeparateRows)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"Color", "color"}, {"Confirm", "confirm"}, {"Error", "error"},
        {"Reset", "reset"}, {"Bright", "bright"},   {"Dimming", "dimming"}};
    for (const TableCase& c : messageTables()) {
        const MessageTable table = c.build();
        for (const auto& [upper, lower] : pairs) {
            EXPECT_TRUE(table.contains(QString::fromUtf8(upper))) << c.name << " " << upper;
            EXPECT_TRUE(table.contains(QString::fromUtf8(lower))) << c.name << " " << lower;
        }
    }
}

TEST(MessageTables, RowsFixedByRule)
{
    for (const TableCase& c : messageTables()) {
        SCOPED_TRACE(c.name);
        const MessageTable table = c.build();
        // The English key and the Chinese key for a new scene must give the same text in each
        // table.
        EXPECT_EQ(table.value(QStringLiteral("New scene")), table.value(QStringLiteral("新场景")));
        EXPECT_EQ(table.value(QStringLiteral("policyDialogContent")),
                  table.value(QStringLiteral("policyDialogContentPart1")));
        // These rows must name the product in every language.
        for (const char* key : {"ohos_widget_none", "ohos_widget_step_add_description", "policyDialogContent",
                                "policyDialogPrivacyLink", "widget_guide_android_step_3_description",
                                "widget_guide_copy_success", "widget_guide_ios_step_3_title"})
            EXPECT_TRUE(table.value(QString::fromLatin1(key)).contains(QLatin1String("quorvel"))) << key;
        const QString running = table.value(QStringLiteral("mirelune_stats_running"));
        EXPECT_TRUE(running.contains(QLatin1String("@fps")) && running.contains(QLatin1String("@audio")));
        // Limits the screens enforce appear as the same numbers in every language.
        const std::pair<const char*, std::vector<const char*>> numbers[] = {
            {"maxImagesTip", {"4"}},
            {"rhythmPaletteEditorHint", {"5"}},
            {"widgetActionSelectionHint", {"4"}},
            {"programFade10", {"10"}},
            {"programFade20", {"20"}},
            {"programFade30", {"30"}},
            {"rhythm_calib_running_desc", {"5"}},
            {"rhythm_mic_calibration_intro_desc", {"5"}},
            {"scan_connect_light_tips", {"1", "10"}},
            {"rhythm_multi_light_recommend_desc", {"4"}},
            {"spatial_tv_sim_test", {"7"}},
            {"spatial_tv_size_55", {"55", "7"}},
            {"spatial_tv_size_65", {"65", "7"}},
            {"spatial_tv_size_75", {"75"}},
            {"spatial_tv_black_bar_crop_title", {"21:9"}},
            {"last30Days", {"30"}},
            {"sevenDayAvgEnergy", {"7"}},
        };
        // Each number is checked as a substring, so it may stand anywhere in the text and in any
        // word order.
        for (const auto& [key, values] : numbers) {
            for (const char* value : values)
                EXPECT_TRUE(table.value(QString::fromLatin1(key)).contains(QLatin1String(value))) << key;
        }
    }
    // Spot checks of exact texts in single tables, including where each language places a
    // placeholder.
    const MessageTable de = DeDeTranslations::deDe();
    EXPECT_EQ(de.value(QStringLiteral("privacyPolicy")), QStringLiteral("quorvel Datenschutzrichtlinie"));
    EXPECT_EQ(de.value(QStringLiteral("daysAgo")), QStringLiteral("Vor @days Tagen"));
    EXPECT_EQ(de.value(QStringLiteral("新场景")), QStringLiteral("Neue Szene"));
    EXPECT_EQ(de.value(QStringLiteral("实验室")), QStringLiteral("Labor"));
    EXPECT_EQ(FrFrTranslations::frFr().value(QStringLiteral("新场景")), QStringLiteral("Nouvelle scène"));
    EXPECT_EQ(KoKrTranslations::koKr().value(QStringLiteral("daysAgo")), QStringLiteral("@days일 전"));
    // These six tables keep this row's English text word for word.
    for (auto build : {&DeDeTranslations::deDe, &FrFrTranslations::frFr, &EsEsTranslations::esEs,
                       &RuRuTranslations::ruRu, &KoKrTranslations::koKr, &ArAeTranslations::arAe})
        EXPECT_EQ(build().value(QStringLiteral("widget_guide_copy_success")),
                  QStringLiteral("App name copied: quorvel"));
}

TEST(MessageTables, GivenRowsOfTheFourMainTables)
{
    struct Row { const char* key; const char* en; const char* ja; const char* zhTw; const char* zhCn; };
    const Row rows[] = {
        {"desktop_update_file_size", "Size: @size", "サイズ：@size", "大小：@size", "大小：@size"},
        {"daysAgo", "@days days ago", "@days 日前", "@days 天前", "@days 天前"},
        {"desktop_rhythm_stop_mode", "Stop @mode", "@modeを停止", "結束@mode", "结束@mode"},
        {"spatial_meters", "@meters m", "@meters m", "@meters 公尺", "@meters 米"},
        {"weekOverWeekIncrease", "↑@percent% vs last week", "先週比 ↑@percent%", "較上週上升 ↑@percent%",
         "较上周上升 ↑@percent%"},
        {"lightsConnected", "%s lights connected", "%s個のライトが接続されました", "%s盞燈已連接", "%s盏灯已连接"},
        {"policyDialogPrivacyLink", "quorvel Privacy Policy", "quorvelプライバシーポリシー", "《quorvel隱私政策》",
         "《quorvel隐私政策》"},
        {"widget_guide_android_step_3_title", "Find the quorvel widget", "Find the quorvel widget",
         "找到 quorvel 微件", "找到 quorvel 微件"},
    };
    // The same rows are compared across the English, Japanese and both Chinese tables. A
    // placeholder keeps its English name in every script, as in "@days 天前".
    const MessageTable en = EnUsTranslations::enUs(), ja = JaJpTranslations::jaJp(),
                       zhTw = ZhTwTranslations::zhTw(), zhCn = ZhCnTranslations::zhCn();
    for (const Row& r : rows) {
        const QString key = QString::fromUtf8(r.key);
        EXPECT_EQ(en.value(key), QString::fromUtf8(r.en)) << r.key;
        EXPECT_EQ(ja.value(key), QString::fromUtf8(r.ja)) << r.key;
        EXPECT_EQ(zhTw.value(key), QString::fromUtf8(r.zhTw)) << r.key;
        EXPECT_EQ(zhCn.value(key), QString::fromUtf8(r.zhCn)) << r.key;
    }
    // A backslash followed by a double quote. The table text holds these two characters on each
    // side of the product name, and it ends in a space.
    const QString q = QStringLiteral("\\\"");
    EXPECT_EQ(en.value(QStringLiteral("policyDialogContent")),
              QStringLiteral("Welcome to ") + q + QStringLiteral("quorvel") + q
                  + QStringLiteral("! We value your privacy. Before using ") + q + QStringLiteral("quorvel") + q
                  + QStringLiteral(", please read carefully "));
}

// Texts the pages once showed as fixed Chinese now come from the tables: the
// simplified table holds them unchanged (placeholders standing where a
// number, a name or a reason is put in), the traditional one in its script.
TEST(MessageTables, AddedRowsKeepThePagesChineseText)
{
    // Each row gives a key with the simplified and traditional text the tables must return for it.
    struct Row { const char* key; const char* zhCn; const char* zhTw; };
    const Row rows[] = {
        {"home_lights_title", "灯", "燈"},
        {"home_rhythm_banner_title", "已启用设备律动", "已啟用裝置律動"},
        {"home_rhythm_banner_subtitle", "停止同步以控制灯具。", "停止同步以控制燈具。"},
        {"home_rhythm_banner_stop", "停止", "停止"},
        {"area_status_on", "区域开启中", "區域開啟中"},
        {"area_preset_movie", "影音观影", "影音觀影"},
        {"area_rhythm_mode_device", "机器律动", "機器律動"},
        {"area_devices_header", "区域设备 (@count)", "區域裝置 (@count)"},
        {"area_card_light_count", "@count 盏灯", "@count 盞燈"},
        {"area_sheet_selected_count", "已选 @count 盏灯", "已選 @count 盞燈"},
        {"area_sheet_current_owner", "当前归属于 [@name] (勾选后将被转移)", "目前歸屬於 [@name] (勾選後將被轉移)"},
        {"area_sheet_new_room", "新房间", "新房間"},
        {"area_icon_bed", "卧室", "臥室"},
        {"area_go_upgrade", "去升级", "去升級"},
        {"rhythm_picker_device_offline", "设备当前离线，连接后即可添加到同步灯。", "裝置目前離線，連線後即可新增為同步燈。"},
        {"rhythm_picker_limit_reached", "蓝牙直连模式最多支持选择 3 盏设备", "藍牙直連模式最多支援選擇 3 盞裝置"},
        {"firmware_update_failed_reason", "固件更新失败: @reason", "韌體更新失敗: @reason"},
        {"firmware_update_error_reason", "更新错误: @reason", "更新錯誤: @reason"},
        {"feedback_error_submit_exception", "提交反馈异常: @reason", "提交回饋異常: @reason"},
        {"feedback_error_token_failed", "获取上传凭证失败: @reason", "取得上傳憑證失敗: @reason"},
        {"feedback_error_missing_prefix", "缺少上传路径配置: @type", "缺少上傳路徑設定: @type"},
        {"create_scene_missing_arguments", "缺少必要参数", "缺少必要參數"},
        {"scan_pairing_unknown_reason", "未知原因", "未知原因"},
        {"device_tile_sync_enabled", "已启用同步", "已啟用同步"},
        {"desktop_source_picker_title", "选择要捕获的屏幕或窗口 (@count)", "選擇要擷取的螢幕或視窗 (@count)"},
        {"desktop_source_main_display", "主显示器 (@size)", "主顯示器 (@size)"},
        {"desktop_source_display", "显示器 @index (@size)", "顯示器 @index (@size)"},
        {"desktop_source_system_picker", "系统原生选取屏幕/窗口", "系統原生選取螢幕/視窗"},
    };
    const MessageTable zhCn = ZhCnTranslations::zhCn(), zhTw = ZhTwTranslations::zhTw();
    for (const Row& r : rows) {
        EXPECT_EQ(zhCn.value(QString::fromUtf8(r.key)), QString::fromUtf8(r.zhCn)) << r.key;
        EXPECT_EQ(zhTw.value(QString::fromUtf8(r.key)), QString::fromUtf8(r.zhTw)) << r.key;
    }
}

TEST(MessageTables, PlantNamesMapToTheShortName)
{
    const MessageTable en = EnUsTranslations::enUs(), zhCn = ZhCnTranslations::zhCn(),
                       zhTw = ZhTwTranslations::zhTw();
    // The plant list holds short English names in its first twelve entries and the matching long
    // names in the next twelve. Each Chinese extra list holds twelve long Chinese keys in the same
    // order.
    const QStringList plant = list("plant"), cnLong = list("zh_CN_extra"), twLong = list("zh_TW_extra");
    // For plant i, English maps the short name to itself and the long name to the short one. In
    // each Chinese table, the long English key and the long Chinese key give the same text as the
    // short name.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(en.value(plant[i]), plant[i]);
        EXPECT_EQ(en.value(plant[i + 12]), plant[i]);
        EXPECT_EQ(zhCn.value(plant[i + 12]), zhCn.value(plant[i]));
        EXPECT_EQ(zhCn.value(cnLong[i]), zhCn.value(plant[i]));
        EXPECT_EQ(zhTw.value(plant[i + 12]), zhTw.value(plant[i]));
        EXPECT_EQ(zhTw.value(twLong[i]), zhTw.value(plant[i]));
    }
    EXPECT_EQ(zhCn.value(QStringLiteral("Growth Supplement")), QStringLiteral("日常补光"));
    EXPECT_EQ(zhTw.value(QStringLiteral("Terrarium & Moss")), QStringLiteral("微景苔蘚"));
    // The long Chinese keys belong to the Chinese tables only.
    EXPECT_FALSE(en.contains(QStringLiteral("日常生长补光")));
}

TEST(MessageTables, TraditionalTablesUseTraditionalCharactersOnly)
{
    // The fixture lists characters found only in simplified script. More than 1000 are required,
    // so a truncated file fails.
    QFile file(QStringLiteral(QUORVEL_L10N_FIXTURES "/simplified_only_chars.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString simplified = QString::fromUtf8(file.readAll()).trimmed();
    ASSERT_GT(simplified.size(), 1000);
    const QSet<QChar> banned(simplified.cbegin(), simplified.cend());
    // The zh_TW table and the zh-Hant scene table are both checked, character by character,
    // against that set.
    const MessageTable traditional[] = {ZhTwTranslations::zhTw(),
                                        *HueSceneTranslations::keys().find(QStringLiteral("zh-Hant"))};
    for (const MessageTable& table : traditional) {
        for (const QString& key : table.keys()) {
            const QString text = table.value(key);
            for (QChar ch : text)
                EXPECT_FALSE(banned.contains(ch)) << key.toStdString() << ": " << text.toStdString();
        }
    }
}

// Inserting into one table must leave a table from another call untouched.
TEST(MessageTables, EachCallBuildsAnIndependentTable)
{
    MessageTable a = DeDeTranslations::deDe();
    const MessageTable b = DeDeTranslations::deDe();
    EXPECT_EQ(a, b);
    a.insert(QStringLiteral("save"), QStringLiteral("changed"));
    EXPECT_NE(b.value(QStringLiteral("save")), QStringLiteral("changed"));
}

TEST(SceneTables, TwentyTagsWithTheCatalogueNames)
{
    const LocaleTables scenes = HueSceneTranslations::keys();
    // Twenty locale tags, checked in this order.
    EXPECT_EQ(scenes.locales(),
              QStringList({"cs", "da", "de", "en-GB", "en-US", "es", "fi", "fr", "it", "ja", "ko", "nb", "nl",
                           "pl", "pt-BR", "ru", "sv", "tr", "zh-Hans", "zh-Hant"}));
    const QStringList names = list("scenes");
    const QStringList plant = list("plant");
    for (const auto& [tag, table] : scenes.entries()) {
        SCOPED_TRACE(tag.toStdString());
        // en-US and the two Chinese tags also carry the plant keys, after the scene names; the
        // other tags hold the scene names only.
        const bool withPlants = tag == "en-US" || tag.startsWith("zh-");
        EXPECT_EQ(table.keys(), withPlants ? names + plant : names);
        for (const QString& key : table.keys())
            EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << key.toStdString();
        // These keys end in a space, and their texts must keep a trailing space too.
        for (const char* padded : {"City of love ", "Ruby romance "})
            EXPECT_TRUE(table.value(QString::fromLatin1(padded)).endsWith(QLatin1Char(' '))) << padded;
        if (withPlants) {
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(table.value(plant[i + 12]), table.value(plant[i]));
        }
    }
}

TEST(SceneTables, RowsFixedByRule)
{
    const LocaleTables scenes = HueSceneTranslations::keys();
    const MessageTable& gb = *scenes.find(QStringLiteral("en-GB"));
    const MessageTable& us = *scenes.find(QStringLiteral("en-US"));
    QStringList changed;
    // Collects the British keys whose text differs from the key itself; exactly these four may
    // differ, in the table's key order.
    for (const QString& key : gb.keys()) {
        if (gb.value(key) != key)
            changed.append(key);
    }
    EXPECT_EQ(changed, QStringList({"Arctic aurora", "Color burst", "Fall harvest", "Nighttime"}));
    EXPECT_EQ(gb.value(QStringLiteral("Color burst")), QStringLiteral("Colour burst"));
    EXPECT_EQ(gb.value(QStringLiteral("Nighttime")), QStringLiteral("Night-time"));
    // US English leaves every scene name as it is; only the plant names are shortened.
    for (const QString& key : list("scenes"))
        EXPECT_EQ(us.value(key), key);
    EXPECT_EQ(us.value(QStringLiteral("Photosynthesis Boost")), QStringLiteral("Photo Boost"));
    EXPECT_EQ(us.value(QStringLiteral("Growth Supplement")), QStringLiteral("Daily Light"));

    const MessageTable& nb = *scenes.find(QStringLiteral("nb"));
    QStringList translated;
    // Norwegian translates exactly these eight scene names and keeps the rest in English.
    for (const QString& key : nb.keys()) {
        if (nb.value(key) != key)
            translated.append(key);
    }
    EXPECT_EQ(translated, QStringList({"Coastal nights", "Fruity popsicle", "Island warmth", "Juicy watermelon",
                                       "Ocean escape", "Rome", "Sailing away", "Summer splash"}));
    EXPECT_EQ(scenes.find(QStringLiteral("de"))->value(QStringLiteral("Adrift")),
              QStringLiteral("Farbe des Horizonts"));
    const MessageTable& hans = *scenes.find(QStringLiteral("zh-Hans"));
    // In the simplified Chinese scene table, the plant key and the name US English shortens it to
    // give the same text.
    EXPECT_EQ(hans.value(QStringLiteral("Growth Supplement")), hans.value(QStringLiteral("Daily Light")));
}

// A light, the thing the user pairs, has one name in each table: the word a
// table uses for it ("Leuchte") is not swapped for another ("Licht") in some
// rows. The other word may still name light itself ("Lichtfarbe").
TEST(MessageTables, ALightHasOneNameInEachTable)
{
    // Plurals and counts, which always mean the things.
    const std::pair<const char*, const char*> otherWords[] = {
        {"de_DE", R"(\bLichter\b|@count Licht\b)"},
        {"fr_FR", R"(\b[Ll]umières\b|@count lumière\b)"},
        {"ru_RU", R"([Сс]ветильник)"},
        {"ar_AE", R"(أضواء|ضوءان|ضوءين|ضوءًا|ضوء واحد)"},
    };
    // Only the tables named in otherWords are scanned. Each pattern matches plural or counted uses
    // of the other word, which always mean lights rather than light itself.
    for (const TableCase& c : messageTables()) {
        for (const auto& [locale, pattern] : otherWords) {
            if (QLatin1String(c.name) != QLatin1String(locale))
                continue;
            // The raw strings keep the backslashes of \b, and decoding as UTF-8 keeps the Cyrillic
            // and Arabic letters.
            const QRegularExpression other(QString::fromUtf8(pattern));
            const MessageTable table = c.build();
            for (const QString& key : table.keys())
                EXPECT_FALSE(table.value(key).contains(other)) << locale << " " << key.toStdString() << ": "
                                                               << table.value(key).toStdString();
        }
    }
}
