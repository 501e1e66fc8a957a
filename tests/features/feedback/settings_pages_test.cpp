// The Settings tab, the feedback page and the contact page in the
// application's real shell, offscreen. Set QUORVEL_SETTINGS_GRABS to a folder
// to keep a picture of every screen.
#include "feedback_test_support.h"

#include "app_library.h"
#include "core/services/app_toast.h"
#include "features/app_settings/settings_page_controller.h"
#include "features/app_update/app_update_service.h"
#include "features/feedback/feedback_controller.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_visibility_observer.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/route_host_support.h"

#include <QPointer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// An update-check answer that offers the given version with the given download link.
QByteArray releaseBody(const QString& version,
                       const QString& link = QStringLiteral("https://downloads.example/quorvel.tar.gz"))
{
    const QJsonObject package{{"id", 9},
                              {"platform", "linux"},
                              {"channel", "official"},
                              {"version", version},
                              {"file_url", link},
                              {"changelog", "Faster"}};
    const QJsonObject data{{"has_update", true},
                           {"is_force", false},
                           {"latest_version", version},
                           {"latest_version_code", 99},
                           {"package", package}};
    return json({{"code", 1}, {"data", data}});
}

// One window for the whole suite, as the application has: the translation
// singleton serves one engine. Each test starts on "/".
class SettingsPagesTest : public FeedbackServiceFixture {
protected:
    // Member order matters: the observer exists before the navigator that keeps its raw pointer,
    // and the view, declared last, is destroyed first, before the services its QML refers to.
    struct Shell {
        AppUpdateService updates{nullptr};
        std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
        std::shared_ptr<AppNavigator> navigator =
            std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{observer.get()});
        QQuickView view;
    };

    // Translations and QML types come first; the registry entries, shell context and
    // appUpdateService property are in place before setSource, so the main QML finds them while it
    // loads. The package info is shown as "v1.4.2 (57)".
    static void SetUpTestSuite()
    {
        useEnglishTexts();
        registerQmlTypes();
        s_shell = new Shell;
        s_shell->updates.setPackageInfo({QStringLiteral("1.4.2"), QStringLiteral("57")});
        ServiceRegistry::instance().put<RouteVisibilityObserver>(s_shell->observer, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(s_shell->navigator, {}, true);
        installShellContext(*s_shell->view.engine(), s_shell->navigator.get());
        s_shell->view.engine()->rootContext()->setContextProperty(QStringLiteral("appUpdateService"), &s_shell->updates);
        s_shell->view.setResizeMode(QQuickView::SizeRootObjectToView);
        s_shell->view.resize(420, 780);
        s_shell->view.setSource(mainQmlUrl());
        s_shell->view.show();
    }

    static void TearDownTestSuite()
    {
        // The shell goes before the registry is reset, as the view still uses registered services
        // until it is destroyed.
        delete s_shell;
        s_shell = nullptr;
        ServiceRegistry::instance().reset();
    }

    // Pops back to "/" so the next test starts there; this body runs before the base destructor,
    // so the clock and servers still exist while the pages settle.
    ~SettingsPagesTest() override
    {
        SettingsPageController::setPrivacyPolicyPathForTesting({});
        qunsetenv("QUORVEL_SUPPORT_EMAIL");
        while (navigator->pop()) {
        }
        settle();
    }

    // Posted work done, the pages slid into place and the window at rest
    // (page transitions and the snackbar's run in real time).
    void settle()
    {
        // Posted events, deferred deletions included, are delivered both before and after waiting
        // for rest.
        deliverPostedEvents({.deferredDeletes = true});
        EXPECT_TRUE(waitUntil([&] { return routesAtRest(view.rootObject(), *navigator); }, 5000));
        EXPECT_TRUE(waitForRest(view));
        deliverPostedEvents({.deferredDeletes = true});
    }

    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }

    // Lookups are confined to the top route's host, so a same-named item on a page further down
    // the stack is not picked.
    QQuickItem* topHost() const { return topRouteHost(view.rootObject(), *navigator); }
    QQuickItem* onTop(const QString& name) const { return findItem(topHost(), name); }

    void waitForTopPage() { ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000); }

    // Clicks the centre in scene coordinates, then settles, so the next lookup sees the page after
    // any transition.
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // In the window that shows it: the page's, or the chooser's own.
        QTest::mouseClick(target->window() ? target->window() : &view, Qt::LeftButton, {}, centre.toPoint());
        settle();
        waitForTopPage();
    }

    // Null-safe: a missing item reads as an empty text.
    static QString text(QQuickItem* target) { return target ? target->property("text").toString() : QString(); }

    bool shown(QQuickItem* target) const { return target && target->isVisible(); }

    // Always grabs and checks the image; it is written to disk only when QUORVEL_SETTINGS_GRABS
    // names a folder.
    void grab(const QString& name)
    {
        settle();
        const QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString folder = qEnvironmentVariable("QUORVEL_SETTINGS_GRABS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    void openSettingsTab()
    {
        // The view's first load error, if any, is printed.
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        // tabItem3 is the tab whose tap must bring up settingsPage.
        click(item("tabItem3"));
        ASSERT_TRUE(item("settingsPage"));
    }

    // A solid 1200×900 picture under the temporary root; the format follows the file's extension.
    QString picture(const QString& name, QColor colour)
    {
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dirs.root() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Settings, then its feedback row: the page's controller, or none when
    // the page did not open.
    auto openFeedbackPage()
    {
        openSettingsTab();
        click(item("settingsFeedbackItem"));
        EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/feedback"));
        return ServiceRegistry::instance().find<FeedbackController>();
    }

    // The feedback page's chooser opens in `folder`.
    bool chooserStartsIn(const QString& folder) const
    {
        QObject* picker = onTop("feedbackPage")->findChild<QObject*>(QStringLiteral("feedbackPicker"));
        // setProperty returns false when the picker has no currentFolder property; a picker that
        // cannot be found also gives false.
        return picker && picker->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    }

    // Qt's own chooser, shown in a window of its own.
    QQuickItem* inOverlay(const char* name) const { return findItem(pictureChooserContent(), QLatin1String(name)); }
    // Shown means the chooser's file list exists and is visible.
    bool chooserShown() const { return inOverlay("fileDialogListView") && inOverlay("fileDialogListView")->isVisible(); }
    // The visible button of that label.
    QQuickItem* button(const QString& label) const
    {
        // A std::function so the lambda can call itself; an invisible subtree is skipped whole,
        // and an item needs a clicked() signal as well as the label, so a plain text with the same
        // words is not taken.
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            if (!at->isVisible())
                return nullptr;
            if (at->property("text").toString() == label && at->metaObject()->indexOfSignal("clicked()") >= 0)
                return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* found = find(child))
                    return found;
            return nullptr;
        };
        QQuickItem* chooser = pictureChooserContent();
        return chooser ? find(chooser) : nullptr;
    }

    // The feedback page's add tile tapped, the first file of the chooser's
    // folder chosen and opened.
    void pickFirstFileInChooser()
    {
        click(onTop("feedbackAddImage"));
        ASSERT_TRUE(waitUntil([this] { return chooserShown(); }));
        // The first file's delegate is awaited on its own, as it may appear only after the chooser
        // is shown.
        ASSERT_TRUE(waitUntil([this] { return inOverlay("fileDialogDelegate0") != nullptr; }));
        click(inOverlay("fileDialogDelegate0"));
        click(button(QStringLiteral("Open")));
        // Open must close the chooser again.
        ASSERT_TRUE(waitUntil([this] { return !chooserShown(); }));
    }

    // The one shell made in SetUpTestSuite; the references below are bound per test and are valid
    // only between suite set-up and tear-down.
    static inline Shell* s_shell = nullptr;
    AppUpdateService& updates = s_shell->updates;
    std::shared_ptr<AppNavigator> navigator = s_shell->navigator;
    QQuickView& view = s_shell->view;
};

} // namespace

TEST_F(SettingsPagesTest, TheTabShowsTheVersionAndTheNewerOne)
{
    // The startup check learns of no update.
    api.setDefaultResponse({200, json({{"code", 1}, {"data", QJsonObject{{"has_update", false}}}})});
    openSettingsTab();

    // No widget section on this desktop: exactly the two cards.
    EXPECT_FALSE(shown(item("settingsWidgetSection")));
    EXPECT_TRUE(shown(item("settingsVersionCard")));
    EXPECT_TRUE(shown(item("settingsSupportCard")));
    const QPointer<QQuickItem> version = item("settingsVersionItem");
    ASSERT_TRUE(version);
    EXPECT_EQ(text(findItem(version, "settingsItemTitle")), QStringLiteral("Check for Updates"));
    EXPECT_EQ(text(findItem(version, "settingsItemSubtitle")), QStringLiteral("v1.4.2 (57)"));
    // With no newer version the trailing text is hidden and no dot is shown.
    EXPECT_FALSE(shown(findItem(version, "settingsItemTrailing")));
    EXPECT_FALSE(item("app_update_cell_dot"));
    QStringList titles;
    for (const char* entry : {"settingsFeedbackItem", "settingsContactItem", "settingsPrivacyItem"})
        titles << text(findItem(item(QString::fromLatin1(entry)), "settingsItemTitle"));
    EXPECT_EQ(titles, (QStringList{"Feedback", "Contact Us", "Privacy"}));
    grab("settings_tab");

    // A tap with no known update checks by hand.
    click(version);
    // The tap asks the desktop check endpoint.
    ASSERT_TRUE(waitUntil([&] { return !api.requests.isEmpty(); }));
    EXPECT_EQ(api.requests[0].url.path(), QStringLiteral("/api/v1/desktop/check"));
    ASSERT_TRUE(waitUntil([&] { return !updates.isChecking(); }));

    // The service learns of a newer version while the tab is open.
    api.setDefaultResponse({200, releaseBody(QStringLiteral("2.0.0"))});
    // false asks as an automatic check.
    auto checking = runTask(updates.checkForUpdates(false));
    ASSERT_TRUE(waitUntil([&] { return checking->done; }));
    settle();
    ASSERT_TRUE(version);
    EXPECT_EQ(text(findItem(version, "settingsItemTrailing")), QStringLiteral("v2.0.0"));
    EXPECT_TRUE(shown(findItem(version, "settingsItemTrailing")));
    EXPECT_TRUE(shown(item("app_update_cell_dot")));
    grab("settings_tab_update");

    // A long version is cut at 96.
    // (Asked by hand: an automatic check would answer from its day-long cache.)
    api.setDefaultResponse({200, releaseBody(QStringLiteral("2.0.0-beta.20261214+build.long.identifier"))});
    // true asks by hand, past the cache.
    checking = runTask(updates.checkForUpdates(true));
    ASSERT_TRUE(waitUntil([&] { return checking->done; }));
    settle();
    ASSERT_TRUE(version);
    QQuickItem* trailing = findItem(version, "settingsItemTrailing");
    ASSERT_TRUE(trailing);
    // The trailing text is at most 96 wide and reports itself truncated.
    EXPECT_LE(trailing->width(), 96.0);
    EXPECT_TRUE(trailing->property("truncated").toBool());
    grab("settings_tab_long_version");
}

// Update Now with a link the desktop refuses: the failure toast stands in
// the window's overlay above the dialog and its dim layer, at full strength,
// for its whole time (it was drawn under the dim layer).
TEST_F(SettingsPagesTest, TheUpdateFailureToastStandsAboveTheDialog)
{
    QPointer<QObject> dialog;
    const QMetaObject::Connection opened =
        QObject::connect(&updates, &AppUpdateService::dialogOpened, &view, [&](QObject* shown) { dialog = shown; });
    updates.setDialogParent(view.rootObject());
    // The scope guard undoes the connection and the dialog parent even when an assertion leaves
    // the test early.
    const auto restore = qScopeGuard([&] {
        QObject::disconnect(opened);
        updates.setDialogParent(nullptr);
    });
    openSettingsTab();
    // Nothing known yet: the row's tap checks by hand, which shows the dialog.
    api.setDefaultResponse(
        {200, json({{"code", 1}, {"data", QJsonObject{{"has_update", false}, {"is_force", false}}}})});
    // Lets any check already running end first.
    ASSERT_TRUE(waitUntil([&] { return !updates.isChecking(); }));
    auto checking = runTask(updates.checkForUpdates(true));
    ASSERT_TRUE(waitUntil([&] { return checking->done && !updates.isChecking(); }));
    // A check by hand that finds nothing, so hasUpdate is false and the row's tap checks again.
    ASSERT_FALSE(updates.hasUpdate());
    // The next answer offers an http link, which the download refuses.
    api.setDefaultResponse({200, releaseBody(QStringLiteral("2.0.0"), QStringLiteral("http://downloads.example/q.tar.gz"))});
    click(item("settingsVersionItem"));
    ASSERT_TRUE(waitUntil([&] { return dialog && dialog->property("opened").toBool(); }));
    QQuickItem* content = dialog->property("contentItem").value<QQuickItem*>();

    // Started before the tap, to measure how long the toast stays.
    QElapsedTimer sinceTap;
    sinceTap.start();
    click(findItem(content, "appUpdateButton"));
    const QPointer<QQuickItem> bar = findItem(view.contentItem(), "toastBar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->opacity() == 1.0; }));
    EXPECT_EQ(text(findItem(bar, "toastText")), quorvel::tr(QStringLiteral("desktop_update_download_failed")));
    ASSERT_TRUE(dialog && dialog->property("visible").toBool());
    QQuickItem* scrim = findItem(view.contentItem(), "appUpdateScrim");
    ASSERT_TRUE(scrim && scrim->isVisible());
    EXPECT_EQ(bar->parentItem(), scrim->parentItem()) << "not in the window's overlay";
    // The toast shares the dim layer's parent and sits above the dialog.
    EXPECT_GT(bar->z(), content->parentItem()->z());
    // Its own colour, not dimmed.
    const QImage screen = view.grabWindow();
    // A point 6 px from the bar's left edge must be the bar's own colour, which it would not be
    // under the dim layer.
    EXPECT_EQ(screen.pixelColor(bar->mapToScene(QPointF(6, bar->height() / 2)).toPoint()), QColor(0x33, 0x33, 0x33));
    grab("update_toast_over_dialog");

    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }, 10000));
    // The toast stayed at least AppToast::kDurationMs after the tap.
    EXPECT_GE(sinceTap.elapsed(), AppToast::kDurationMs) << "left before its time";
    // The toast goes; the dialog stays until closed.
    EXPECT_TRUE(dialog && dialog->property("visible").toBool());
    click(findItem(content, "appUpdateCloseButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialog; }));
}

TEST_F(SettingsPagesTest, PrivacyPolicyOpensInTheWebViewOrReportsAMissingAsset)
{
    openSettingsTab();
    // Points the policy at a file that does not exist under the temporary root.
    SettingsPageController::setPrivacyPolicyPathForTesting(dirs.root() + QStringLiteral("/missing.html"));
    LogCapture privacyLogs;
    click(item("settingsPrivacyItem"));
    // The failed load leaves the route at "/" and shows a red error snackbar and a log line.
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    QQuickItem* bar = item("snackbar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("color").value<QColor>(), QColor("#E53935"));
    EXPECT_EQ(text(item("snackbarTitle")), QStringLiteral("Error"));
    EXPECT_EQ(text(item("snackbarMessage")), QStringLiteral("Couldn't load the privacy policy."));
    EXPECT_TRUE(privacyLogs.contains(QStringLiteral("Failed to load privacy policy page: ")));
    grab("privacy_missing");

    // An empty path restores the bundled policy, which opens in the web view.
    SettingsPageController::setPrivacyPolicyPathForTesting({});
    click(item("settingsPrivacyItem"));
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/web-view"));
    EXPECT_EQ(text(onTop("webViewTitle")), QStringLiteral("quorvel Privacy Policy"));
    EXPECT_TRUE(text(onTop("webViewBody")).contains(QStringLiteral("Feedback")));
    grab("privacy_policy");
}

TEST_F(SettingsPagesTest, ContactPageCopiesTheConfiguredAddress)
{
    qputenv("QUORVEL_SUPPORT_EMAIL", "help@support.quorvel.example");
    openSettingsTab();
    click(item("settingsContactItem"));
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/contact-us"));
    EXPECT_EQ(text(onTop("contactUsEmail")), QStringLiteral("help@support.quorvel.example"));
    grab("contact");

    // Counts snackbar requests from here on.
    QSignalSpy requested(&AppSnackbar::instance(), &AppSnackbar::requested);
    QGuiApplication::clipboard()->clear();
    QQuickItem* copy = onTop("contactUsCopy");
    click(copy);
    click(copy);
    // Both taps requested a snackbar.
    EXPECT_EQ(requested.size(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("help@support.quorvel.example"));
    // One bar on screen: the second replaced the first.
    int bars = 0;
    // Counts visible items named "snackbar" over the whole tree.
    std::function<void(QQuickItem*)> count = [&](QQuickItem* at) {
        bars += at->objectName() == QLatin1String("snackbar") && at->isVisible() ? 1 : 0;
        for (QQuickItem* child : at->childItems())
            count(child);
    };
    count(view.rootObject());
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(text(item("snackbarMessage")), QStringLiteral("Copied to clipboard"));
    EXPECT_FALSE(shown(item("snackbarTitle")));
    grab("contact_copied");
    navigator->pop();
    settle();

    // Without an address the page says so and copies nothing.
    qunsetenv("QUORVEL_SUPPORT_EMAIL");
    click(item("settingsContactItem"));
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/contact-us"));
    // Without the variable the page says so and disables the copy button.
    EXPECT_EQ(text(onTop("contactUsEmail")), QStringLiteral("No support address is set up for this installation."));
    EXPECT_FALSE(onTop("contactUsCopy")->isEnabled());
    requested.clear();
    click(onTop("contactUsCopy"));
    // Clicking the disabled button requests nothing.
    EXPECT_EQ(requested.size(), 0);
    grab("contact_unconfigured");
}

TEST_F(SettingsPagesTest, AProxyErrorPageEndsAsAShortSnackbar)
{
    auto controller = openFeedbackPage();
    ASSERT_TRUE(controller);
    // The archiver yields nothing, so no log archive is attached.
    controller->setLogArchiver([] { return std::optional<QString>(); });
    // A proxy's 2 MB error page in place of the credentials.
    api.setDefaultResponse({502, "<html>\n<head><title>502 Bad Gateway</title></head>\n<body><h1>Bad Gateway</h1>"
                                     + QByteArray(2 * 1024 * 1024, 'x') + "</body></html>"});
    controller->setContent(QStringLiteral("The strip flickers."));
    click(onTop("feedbackSubmit"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isSubmitting(); }));
    settle();
    // One sentence on screen; the page itself only in the log, once.
    EXPECT_EQ(text(item("snackbarMessage")), quorvel::tr(QStringLiteral("feedback_error_refused")));
    // The submission error is logged once, with the page's body in that one entry.
    EXPECT_EQ(logs.count(QStringLiteral("Feedback submission error: ")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("body=<html>")), 1);
    // Plain text, so markup from a server can't render in the bar.
    EXPECT_EQ(item("snackbarMessage")->property("textFormat").toInt(), int(Qt::PlainText));
    grab("feedback_proxy_error");
}

TEST_F(SettingsPagesTest, FeedbackPageWhileSubmitting)
{
    auto controller = openFeedbackPage();
    ASSERT_TRUE(controller);
    controller->setLogArchiver([] { return std::optional<QString>(); });
    // Every API request hangs, so the submission stays in progress until the clock moves.
    api.setDefaultResponse(HttpTestResponse::stalled());

    controller->setContent(QStringLiteral("The strip flickers after a scene change."));
    controller->onImagesPicked({QUrl::fromLocalFile(picture("one.png", QColor(0x2E, 0x7D, 0x32))),
                                QUrl::fromLocalFile(picture("two.png", QColor(0xF5, 0x7C, 0x00)))});
    ASSERT_TRUE(waitUntil([&] { return controller->images().size() == 2; }));
    settle();
    // Two of the four allowed screenshots.
    EXPECT_EQ(text(onTop("feedbackScreenshotsTitle")), QStringLiteral("Screenshots (2/4)"));
    EXPECT_EQ(text(onTop("feedbackContent")), QStringLiteral("The strip flickers after a scene change."));
    EXPECT_TRUE(shown(onTop("feedbackRemove0")));
    EXPECT_TRUE(shown(onTop("feedbackAddImage")));
    grab("feedback_form");

    click(onTop("feedbackSubmit"));
    ASSERT_TRUE(controller->isSubmitting());
    // While submitting, remove buttons are hidden and each thumbnail shows progress; the spinner
    // takes the label's place.
    EXPECT_FALSE(shown(onTop("feedbackRemove0")));
    EXPECT_TRUE(shown(onTop("feedbackThumbProgress1")));
    EXPECT_TRUE(shown(onTop("feedbackSubmitSpinner")));
    EXPECT_FALSE(shown(onTop("feedbackSubmitLabel")));
    grab("feedback_submitting");
    // The disabled button takes no second submission.
    click(onTop("feedbackSubmit"));
    // Only the one token request went out.
    EXPECT_EQ(api.requests.size(), 1);

    // The request's time-out runs on the clock.
    clock.advance(FeedbackService::kApiTimeout);
    // The time-out returns the form to editing on the same page, with the failure in the snackbar.
    ASSERT_TRUE(waitUntil([&] { return !controller->isSubmitting(); }));
    settle();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/feedback"));
    EXPECT_TRUE(shown(onTop("feedbackRemove0")));
    EXPECT_EQ(text(item("snackbarMessage")), QStringLiteral("The request took too long. Check your connection and try again."));
    grab("feedback_failed");
    // Releases the test's reference before the destructor pops the page.
    controller.reset();
}

// The add tile opens Qt's own chooser inside the window: a screenshot picked
// there joins the form, a cancelled chooser changes nothing, and a chooser
// whose QML modules are missing is logged instead of opened.
TEST_F(SettingsPagesTest, TheAddTileOpensTheChooserInTheWindow)
{
    auto controller = openFeedbackPage();
    ASSERT_TRUE(controller);
    // A folder holding only one picture, so the chooser's first file is that picture.
    const QString folder = dirs.root() + QStringLiteral("/shots");
    QDir().mkpath(folder);
    QImage shot(320, 200, QImage::Format_RGB32);
    shot.fill(QColor(0x2E, 0x7D, 0x32));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/crash.png")));
    ASSERT_TRUE(chooserStartsIn(folder));
    pickFirstFileInChooser();
    ASSERT_TRUE(waitUntil([&] { return !controller->images().isEmpty(); }));
    // The picked file joins the form by its local path.
    EXPECT_EQ(controller->images(), QStringList{folder + QStringLiteral("/crash.png")});
    EXPECT_EQ(text(onTop("feedbackScreenshotsTitle")), QStringLiteral("Screenshots (1/4)"));

    click(onTop("feedbackAddImage"));
    ASSERT_TRUE(waitUntil([this] { return chooserShown(); }));
    // Cancel closes the chooser and adds nothing.
    click(button(QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([this] { return !chooserShown(); }));
    EXPECT_EQ(controller->images().size(), 1);

    QObject* chooser = onTop("feedbackPage")->findChild<QObject*>(QStringLiteral("feedbackPictureChooser"));
    ASSERT_TRUE(chooser);
    // A module that is not installed, so the chooser refuses to open and logs why.
    chooser->setProperty("requiredModules", QStringList{QStringLiteral("Qt.labs.notinstalledhere")});
    click(onTop("feedbackAddImage"));
    settle();
    EXPECT_FALSE(chooserShown());
    EXPECT_TRUE(logs.contains(QStringLiteral("Error picking images: missing QML module Qt.labs.notinstalledhere")));
    controller.reset();
}

// A picture the chooser hands over that does not decode (here a damaged
// .jpg after a good screenshot) is refused with a tip: no empty tile, and
// the count stays.
TEST_F(SettingsPagesTest, APictureThatDoesNotDecodeIsRefusedWithATip)
{
    auto controller = openFeedbackPage();
    ASSERT_TRUE(controller);
    const QString folder = dirs.root() + QStringLiteral("/damaged");
    QDir().mkpath(folder);
    QFile damaged(folder + QStringLiteral("/holiday.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Writes bytes that do not decode as a picture.
    damaged.write(QByteArray::fromHex("FFD8FFE000104A464946") + "cut short by a failing card");
    damaged.close();
    // A good picture first, so the count starts at one.
    controller->onImagesPicked({QUrl::fromLocalFile(picture("good.png", QColor(0x2E, 0x7D, 0x32)))});
    ASSERT_TRUE(waitUntil([&] { return controller->images().size() == 1; }));
    ASSERT_TRUE(chooserStartsIn(folder));

    pickFirstFileInChooser();
    const QString refused = QStringLiteral("This picture can't be opened: it is damaged or too large.");
    EXPECT_TRUE(waitUntil([&] { return shown(item("snackbar")) && text(item("snackbarMessage")) == refused; }))
        << text(item("snackbarMessage")).toStdString();
    EXPECT_EQ(text(item("snackbarTitle")), QStringLiteral("Tip"));
    // The refused file adds no tile and leaves the count at one.
    EXPECT_EQ(controller->images().size(), 1);
    EXPECT_EQ(text(onTop("feedbackScreenshotsTitle")), QStringLiteral("Screenshots (1/4)"));
    EXPECT_FALSE(onTop("feedbackThumb1"));
    grab("feedback_damaged_picture");
    controller.reset();
}

TEST_F(SettingsPagesTest, PagesInChineseAndMirroredInArabic)
{
    // Restores English when the test ends, even after a failed assertion.
    const test::LocaleGuard restoreEnglish;
    qputenv("QUORVEL_SUPPORT_EMAIL", "help@support.quorvel.example");
    openSettingsTab();
    Translator& translator = Translator::instance();
    struct Case {
        const char16_t* locale;
        bool mirrored;
    };
    for (const Case& c : {Case{u"zh_CN", false}, Case{u"ar_AE", true}}) {
        const QString name = QString::fromUtf16(c.locale);
        SCOPED_TRACE(name.toStdString());
        translator.setLocale(LocaleId::fromName(c.locale));
        settle();
        // The entry's icon sits on the reading side.
        QQuickItem* icon = findItem(item("settingsFeedbackItem"), "settingsItemIcon");
        QQuickItem* title = findItem(item("settingsFeedbackItem"), "settingsItemTitle");
        ASSERT_TRUE(icon && title);
        // The icon's centre must lie in the right half only when the layout is mirrored.
        const qreal iconX = icon->mapToScene(QPointF(icon->width() / 2, 0)).x();
        EXPECT_EQ(iconX > view.width() / 2.0, c.mirrored) << iconX;
        EXPECT_EQ(text(title), translator.translate(QStringLiteral("feedback")));
        // Texts start on the reading side whatever their own script: the
        // version under the update entry once stayed on the left in Arabic.
        QQuickItem* version = findItem(item("settingsVersionItem"), "settingsItemSubtitle");
        ASSERT_TRUE(version);
        // The version text's effective alignment follows the reading side.
        EXPECT_EQ(version->property("effectiveHorizontalAlignment").toInt(),
                  int(c.mirrored ? Qt::AlignRight : Qt::AlignLeft));
        grab(QStringLiteral("settings_tab_") + name);

        for (const char* entry : {"settingsFeedbackItem", "settingsContactItem", "settingsPrivacyItem"}) {
            click(item(QString::fromLatin1(entry)));
            ASSERT_NE(navigator->currentRoute(), QStringLiteral("/"));
            // Each page is saved under its route without the leading slash plus the locale, e.g.
            // "contact-us_zh_CN".
            grab(navigator->currentRoute().mid(1) + QLatin1Char('_') + name);
            navigator->pop();
            settle();
        }
    }
    // Back to English before the guard, so the pages settle in the locale the suite expects.
    translator.setLocale(LocaleId::fromName(u"en_US"));
    settle();
}
