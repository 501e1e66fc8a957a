// Views bind their texts through the QML singleton and follow a language
// switch at run time.
#include "l10n/app_translations.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

using namespace quorvel;

TEST(L10nQml, BindingsFollowTheLanguage)
{
    Translator& t = Translator::instance();
    t.addTranslations(ExtendedAppTranslations::keys());
    t.setFallbackLocale(LocaleId::fromName(QStringLiteral("en_US")));
    t.setLocale(LocaleId::fromName(QStringLiteral("en_US")));
    // Registration has to come before setData, since the inline QML imports Quorvel.L10n; without
    // it, create fails and the assertion below prints the component's error.
    L10nQml::registerQmlTypes();

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quorvel.L10n
        Item {
            property string save: L10n.t.tr("save")
            property string toast: L10n.t.trParams("sceneSavedToast", { name: "Loft" })
            property string count: L10n.t.trArgs("lightsConnected", [3])
            property bool mirrored: L10n.rightToLeft
            property string locale: L10n.locale
        })",
                      QUrl());
    // create() hands the new root object to the caller, so unique_ptr deletes the view when the
    // test ends.
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("save").toString(), QStringLiteral("Save"));
    // trParams fills the named slot from the map: "sceneSavedToast" with name "Loft" reads "Scene
    // saved: Loft", and trArgs with [3] gives "3 lights connected".
    EXPECT_EQ(view->property("toast").toString(), QStringLiteral("Scene saved: Loft"));
    EXPECT_EQ(view->property("count").toString(), QStringLiteral("3 lights connected"));
    EXPECT_FALSE(view->property("mirrored").toBool());

    // The same view object is kept: the bindings are expected to re-read the texts when the locale
    // changes, with no new component.
    t.setLocale(LocaleId::fromName(QStringLiteral("zh_CN")));
    // The expectation is taken from the table through quorvel::tr, so it follows that table rather
    // than a written-out translation.
    EXPECT_EQ(view->property("save").toString(), quorvel::tr(QStringLiteral("save")));
    EXPECT_EQ(view->property("toast").toString(), QStringLiteral("已保存场景：Loft"));
    EXPECT_EQ(view->property("count").toString(), QStringLiteral("3盏灯已连接"));
    EXPECT_EQ(view->property("locale").toString(), QStringLiteral("zh_CN"));

    t.setLocale(LocaleId::fromName(QStringLiteral("ar_AE")));
    EXPECT_TRUE(view->property("mirrored").toBool());
    EXPECT_EQ(view->property("save").toString(), quorvel::tr(QStringLiteral("save")));
    // The Translator is one instance for the whole process, so English is put back for the tests
    // that run after this one.
    t.setLocale(LocaleId::fromName(QStringLiteral("en_US")));
}

// Spacing made for Latin capitals stays with alphabets written in separate
// letters; scripts that read the gaps as word breaks, or whose letters join,
// get none.
TEST(L10nQml, LetterSpacingOnlyWhereGapsReadAsTracking)
{
    const struct {
        const char* text;
        double spacing;
    } cases[] = {
        {"Scenes", 2.2},          {"Scènes", 2.2},     {"Сцены", 2.2},   {"Σκηνές", 2.2},
        {"Lights (3)", 2.2},      {"장면", 0},         {"场景", 0},      {"場景", 0},
        {"シーン", 0},            {"المشاهد", 0},      {"Scene 장면", 0}, {"", 2.2},
    };
    // "Lights (3)" keeps 2.2, so digits and brackets do not drop the spacing, while one Korean
    // word in "Scene 장면" brings it to 0.
    for (const auto& one : cases)
        EXPECT_EQ(L10nQml::letterSpacing(QString::fromUtf8(one.text), 2.2), one.spacing) << one.text;
}
