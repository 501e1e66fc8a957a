// The update dialog offscreen: what it shows, the update button, closing,
// and the service's one-dialog rule.
#include "app_update_test_support.h"

#include "features/app_update/app_update_dialog_state.h"
#include "l10n/l10n_qml.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"

#include <QPointer>
#include <QAction>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <QCoroSignal>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The fixture shows a 420 by 780 view whose root is an empty Item, gives that root to the service
// as the dialog's parent and points it at the dialog QML. Every opened dialog is kept as a
// QPointer, so its deletion can be seen as a null entry.
class AppUpdateDialogTest : public AppUpdateTest {
protected:
    void SetUp() override
    {
        AppUpdateTest::SetUp();
        L10nQml::registerQmlTypes();
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 780);
        view->setColor(QColor(0x25, 0x26, 0x28));
        QQmlComponent root(view->engine());
        root.setData("import QtQuick\nItem {}", QUrl());
        // A component created from inline QML gives the view a root item without loading a file.
        view->setContent(QUrl(), &root, root.create());
        view->show();
        // The window must be exposed before clicks and scene coordinates mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        service->setDialogParent(view->rootObject());
        service->setDialogUrl(QUrl::fromLocalFile(QStringLiteral(QUORVEL_APP_UPDATE_VIEWS "/AppUpdateDialog.qml")));
        connect();
    }

    void TearDown() override
    {
        // The view goes first, so the dialogs parented in it are gone before the base fixture
        // tears the service down.
        view.reset();
        AppUpdateTest::TearDown();
    }

    void connect()
    {
        // The view is the connection's context, so the connection ends when the view is destroyed.
        QObject::connect(service.get(), &AppUpdateService::dialogOpened, view.get(),
                         [this](QObject* opened) { dialogs.append(opened); });
    }

    // A manual check that finds `body`: the dialog opens.
    QObject* openFor(const QByteArray& body)
    {
        // Answering first and then running a manual check opens the dialog. The result is null
        // when no dialog opened.
        answer(body);
        check(true);
        return dialogs.isEmpty() ? nullptr : dialogs.last().data();
    }

    QQuickItem* part(QObject* dialog, const char* name) const
    {
        // Items are found by object name under the dialog's contentItem; a null dialog searches
        // from null.
        return findItem(dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr, QString::fromLatin1(name));
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        // The click lands at the item's centre mapped into window coordinates, as a user's click
        // would.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    }

    // The last dialog opened has been closed and let go.
    bool dialogGone()
    {
        // The dialog counts as gone only when its QPointer is null, which means the object was
        // deleted and not just hidden. The wait lasts up to 5000 ms.
        return waitUntil([&] { return !dialogs.isEmpty() && dialogs.last().isNull(); }, 5000);
    }

    std::unique_ptr<QQuickView> view;
    QList<QPointer<QObject>> dialogs;
};

TEST_F(AppUpdateDialogTest, ShowsTheReleaseAndCountsItAsSeen)
{
    // The notes have leading spaces and trailing blank lines, and they are shown trimmed.
    QObject* dialog = openFor(releaseBody("1.4.0", 27, "  Faster scenes.\nFewer drops.\n\n"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_TRUE(service->isDialogShowing());
    EXPECT_EQ(part(dialog, "appUpdateTitle")->property("text").toString(), tr("update_dialog_title"));
    EXPECT_EQ(part(dialog, "appUpdateVersion")->property("text").toString(), "v1.4.0");
    EXPECT_EQ(part(dialog, "appUpdateNotes")->property("text").toString(), "Faster scenes.\nFewer drops.");
    // Plain text format keeps the notes from being read as markup.
    EXPECT_EQ(part(dialog, "appUpdateNotes")->property("textFormat").toInt(), int(Qt::PlainText));
    // Opening it counts as seeing it.
    EXPECT_FALSE(service->hasUnseenUpdate());
    // The seen marker stores the release identity, the version and build joined by "+".
    EXPECT_EQ(stored(AppUpdateService::kSeenKey).toString(), "1.4.0+27");
    // Within the window's edges.
    const QRectF frame = part(dialog, "appUpdateScroller")->mapRectToScene(QRectF(0, 0, 1, 1));
    EXPECT_GE(frame.left(), 24);
}

TEST_F(AppUpdateDialogTest, BlankOrLongReleaseNotes)
{
    // Notes made only of spaces, tabs and newlines fall back to the no-release-notes text.
    QObject* dialog = openFor(releaseBody("1.4.0", 27, " \n\t \n"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(part(dialog, "appUpdateNotes")->property("text").toString(), tr("desktop_update_no_release_notes"));
    click(part(dialog, "appUpdateCloseButton"));
    ASSERT_TRUE(dialogGone());

    QStringList lines;
    // Eighty lines are taller than the notes box: the box stays at 240 while its content is
    // taller, so the notes scroll.
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("Change %1").arg(i));
    dialog = openFor(releaseBody("1.4.1", 28, lines.join('\n')));
    ASSERT_TRUE(dialog);
    QQuickItem* box = part(dialog, "appUpdateNotesBox");
    EXPECT_EQ(box->height(), 240);
    EXPECT_GT(box->property("contentHeight").toReal(), 240);
    // The button stays within the dialog, on the window.
    QQuickItem* button = part(dialog, "appUpdateButton");
    const QRectF place = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // 780 is the window height set in the fixture, and the button must end at least 24 pixels
    // above its bottom edge.
    EXPECT_LE(place.bottom(), 780 - 24);
    EXPECT_EQ(button->height(), 48);
}

TEST_F(AppUpdateDialogTest, UpdateOpensTheLinkOnceAndCloses)
{
    QObject* dialog = openFor(releaseBody("1.4.0", 27));
    ASSERT_TRUE(dialog);
    // The button may be gone after the first click: the second lands where it was.
    QQuickItem* button = part(dialog, "appUpdateButton");
    ASSERT_TRUE(button);
    // The position is taken before any click because the button may be destroyed by the first one.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(dialogGone());
    // Two clicks open the link once.
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl("https://downloads.example/quorvel.tar.gz")}));
    EXPECT_FALSE(service->isDialogShowing());
}

TEST_F(AppUpdateDialogTest, LinkThatCannotOpenKeepsTheDialog)
{
    // The three links are refused for their ftp scheme, for plain http, and for https with no
    // host.
    for (const char* link : {"ftp://downloads.example/q.tar.gz", "http://downloads.example/q.tar.gz", "https:///q.tar.gz"}) {
        const QPointer<QObject> dialog = openFor(releaseBody("1.4.0", 27, "Notes", QString::fromUtf8(link)));
        ASSERT_TRUE(dialog) << link;
        toasts.shown.clear();
        const QPointer<QQuickItem> button = part(dialog, "appUpdateButton");
        click(button);
        // The QPointers prove the dialog and its button were not deleted by the failed open.
        ASSERT_TRUE(dialog && button) << link;
        EXPECT_TRUE(dialog->property("visible").toBool()) << link;
        EXPECT_TRUE(button->isEnabled()) << link;
        // A refused link shows exactly one download-failed toast and opens nothing.
        EXPECT_EQ(toasts.shown, QStringList{tr("desktop_update_download_failed")}) << link;
        EXPECT_TRUE(urls.opened.isEmpty()) << link;
        click(part(dialog, "appUpdateCloseButton"));
        ASSERT_TRUE(dialogGone()) << link;
    }
}

TEST_F(AppUpdateDialogTest, OneDialogAtATimeAndATapOutsideEndsIt)
{
    QObject* dialog = openFor(releaseBody("1.4.0", 27));
    ASSERT_TRUE(dialog);
    // A second request to show while a dialog is up finishes at once, with no new dialog and no
    // new request to the server.
    auto again = runTask(service->showAvailableUpdate());
    EXPECT_TRUE(again->done);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(server.requests.size(), 1);

    // The click lands near the window's corner, outside the dialog, and that alone closes it.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(dialogGone());
    EXPECT_FALSE(service->isDialogShowing());

    // The known release opens again without asking.
    auto shown = runTask(service->showAvailableUpdate());
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(AppUpdateDialogTest, WithoutAWindowNothingIsPresented)
{
    // Without a parent the service cannot present the dialog, though the check itself still
    // succeeds.
    service->setDialogParent(nullptr);
    answer(releaseBody("1.4.0", 27));
    EXPECT_TRUE(check(true));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(service->isDialogShowing());
    // Not shown, so not seen.
    EXPECT_TRUE(service->hasUnseenUpdate());
}

// Each locale's texts; a grab of each is kept for looking at when
// QUORVEL_GRAB_DIR names a folder.
TEST_F(AppUpdateDialogTest, ShowsTheTextsOfEachLocale)
{
    // The guard sets the locale back when the test ends, whatever happens in the loop.
    const test::LocaleGuard restoreEnglish;
    for (const char16_t* locale : {u"en_US", u"zh_CN", u"ar_AE"}) {
        Translator::instance().setLocale(LocaleId::fromName(locale));
        // The English round has empty notes and the others have two lines, so both the fallback
        // text and real notes appear in the grabs.
        QObject* dialog = openFor(releaseBody("1.4.0", 27, QString::fromUtf16(locale) == QLatin1String("en_US") ? "" : "Faster scenes.\nFewer drops."));
        ASSERT_TRUE(dialog);
        for (const char* key : {"update_dialog_title", "release_notes", "update_now"}) {
            const QString text = tr(QString::fromLatin1(key));
            // A translation differs from its key, so this check finds keys that were missing for
            // the locale.
            EXPECT_NE(text, QString::fromLatin1(key)) << key;
        }
        EXPECT_EQ(part(dialog, "appUpdateTitle")->property("text").toString(), tr("update_dialog_title"));
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty()) {
            ASSERT_TRUE(waitForRest(*view)); // the entrance finished for the picture
            view->grabWindow().save(folder + QStringLiteral("/update_dialog_") + QString::fromUtf16(locale) + ".png");
        }
        click(part(dialog, "appUpdateCloseButton"));
        ASSERT_TRUE(dialogGone());
    }
}

// The dialog's state alone, with a desktop that answers later.
TEST(AppUpdateDialogState, PressingTwiceOpensOnceAndClosesOnce)
{
    // The desktop answers when triggered (a public signal: a queued wait on a
    // private one hands its slot a null reference).
    QAction desktop;
    int openings = 0;
    int closings = 0;
    int answers = 0;
    // The opener counts each call and then waits for the desktop's answer, standing in for opening
    // a link that completes later.
    auto opener = [&](QString) -> QCoro::Task<bool> {
        ++openings;
        auto answered = qCoro(&desktop, &QAction::triggered);
        co_await answered;
        ++answers;
        co_return true;
    };
    AppUpdateCheckResult result{true, "1.4.0", 27, AppPackageModel{"linux", "official", "1.4.0", "https://d.example/q", ""}};
    AppUpdateDialogState state(result, opener, [&] { ++closings; });
    // The first press starts opening; a second press while that is pending must not call the
    // opener again.
    state.handleUpdate();
    EXPECT_TRUE(state.opening());
    state.handleUpdate();
    EXPECT_EQ(openings, 1);
    // The close button at the same moment: one close, and the late answer
    // changes nothing.
    state.close();
    desktop.trigger();
    // Posting delivers the triggered signal to the waiting coroutine, which finishes after the
    // state has already closed.
    QCoreApplication::sendPostedEvents(); // the answer reaches the waiting opener
    EXPECT_EQ(answers, 1);
    // A second close after the first does not call the close callback again.
    state.close();
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(state.closed());
}

} // namespace
