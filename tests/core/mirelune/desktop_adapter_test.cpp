// The desktop adapter over a scripted capture plug-in: the system picker or
// the in-app source list, the list itself offscreen, and the Bluetooth
// settings through the desktop's settings program.
#include "core/mirelune/desktop_platform_adapter.h"
#include "core/mirelune/desktop_source_labels.h"
#include "core/mirelune/desktop_source_picker_sheet.h"
#include "core/platform/settings_jump.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"

#include "scripted_plugin.h"
#include "support/async_test_support.h"
#include "support/locale_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/quick_test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds one entry in the shape the scripted plug-in returns from getAvailableSources. Every entry
// gets a 1920×1080 frame at the origin, and a test that needs another size overrides width and
// height afterwards. In these tests targetType 0 is a display, 1 a window and 2 audio.
QVariantMap source(qint64 id, const QString& title, const QString& app, int type)
{
    return {{"id", id}, {"title", title}, {"appName", app}, {"targetType", type},
            {"left", 0}, {"top", 0}, {"width", 1920}, {"height", 1080}};
}

// Members are built in declaration order and torn down in reverse. The messenger must exist before
// the plug-in and the service that take it, and the service must exist before the adapter that
// holds it.
class DesktopAdapter : public ::testing::Test {
protected:
    Messenger messenger;
    ScriptedPlugin plugin{messenger};
    MireluneService service{&messenger};
    LinuxDesktopPlatformAdapter adapter{service};
    std::unique_ptr<QQuickView> view;
    // The answer lambda reads this field and sources each time a call arrives, so a test sets them
    // before startChoice. sources is a QVariant so that a test can also hand back something that
    // is not a list.
    bool pickerSupported = false;
    QVariant sources = QVariantList{};

    // Registers the QML types and points the adapter at the sheet's QML file before any choice can
    // open it. It then scripts the plug-in's replies and puts up a real, exposed window for the
    // sheet to appear in.
    void SetUp() override
    {
        L10nQml::registerQmlTypes();
        setDesktopSourcePickerSheetUrl(QUrl::fromLocalFile(QStringLiteral(QUORVEL_MIRELUNE_VIEWS "/DesktopSourcePickerSheet.qml")));
        // checkPermission answers 1, which OtherOperationsForwardToTheCaptureClient expects to
        // come back as denied. Any method not named here succeeds with no value.
        plugin.answer = [this](const MethodCall& call, MethodResult& r) {
            if (call.method == QLatin1String("supportsSystemSharingPicker"))
                r.success(pickerSupported);
            else if (call.method == QLatin1String("getAvailableSources"))
                r.success(sources);
            else if (call.method == QLatin1String("checkPermission"))
                r.success(1);
            else
                r.success();
        };
        // The window's height is what startChoice compares the panel's bottom edge against.
        // SizeRootObjectToView keeps the root item the size of the window.
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 780);
        view->setColor(QColor(0x25, 0x26, 0x28));
        QQmlComponent root(view->engine());
        // An inline empty Item gives the view a root object without a QML file on disk. The
        // sheet's parts are later searched for under the view's content item.
        root.setData("import QtQuick\nItem {}", QUrl());
        view->setContent(QUrl(), &root, root.create());
        view->show();
        // A failed ASSERT here ends the test before its body runs, so no clicks or grabs go to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Destroys the window and everything the sheet put in it, then puts the translator back to
    // en_US so that a locale chosen with useLocale does not carry into the next test.
    void TearDown() override
    {
        view.reset();
        Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    }

    // Finds an item by name anywhere under the view's content item and gives null when it is
    // absent. The tests wait on that null to know the sheet has closed.
    QQuickItem* sheetPart(const char* name) const { return findItem(view->contentItem(), QString::fromLatin1(name)); }

    // Starts a choice and lets the sheet come up.
    std::shared_ptr<TaskResult<std::optional<DisplayWindowInfo>>> startChoice(QQuickItem* context)
    {
        // The wait ends either when the task is already done (the system-picker path, where no
        // sheet is shown) or when the sheet exists. The caller asserts which of the two happened.
        auto result = runTask(adapter.selectScreenOrWindow(context));
        waitUntil([&] { return result->done || sheetPart("desktopSourcePickerSheet"); }, 5000);
        // The entrance has ended when the panel rests on the window's edge.
        if (QQuickItem* panel = sheetPart("desktopSourcePickerPanel")) {
            waitUntil([&] { return qFuzzyCompare(panel->y() + panel->property("contentHeight").toReal(), qreal(view->height())); },
                      5000);
        }
        return result;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        // Maps the item's centre into window coordinates and clicks there. A failed ASSERT inside
        // this helper returns from click only, not from the calling test.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    }

    // Saves a PNG named folder/name.png only when QUORVEL_GRAB_DIR is set. Otherwise the grab is
    // skipped.
    void grab(const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty())
            view->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Lists the recorded plug-in method names in call order. Tests compare against exact lists, so
    // an extra, missing or reordered call fails.
    QStringList methods() const
    {
        QStringList names;
        for (const MethodCall& call : plugin.calls)
            names << call.method;
        return names;
    }
};

}  // namespace

// With the system picker supported, the adapter presents it and returns a built entry instead of
// showing the list. The entry's title is translated in the locale that was active when the choice
// was made.
TEST_F(DesktopAdapter, WithTheSystemPickerNoListAppears)
{
    pickerSupported = true;
    useLocale(QStringLiteral("zh_CN"));
    auto result = startChoice(view->rootObject());
    // The task is already done here because startChoice's wait ended on done, not on a sheet.
    ASSERT_TRUE(result->done);
    ASSERT_TRUE(result->value && *result->value);
    const DisplayWindowInfo& chosen = **result->value;
    EXPECT_EQ(chosen.id, 0);
    EXPECT_EQ(chosen.targetType, MireluneTargetType::display);
    EXPECT_EQ(chosen.title, QStringLiteral("系统原生选取屏幕/窗口"));
    useLocale(QStringLiteral("en_US"));
    EXPECT_EQ(DesktopSourceLabels::systemPickerTitle(), QStringLiteral("Screen or window chosen in the system picker"));
    EXPECT_EQ(chosen.appName, QStringLiteral("xdg-desktop-portal"));
    EXPECT_EQ(chosen.frame, QRectF());
    EXPECT_TRUE(adapter.usesSystemPicker());
    EXPECT_EQ(methods(), (QStringList{"supportsSystemSharingPicker", "presentSystemPicker"}));
    EXPECT_EQ(sheetPart("desktopSourcePickerSheet"), nullptr);
}

// The list in each locale, and a tap on a row choosing it; a grab of each is
// kept when QUORVEL_GRAB_DIR names a folder.
TEST_F(DesktopAdapter, TheListShowsTheSourcesAndATapChoosesOne)
{
    // There is one source of each type. The long window title checks that a title stays on a
    // single line of the sheet.
    sources = QVariantList{source(1, "Built-in display 1920×1080", "System screen", 0),
                           source(77, "A very long window title that does not fit on one line of the sheet", "Text editor", 1),
                           source(0, "System audio", "Audio", 2)};
    const std::pair<const char16_t*, const char*> headers[] = {
        {u"en_US", "Choose a screen or window to capture (3)"},
        {u"zh_CN", "选择要捕获的屏幕或窗口 (3)"},
        {u"ar_AE", "اختر الشاشة أو النافذة المراد التقاطها (3)"}};
    for (const auto& [locale, header] : headers) {
        useLocale(QString::fromUtf16(locale));
        // Clearing the calls each round makes methods() show only this round's calls. This proves
        // supportsSystemSharingPicker is asked again for every choice.
        plugin.calls.clear();
        auto result = startChoice(view->rootObject());
        // The list path stays pending until a row is tapped or the sheet is dismissed.
        ASSERT_FALSE(result->done);
        EXPECT_FALSE(adapter.usesSystemPicker());
        EXPECT_EQ(methods(), (QStringList{"supportsSystemSharingPicker", "getAvailableSources"}));
        EXPECT_EQ(sheetPart("desktopSourcePickerHeader")->property("text").toString(), QString::fromUtf8(header));
        EXPECT_FALSE(sheetPart("desktopSourcePickerEmpty")->isVisible());
        // The monitor icon in cyan for a display, the window icon for a window and for audio only.
        struct Row { const char* name; QColor tint; };
        // Row names follow list order: desktopSource_0 is the display, _1 the window and _2 the
        // audio entry. Tints are compared as exact rgba values.
        for (const Row& row : {Row{"desktopSource_0", QColor("#18FFFF")}, Row{"desktopSource_1", QColor::fromRgbF(1, 1, 1, 0.7)},
                               Row{"desktopSource_2", QColor::fromRgbF(1, 1, 1, 0.7)}}) {
            QQuickItem* item = sheetPart(row.name);
            ASSERT_TRUE(item) << row.name;
            EXPECT_EQ(findItem(item, "desktopSourceIcon")->property("tint").value<QColor>().rgba(), row.tint.rgba()) << row.name;
        }
        EXPECT_EQ(findItem(sheetPart("desktopSource_1"), "desktopSourceTitle")->property("lineCount").toInt(), 1);
        grab(QStringLiteral("desktop_source_sheet_") + QString::fromUtf16(locale));

        // Row 1 is the source with id 77. The wait for the sheet to close keeps the next round's
        // sheetPart from finding this round's sheet.
        click(sheetPart("desktopSource_1"));
        ASSERT_TRUE(waitUntil([&] { return result->done; }, 5000));
        ASSERT_TRUE(result->value && *result->value);
        EXPECT_EQ((*result->value)->id, 77);
        EXPECT_EQ((*result->value)->targetType, MireluneTargetType::window);
        ASSERT_TRUE(waitUntil([&] { return !sheetPart("desktopSourcePickerSheet"); }, 5000));
    }
}

TEST_F(DesktopAdapter, WithoutSourcesTheListCanOnlyBeDismissed)
{
    // Each locale's header shows a count of 0 next to its empty-list notice.
    const std::tuple<const char16_t*, const char*, const char*> texts[] = {
        {u"en_US", "Choose a screen or window to capture (0)",
         "No windows or screens found. Make sure screen recording is allowed."},
        {u"zh_CN", "选择要捕获的屏幕或窗口 (0)", "未检测到可用窗口或屏幕，请确认已授予屏幕录制权限"},
        {u"ar_AE", "اختر الشاشة أو النافذة المراد التقاطها (0)", "لم يُعثر على نوافذ أو شاشات. تأكد من السماح بتسجيل الشاشة."}};
    for (const auto& [locale, header, emptyText] : texts) {
        useLocale(QString::fromUtf16(locale));
        // A failed query shows the empty list too.
        sources = QString::fromUtf16(locale) == QLatin1String("zh_CN") ? QVariant(QStringLiteral("broken")) : QVariant(QVariantList{});
        auto result = startChoice(view->rootObject());
        ASSERT_FALSE(result->done);
        EXPECT_EQ(sheetPart("desktopSourcePickerHeader")->property("text").toString(), QString::fromUtf8(header));
        QQuickItem* empty = sheetPart("desktopSourcePickerEmpty");
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->property("text").toString(), QString::fromUtf8(emptyText));
        grab(QStringLiteral("desktop_source_sheet_empty_") + QString::fromUtf16(locale));
        // The click is centred across the 420-wide window and near its top, away from the panel
        // resting on the bottom edge, and it dismisses the sheet.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(210, 100));
        ASSERT_TRUE(waitUntil([&] { return result->done; }, 5000));
        // Dismissal finishes the task with a value that holds no source, which is different from
        // the task failing.
        ASSERT_TRUE(result->value);
        EXPECT_FALSE(result->value->has_value());
        ASSERT_TRUE(waitUntil([&] { return !sheetPart("desktopSourcePickerSheet"); }, 5000));
    }
}

// The plug-in names displays in its own fixed words; the list words each
// display from its place among the displays and its size, in the user's
// language, and a window keeps its title.
TEST_F(DesktopAdapter, DisplaysAreLabelledFromTheirPlaceAndSizeInTheUsersLanguage)
{
    // The second display gets its own size, so its label must carry 2560x1440 rather than the
    // default 1920x1080.
    QVariantMap second = source(2, QStringLiteral("主显示器 (2560x1440)"), QStringLiteral("系统屏幕"), 0);
    second["width"] = 2560;
    second["height"] = 1440;
    sources = QVariantList{source(1, QStringLiteral("显示器 1 (1920x1080)"), QStringLiteral("系统屏幕"), 0), second,
                           source(9, QStringLiteral("Notes — draft"), QStringLiteral("应用窗口"), 1)};
    struct Case { const char16_t* locale; QStringList titles; QStringList apps; };
    const Case cases[] = {
        {u"zh_CN", {"显示器 1 (1920x1080)", "主显示器 (2560x1440)", "Notes — draft"}, {"系统屏幕", "系统屏幕", "应用窗口"}},
        {u"en_US", {"Display 1 (1920x1080)", "Main display (2560x1440)", "Notes — draft"},
         {"System screen", "System screen", "App window"}},
        {u"de_DE", {"Bildschirm 1 (1920x1080)", "Hauptbildschirm (2560x1440)", "Notes — draft"},
         {"Systembildschirm", "Systembildschirm", "App-Fenster"}},
    };
    for (const Case& c : cases) {
        useLocale(QString::fromUtf16(c.locale));
        auto result = startChoice(view->rootObject());
        ASSERT_FALSE(result->done);
        for (int i = 0; i < 3; ++i) {
            // The temporary QByteArray lives until the end of the full expression, so the pointer
            // from constData stays valid while sheetPart runs.
            QQuickItem* row = sheetPart(QStringLiteral("desktopSource_%1").arg(i).toLatin1().constData());
            ASSERT_TRUE(row);
            EXPECT_EQ(findItem(row, "desktopSourceTitle")->property("text").toString(), c.titles[i]);
            EXPECT_EQ(findItem(row, "desktopSourceAppName")->property("text").toString(), c.apps[i]);
        }
        grab(QStringLiteral("desktop_source_labels_") + QString::fromUtf16(c.locale));
        click(sheetPart("desktopSource_1"));
        ASSERT_TRUE(waitUntil([&] { return result->done; }, 5000));
        ASSERT_TRUE(result->value && *result->value);
        EXPECT_EQ((*result->value)->id, 2);
        // The chosen entry's title is the label shown in the current locale, not the plug-in's own
        // words.
        EXPECT_EQ((*result->value)->title, c.titles[1]) << "the chosen source carries the label the page shows";
        ASSERT_TRUE(waitUntil([&] { return !sheetPart("desktopSourcePickerSheet"); }, 5000));
    }
    // The fallback entry has no size.
    useLocale(QStringLiteral("en_US"));
    // This entry has only a title. shown() keeps list order, and in en_US it gives this one a
    // label with no size part.
    DisplayWindowInfo fallback;
    fallback.title = QStringLiteral("主显示器");
    EXPECT_EQ(DesktopSourceLabels::shown({fallback}).first().title, QStringLiteral("Main display"));
}

TEST_F(DesktopAdapter, APageThatGoesAwayGetsNothing)
{
    sources = QVariantList{source(1, "Screen", "System screen", 0)};
    // The page is a child of the root item. Deleting it while the sheet is open must end the
    // choice with no source and take the sheet away.
    auto* page = new QQuickItem(view->rootObject());
    auto result = startChoice(page);
    ASSERT_TRUE(sheetPart("desktopSourcePickerSheet"));
    delete page;
    ASSERT_TRUE(waitUntil([&] { return result->done; }, 5000));
    ASSERT_TRUE(result->value);
    EXPECT_FALSE(result->value->has_value());
    ASSERT_TRUE(waitUntil([&] { return !sheetPart("desktopSourcePickerSheet"); }, 5000));

    // No page at all: no list, nothing chosen.
    auto none = runTask(adapter.selectScreenOrWindow(nullptr));
    ASSERT_TRUE(waitUntil([&] { return none->done; }, 5000));
    EXPECT_FALSE(none->value->has_value());
}

// Six operations are started but only five plug-in calls are expected.
// isOsVersionSupportedForScreenCapture resolves true without asking the plug-in.
TEST_F(DesktopAdapter, OtherOperationsForwardToTheCaptureClient)
{
    // The spy exists before anything runs, so the later signal cannot be missed.
    QSignalSpy granted(&adapter, &DesktopPlatformAdapter::permissionGranted);
    auto permission = runTask(adapter.checkScreenPermission());
    auto support = runTask(adapter.isOsVersionSupportedForScreenCapture());
    runTask(adapter.openScreenPermissionSettings());
    runTask(adapter.showPermissionGuideWindow());
    runTask(adapter.beginContinuousCaptureActivity());
    runTask(adapter.endContinuousCaptureActivity());
    // The tasks run asynchronously, so the test waits on the recorded calls. The permission result
    // can arrive after its call is recorded, which is why there is a separate wait for it.
    ASSERT_TRUE(waitUntil([&] { return plugin.calls.size() == 5; }, 5000));
    waitUntil([&] { return permission->done; }, 5000);
    EXPECT_EQ(permission->value, DesktopPermissionStatus::denied);
    EXPECT_EQ(support->value, true);
    EXPECT_EQ(methods(), (QStringList{"checkPermission", "openSystemPermissionSettings", "showPermissionGuideWindow",
                                      "beginSustainedExecution", "endSustainedExecution"}));

    // A call from the plug-in side over the channel must reach the adapter as exactly one
    // permissionGranted(true).
    plugin.channel.invokeMethod(QStringLiteral("onPermissionGranted"));
    ASSERT_TRUE(waitUntil([&] { return granted.size() == 1; }, 5000));
    EXPECT_EQ(granted[0][0], true);
}

TEST_F(DesktopAdapter, BluetoothSettingsOpenThroughTheDesktopsProgramAndNeverFail)
{
    // PATH is narrowed to an empty temporary folder so that no installed program is found. The
    // launcher is replaced, so nothing is really started: it records the program and arguments, or
    // throws when refuse is set.
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    QList<QStringList> started;
    bool refuse = false;
    SettingsJump::setLauncherForTesting([&](const QString& program, const QStringList& arguments) -> bool {
        if (refuse)
            throw std::runtime_error("no process");
        started << (QStringList{program} + arguments);
        return true;
    });
    // Only messages logged from here on are counted.
    LogCapture logs;

    // None installed: a notice, nothing started, no failure.
    EXPECT_TRUE(runTask(adapter.openBluetoothSettings())->done);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(logs.count(QStringLiteral("[DesktopPlatformAdapter] Bluetooth settings were not opened")), 1);

    // The adapter finds this executable shell stub through PATH. It starts it by the full path
    // with no arguments.
    QFile program(QDir(bin.path()).filePath(QStringLiteral("blueman-manager")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // Owner execute permission is set so that the PATH lookup accepts the file as a program.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(runTask(adapter.openBluetoothSettings())->done);
    EXPECT_EQ(started, (QList<QStringList>{{program.fileName()}}));

    // A start that throws is caught and logged.
    refuse = true;
    // The thrown exception must not surface as a task error. Instead its message is appended to
    // the logged notice.
    auto failing = runTask(adapter.openBluetoothSettings());
    EXPECT_TRUE(failing->done);
    EXPECT_FALSE(failing->error);
    EXPECT_EQ(logs.count(QStringLiteral("[DesktopPlatformAdapter] Opening Bluetooth settings failed: no process")), 1);

    // The real launcher and the saved PATH are put back so later tests do not see the stubs.
    SettingsJump::setLauncherForTesting(nullptr);
    qputenv("PATH", path);
}
