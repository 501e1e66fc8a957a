// The application menu's update item, the update channel it calls, and the
// in-window menu bar above the unchanged content.
#include "app_delegate.h"
#include "app_menu.h"
#include "main_window.h"
#include "method_channel.h"
#include "window_menu_bar.h"

#include "support/async_test_support.h"
#include "support/eventually.h"
#include "support/quick_test_support.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListReference>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// These are the two titles the update item can carry. Both end with the ellipsis character U+2026,
// which the title test checks at its end.
const QString kEnglish = QStringLiteral("Check for Updates\u2026");
const QString kChinese = QStringLiteral("检查更新\u2026");

// Records every call on the update channel.
struct UpdateListener {
    // Opens a MethodChannel on the given messenger under AppDelegate::kChannelName. The channel is
    // a member, so it handles calls for as long as the listener exists, even when made after
    // launch.
    explicit UpdateListener(Messenger& messenger) : channel(messenger, QString::fromLatin1(AppDelegate::kChannelName))
    {
        // Records each call, then answers success with no value, so the caller gets one reply per
        // call.
        channel.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            calls.append(call);
            result.success();
        });
    }
    MethodChannel channel;
    QList<MethodCall> calls;
};

// Collects each item's identifier in menu order, empty ones included, so a whole menu is compared
// in one expectation.
QStringList identifiers(const AppMenu& menu)
{
    QStringList ids;
    for (int i = 0; i < menu.count(); ++i)
        ids.append(menu.itemAt(i).identifier);
    return ids;
}

// Only the first preferred language decides the title. A first language of zh, in any letter case,
// script or region, gives Chinese, and a later en-US changes nothing. A first language of en-CN
// gives English even with zh-CN after it. An empty list, or an empty first entry, gives English.
TEST(AppDelegateTitle, FollowsTheFirstPreferredLanguage)
{
    const struct {
        QStringList languages;
        QString title;
    } cases[] = {
        {{"zh-Hans-CN"}, kChinese}, {{"zh-Hant-TW", "en-US"}, kChinese}, {{"ZH-HK"}, kChinese},
        {{"en-CN", "zh-CN"}, kEnglish}, {{"ja-JP"}, kEnglish}, {{}, kEnglish}, {{""}, kEnglish},
    };
    // The row's languages, joined with commas, name a failing row.
    for (const auto& row : cases)
        EXPECT_EQ(AppDelegate::checkForUpdatesTitle(row.languages), row.title) << row.languages.join(',').toStdString();
    EXPECT_TRUE(kEnglish.endsWith(QChar(0x2026)));
    EXPECT_TRUE(kChinese.endsWith(QChar(0x2026)));
}

// The fixture provides one window and one menu bar per test. The delegate, the listeners and the
// plug-in channel all share the window's messenger.
class AppDelegateTest : public ::testing::Test {
protected:
    MainWindow window;
    AppMenuBar menus;
};

// With 0 existing items the update item lands at index 0. With 1 or 7 it lands at index 1, right
// after the first item.
TEST_F(AppDelegateTest, InsertsTheItemOnceAfterTheFirst)
{
    const struct {
        int existing;
        int index;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}};
    for (const auto& row : cases) {
        // Each row builds its own bar, while the fixture's window is reused across rows.
        AppMenuBar bar;
        AppMenu* appMenu = bar.addMenu(QStringLiteral("quorvel"));
        for (int i = 0; i < row.existing; ++i)
            appMenu->addItem({QStringLiteral("item%1").arg(i), QStringLiteral("Item %1").arg(i), {}});
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching(&window, &window.messenger(), &bar);
        ASSERT_EQ(appMenu->count(), row.existing + 1) << row.existing;
        EXPECT_EQ(appMenu->itemAt(row.index).identifier, "CheckForUpdatesMenuItem") << row.existing;
        // The expected title is what checkForUpdatesTitle gives for the system's UI languages.
        EXPECT_EQ(appMenu->itemAt(row.index).title, AppDelegate::checkForUpdatesTitle(QLocale::system().uiLanguages()));

        // A second set-up finds the item and adds none.
        AppDelegate again;
        again.applicationDidFinishLaunching(&window, &window.messenger(), &bar);
        EXPECT_EQ(appMenu->count(), row.existing + 1) << row.existing;
    }
}

// An item that already carries the update identifier stays in place with its own title "Mine", at
// index 1 behind a separator with an empty identifier. No second copy is added, and the channel is
// still made.
TEST_F(AppDelegateTest, KeepsAMenuThatHoldsTheItemAlready)
{
    AppMenu* appMenu = menus.addMenu(QStringLiteral("quorvel"));
    appMenu->addItem({QString(), QStringLiteral("Separator"), {}});
    appMenu->addItem({QStringLiteral("CheckForUpdatesMenuItem"), QStringLiteral("Mine"), {}});
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit"), {}});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    EXPECT_EQ(identifiers(*appMenu), (QStringList{"", "CheckForUpdatesMenuItem", "QuitMenuItem"}));
    EXPECT_EQ(appMenu->itemAt(1).title, "Mine");
    EXPECT_TRUE(delegate.hasUpdateChannel());
}

// The update item sits at index 1, after Quit. Each trigger reaches the listener only once posted
// events are delivered.
TEST_F(AppDelegateTest, EachClickSendsOneCallWithoutArguments)
{
    AppMenu* appMenu = menus.addMenu(QStringLiteral("quorvel"));
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit"), {}});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);

    // Before anyone listens, a click reaches nobody and nothing breaks.
    appMenu->trigger(1);
    deliverPostedEvents({});

    UpdateListener listener(window.messenger());
    appMenu->trigger(1);
    deliverPostedEvents({});
    ASSERT_EQ(listener.calls.size(), 1);
    EXPECT_EQ(listener.calls[0].method, "checkForUpdates");
    // An invalid QVariant means the call carries no arguments at all, not even an empty map.
    EXPECT_FALSE(listener.calls[0].arguments.isValid());
    appMenu->trigger(1);
    appMenu->trigger(1);
    deliverPostedEvents({});
    // Two more triggers before one delivery still give one call each, three in all.
    EXPECT_EQ(listener.calls.size(), 3);
}

// Both halves are tried: a window without a messenger, and a messenger without a window. Calling
// checkForUpdatesClicked afterwards, with no channel, must not fail the test.
TEST_F(AppDelegateTest, MissingPiecesSkipTheStepsThatNeedThem)
{
    // No window or no messenger: neither channel nor item.
    for (const bool withWindow : {false, true}) {
        AppMenuBar bar;
        AppMenu* appMenu = bar.addMenu(QStringLiteral("quorvel"));
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching(withWindow ? &window : nullptr, withWindow ? nullptr : &window.messenger(),
                                               &bar);
        EXPECT_FALSE(delegate.hasUpdateChannel());
        EXPECT_EQ(appMenu->count(), 0);
        delegate.checkForUpdatesClicked();
    }
    // No menu bar, or one without menus: the channel only.
    AppDelegate noMenu;
    noMenu.applicationDidFinishLaunching(&window, &window.messenger(), nullptr);
    EXPECT_TRUE(noMenu.hasUpdateChannel());
    AppMenuBar empty;
    AppDelegate emptyBar;
    emptyBar.applicationDidFinishLaunching(&window, &window.messenger(), &empty);
    EXPECT_TRUE(emptyBar.hasUpdateChannel());
    EXPECT_EQ(empty.count(), 0);
}

// Every invokeMethod gets one reply through its callback, and only after posted events are
// delivered. The reply is notImplemented when no handler is set for that channel name.
TEST(Messenger, RoutesByChannelAndRepliesOnce)
{
    Messenger messenger;
    const MethodChannel update(messenger, QStringLiteral("a"));
    QList<MethodReply> replies;
    // Replies are appended in delivery order, so the indexes follow the order of the invokes.
    auto record = [&](const MethodReply& reply) { replies.append(reply); };

    // Nobody listens: not implemented.
    update.invokeMethod(QStringLiteral("m"), {}, record);
    deliverPostedEvents({});
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].kind, MethodReply::Kind::notImplemented);

    // A handler that answers twice is heard once; delivery waits for the
    // event loop, and takes the handler set by then.
    update.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        result.success(call.arguments.toInt() + 1);
        result.error(QStringLiteral("late"));
    });
    update.invokeMethod(QStringLiteral("m"), 41, record);
    // Before delivery the count is still 1, so invokeMethod does not run the handler at once.
    EXPECT_EQ(replies.size(), 1);
    deliverPostedEvents({});
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[1].kind, MethodReply::Kind::success);
    EXPECT_EQ(replies[1].value.toInt(), 42);

    // Another channel's name reaches nobody; a removed handler neither.
    const MethodChannel other(messenger, QStringLiteral("b"));
    other.invokeMethod(QStringLiteral("m"), {}, record);
    // An empty function removes the handler. The calls on "b" and on "a" are both delivered
    // afterwards, and both get notImplemented.
    update.setMethodCallHandler({});
    update.invokeMethod(QStringLiteral("m"), {}, record);
    deliverPostedEvents({});
    ASSERT_EQ(replies.size(), 4);
    EXPECT_EQ(replies[2].kind, MethodReply::Kind::notImplemented);
    EXPECT_EQ(replies[3].kind, MethodReply::Kind::notImplemented);
}

TEST_F(AppDelegateTest, InWindowMenuBarSitsAboveTheUnchangedContent)
{
    // The in-window bar is checked only when globalMenuOffered() is false.
    if (globalMenuOffered())
        GTEST_SKIP() << "the desktop offers a global menu";
    AppMenu* appMenu = menus.addMenu(QStringLiteral("quorvel"));
    int quits = 0;
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit quorvel"), [&] { ++quits; }});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    // installWindowMenuBar returns the QML bar object, whose "menus" list and items are inspected
    // below.
    QObject* bar = installWindowMenuBar(window, menus);
    ASSERT_TRUE(bar);
    QQmlComponent root(window.engine());
    root.setData("import QtQuick\nRectangle { objectName: \"content\"; color: \"#252628\" }", QUrl());
    // The content is a plain rectangle. The window must be shown and exposed before its sizes are
    // read.
    window.setContent(QUrl(), &root, root.create());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const int barHeight = window.topBarHeight();
    EXPECT_GT(barHeight, 0);
    // The window adds the bar's height to a 420 × 780 content area and has a fixed size, with
    // minimum equal to maximum. The content's root item is moved down by exactly the bar's height
    // and keeps 420 × 780.
    EXPECT_EQ(window.size(), QSize(420, 780 + barHeight));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.rootObject()->position(), QPointF(0, barHeight));
    EXPECT_EQ(window.rootObject()->size(), QSizeF(420, 780));

    // The bar's first menu holds the two items in order.
    const QQmlListReference barMenus(bar, "menus");
    // The list can be empty, so the first entry is read only when one exists, and the null case
    // fails the assertion below.
    QObject* menu = barMenus.count() > 0 ? barMenus.at(0) : nullptr;
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("title").toString(), "quorvel");
    // The two items are Quit and the update item inserted after it.
    EXPECT_EQ(menu->property("count").toInt(), 2);
    QObject* update = menu->findChild<QObject*>(QStringLiteral("CheckForUpdatesMenuItem"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->property("text").toString(), AppDelegate::checkForUpdatesTitle(QLocale::system().uiLanguages()));

    // Choosing it from the bar sends the call.
    UpdateListener listener(window.messenger());
    // Emitting the item's "triggered" signal stands in for choosing it. This must send one update
    // call and leave the Quit callback untouched, so quits stays 0.
    QMetaObject::invokeMethod(update, "triggered");
    deliverPostedEvents({});
    EXPECT_EQ(listener.calls.size(), 1);
    EXPECT_EQ(quits, 0);
}

// The in-window bar wears the window's dark colours, not the desktop
// style's light ones, and stands as the application reads: right to left,
// its menu at the right edge opens from there with its items read from the
// right.
TEST(InWindowMenuBar, IsDarkAndStandsInTheApplicationsDirection)
{
    // Both layout directions are rendered in turn. DirectionGuard sets the application back to
    // left to right when the test leaves, including after a failed ASSERT.
    if (globalMenuOffered())
        GTEST_SKIP() << "the desktop offers a global menu";
    struct DirectionGuard {
        ~DirectionGuard() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restoreDirection;
    // A pixel counts as dark when its red, green and blue are each below 70.
    const auto dark = [](QRgb pixel) { return qRed(pixel) < 70 && qGreen(pixel) < 70 && qBlue(pixel) < 70; };
    // The lightest pixel of a part of the picture: a text's glyphs.
    const auto lightest = [](const QImage& image, const QRect& part) {
        // Takes the largest grey value over the inclusive rectangle. Above 200 shows that light
        // text is drawn inside that part.
        int best = 0;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                best = std::max(best, qGray(image.pixel(x, y)));
        }
        return best;
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rightToLeft = direction == Qt::RightToLeft;
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(direction);
        // A new window and bar are built after the direction is set, so each is made in that
        // direction.
        MainWindow window;
        AppMenuBar menus;
        AppMenu* appMenu = menus.addMenu(QStringLiteral("quorvel"));
        appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit quorvel"), {}});
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
        QObject* bar = installWindowMenuBar(window, menus);
        ASSERT_TRUE(bar);
        QQmlComponent root(window.engine());
        root.setData("import QtQuick\nRectangle { color: \"#252628\" }", QUrl());
        window.setContent(QUrl(), &root, root.create());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        QQuickItem* first = nullptr;
        // The bar's itemAt(0) is called through the meta-object to get the first title item.
        // QPointer turns a deleted item into null.
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        const QPointer<QQuickItem> title = first;
        ASSERT_TRUE(title);
        // The title's rectangle is taken in scene coordinates. Right to left, its right edge must
        // be within 1 pixel of the window width; left to right, its left edge within 1 pixel of 0.
        const QRectF titleRect = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        if (rightToLeft)
            EXPECT_NEAR(titleRect.right(), MainWindow::kWidth, 1) << "the first menu stands at the right edge";
        else
            EXPECT_NEAR(titleRect.left(), 0, 1);
        QImage shot = window.grabWindow();
        ASSERT_FALSE(shot.isNull());
        // The bar's empty middle in the window's colour, its title in white.
        EXPECT_TRUE(dark(shot.pixel(MainWindow::kWidth / 2, window.topBarHeight() / 2)))
            << std::hex << shot.pixel(MainWindow::kWidth / 2, window.topBarHeight() / 2);
        // The title rectangle is clipped to the picture with & before the scan, so the pixel reads
        // stay inside it.
        EXPECT_GT(lightest(shot, titleRect.toAlignedRect() & shot.rect()), 200);

        // A tap on the title opens its menu below it, aligned to its edge.
        QTest::mouseClick(&window, Qt::LeftButton, {}, titleRect.center().toPoint());
        // The Quit item is looked up anew on each call. waitUntil polls for up to 5000 ms until it
        // exists, is visible and belongs to a window.
        const auto quit = [&] { return findItem(window.contentItem(), QStringLiteral("QuitMenuItem")); };
        ASSERT_TRUE(waitUntil([&] { return quit() && quit()->isVisible() && quit()->window(); }, 5000));
        // The menu comes from the title's "menu" property, and the test waits for its "opened"
        // flag before measuring.
        QObject* menu = qvariant_cast<QObject*>(title->property("menu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }, 5000));
        const QPointer<QQuickItem> item = quit();
        // The item's edge must match the title's within 2 pixels: the right edges right to left,
        // the left edges left to right.
        const QRectF itemRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (rightToLeft)
            EXPECT_NEAR(itemRect.right(), titleRect.right(), 2);
        else
            EXPECT_NEAR(itemRect.left(), titleRect.left(), 2);
        QQuickItem* label = qvariant_cast<QQuickItem*>(item->property("contentItem"));
        ASSERT_TRUE(label);
        // The label's effective alignment follows the direction: AlignRight when right to left,
        // AlignLeft otherwise.
        EXPECT_EQ(label->property("effectiveHorizontalAlignment").toInt(),
                  rightToLeft ? int(Qt::AlignRight) : int(Qt::AlignLeft));
        shot = window.grabWindow();
        const QRect itemPixels = itemRect.toAlignedRect() & shot.rect();
        // The item's far side, away from its text, in the menu's dark colour.
        const QPoint away(rightToLeft ? itemPixels.left() + 3 : itemPixels.right() - 3, itemPixels.center().y());
        // A pixel 3 pixels inside the item's far side must be dark, while the lightest pixel in
        // the item must exceed 200.
        EXPECT_TRUE(dark(shot.pixel(away))) << std::hex << shot.pixel(away);
        EXPECT_GT(lightest(shot, itemPixels), 200);
        // The menu is closed and the test waits until it is hidden, before the loop's next
        // direction or the end of the test.
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }, 5000));
    }
}

} // namespace

TEST_F(AppDelegateTest, CapturePlugInIsRegisteredOnceAndAnswersOnItsChannel)
{
    // The window registers exactly one plug-in, MirelunePlugin.
    EXPECT_EQ(window.registeredPlugins(), QStringList{"MirelunePlugin"});
    // The channel is opened on the application side. The plug-in answers setAudioSensitivity with
    // success and true, and an unknown method with notImplemented.
    const MethodChannel capture(window.messenger(), QStringLiteral("com.quorvel.mirelune"), ChannelSide::application);
    QList<MethodReply> replies;
    auto record = [&](const MethodReply& reply) { replies.append(reply); };
    capture.invokeMethod(QStringLiteral("setAudioSensitivity"), QVariantMap{{"level", 2}}, record);
    capture.invokeMethod(QStringLiteral("noSuchMethod"), {}, record);
    deliverPostedEvents({});
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].kind, MethodReply::Kind::success);
    EXPECT_EQ(replies[0].value, QVariant(true));
    EXPECT_EQ(replies[1].kind, MethodReply::Kind::notImplemented);
}

namespace {

// The application menu's own titles are keys looked up in the user's
// language, read again when it changes; the update item keeps its titles.
TEST_F(AppDelegateTest, TheMenuIsTitledInTheUsersLanguage)
{
    // Missing keys come back as the key itself, through value(key, key).
    QHash<QString, QString> table{{"app_menu_title", "quorvel"}, {"app_menu_quit", "Quit quorvel"}};
    // The lambda holds the table by reference, so assigning new contents to the table changes what
    // the next retranslate reads.
    menus.setTranslator([&table](const QString& key) { return table.value(key, key); });
    // The menu title and the Quit title are given as keys, with true set on both. The first
    // expectation shows them replaced by the table's values.
    AppMenu* appMenu = menus.addMenu(QStringLiteral("app_menu_title"), true);
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("app_menu_quit"), {}, true});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    const QString updateTitle = AppDelegate::checkForUpdatesTitle(QLocale::system().uiLanguages());

    // Reads the first menu from the menus() model: its title, then each item's title in order.
    const auto shown = [&] {
        const QVariantMap menu = menus.menus().value(0).toMap();
        QStringList titles{menu.value("title").toString()};
        for (const QVariant& item : menu.value("items").toList())
            titles.append(item.toMap().value("title").toString());
        return titles;
    };
    // The update item follows Quit. Its title is not looked up in the table, so it stays the same
    // across the change.
    EXPECT_EQ(shown(), (QStringList{"quorvel", "Quit quorvel", updateTitle}));

    // One retranslate must emit changed exactly once.
    QSignalSpy changed(&menus, &AppMenuBar::changed);
    table = {{"app_menu_title", "quorvel"}, {"app_menu_quit", "退出 quorvel"}};
    menus.retranslate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shown(), (QStringList{"quorvel", "退出 quorvel", updateTitle}));

    // Without a global menu the test goes on to the bar. Otherwise it returns here, and the model
    // checks above still stand.
    if (globalMenuOffered())
        return;
    QObject* bar = installWindowMenuBar(window, menus);
    ASSERT_TRUE(bar);
    const QQmlListReference barMenus(bar, "menus");
    QObject* menu = barMenus.count() > 0 ? barMenus.at(0) : nullptr;
    ASSERT_TRUE(menu);
    QObject* quit = menu->findChild<QObject*>(QStringLiteral("QuitMenuItem"));
    ASSERT_TRUE(quit);
    // A bar installed after retranslating shows the new Quit text.
    EXPECT_EQ(quit->property("text").toString(), "退出 quorvel");
}

} // namespace
