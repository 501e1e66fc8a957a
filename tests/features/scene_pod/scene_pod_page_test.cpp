// The library page offscreen over a real database: its route and binding,
// the sections before and after the warm-up, a card opening the gallery on
// that scene, and confirming adding the scene and going back to "/".
#include "core/registries/registries_test_support.h"

#include "core/models/scene_pod_data_source.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_repository.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "features/scene_pod/scene_pod_page_state.h"
#include "features/scene_pod/scene_pod_qml.h"
#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "l10n/translator.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "support/async_test_support.h"
#include "support/eventually.h"
#include "support/quick_test_support.h"

#include <QPointer>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace scene_pod_page_test {

namespace {

// Drives the scene library page offscreen against a real test database. The fixture sets up the
// scene manager, a navigator whose stack holds "/" then "/scene-pod", and one shared QML engine.
// open() builds and registers the controller, creates ScenePodPage.qml from the flattened view
// files and reads its pageState, so tests must call open() before using state or page. Helpers
// find cards in the item tree, tap them with real mouse events and sample window pixels to check
// the gallery picture. Teardown drops the page, runs deferred deletions, then empties the service
// registry.
void settle()
{
    // Ten rounds with deferred deletes let objects released through deleteLater, such as the
    // controller, actually go before the next step.
    deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

QString flatViews(const QTemporaryDir& dir)
{
    // The returned path is where open() looks for ScenePodPage.qml, so viewDir must outlive every
    // component made from it; viewDir is declared before views, so it is initialized first.
    return test::flatQmlViews(dir, {QUORVEL_WIDGET_VIEWS, QUORVEL_SCENE_POD_VIEWS});
}

class LibraryPage : public ::testing::Test {
protected:
    LibraryPage()
    {
        // The static initializer runs once per process, so translations and QML type registration
        // happen only for the first fixture and every later test reuses them.
        static const bool registered = [] {
            initializeTranslations();
            L10nQml::registerQmlTypes();
            registerScenePodQmlTypes();
            return true;
        }();
        Q_UNUSED(registered);
        // database is declared before scenes, so its connection exists when the manager is
        // initialized.
        scenes.initialize(database.db());
        // The navigator knows only these two routes, with no pages and no bindings; pushing "/"
        // and then "/scene-pod" leaves a stack that confirming can pop back to "/".
        navigator = std::make_shared<AppNavigator>(
            QList<RoutePage>{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/scene-pod"), {}, nullptr}},
            std::vector<NavigatorObserver*>{});
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        navigator->pushNamed(QStringLiteral("/scene-pod"));
        // The engine is shared, so each fixture overwrites this context property with its own
        // navigator before any page is created.
        engine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    }
    ~LibraryPage() override
    {
        // The page goes first, while the controller and engine still exist; the first settle runs
        // its deferred deletions, and the second completes the deleteLater posted when the
        // registry drops the controller.
        page.reset();
        settle();
        ServiceRegistry::instance().reset();
        settle();
    }

    void open()
    {
        // The deleter posts deleteLater instead of deleting at once, so the controller is freed
        // only when events are next processed; the destructor's settle calls finish it.
        controller = std::shared_ptr<ScenePodController>(new ScenePodController(repository, grid, scenes),
                                                         [](ScenePodController* c) { c->deleteLater(); });
        ServiceRegistry::instance().put<ScenePodController>(controller);
        // The controller is registered and initialized before the page is created, so the page
        // finds it as soon as it loads.
        controller->onInit();
        QQmlComponent component(&engine(), QUrl::fromLocalFile(views + QStringLiteral("/ScenePodPage.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        // On failure, the component's error string names the QML problem.
        ASSERT_TRUE(page) << component.errorString().toStdString();
        window.resize(420, 780);
        page->setParentItem(window.contentItem());
        // The page fills the whole window, so the centre points that tap() maps to scene
        // coordinates land inside the window.
        page->setSize({420, 780});
        window.show();
        // An exposed window renders, and grabWindow and the synthetic mouse events rely on that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The page state is owned by the page; it is valid only after open() and until
        // page.reset().
        state = page->property("pageState").value<ScenePodPageState*>();
        ASSERT_TRUE(state);
    }
    // The card of the group's k-th scene in the library.
    QQuickItem* card(const QString& groupId, int k) const
    {
        // This is a depth-first search that returns the first visible item named sceneCard whose
        // parent's sceneIndex equals k. It is a std::function because the lambda calls itself.
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* from) -> QQuickItem* {
            if (from->objectName() == QLatin1String("sceneCard") && from->isVisible()
                && from->parentItem()->property("sceneIndex").toInt() == k)
                return from;
            for (QQuickItem* child : from->childItems()) {
                if (QQuickItem* found = search(child))
                    return found;
            }
            return nullptr;
        };
        // Only the section_<groupId> subtree is searched, so cards with the same index in other
        // groups never match; the result is null until that section exists, which the callers'
        // eventual checks retry.
        QQuickItem* sectionItem = findItem(page.get(), QStringLiteral("section_") + groupId);
        return sectionItem ? search(sectionItem) : nullptr;
    }
    void tap(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        // Press and release at the target's centre in window coordinates make a click; settle then
        // lets the handlers it triggers run.
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
        settle();
    }
    QQuickItem* gallery() const { return findItem(page.get(), QStringLiteral("sceneGallery")); }
    // The share of the picture area's upper part, on the gallery's current
    // card as the window shows it, that is not the bare card (#1E1F24).
    double pictureShare()
    {
        QQuickItem* pages = findItem(gallery(), QStringLiteral("galleryPages"));
        QQuickItem* current = pages ? pages->property("currentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* picture = findItem(current, QStringLiteral("galleryCardPicture"));
        // Returning 0 makes the caller's eventual check keep waiting instead of failing outright.
        if (!picture)
            return 0;
        const QImage shot = window.grabWindow();
        // The sampled area is inset 24 px on each side and 8 px from the top, and is 64 px high; a
        // picture 372 px wide gives a 324×64 area in window coordinates.
        const QRect area = picture->mapRectToScene(QRectF(24, 8, picture->width() - 48, 64)).toRect();
        int differ = 0, all = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                // Every second pixel in each direction counts as drawn when its summed channel
                // distance from the bare card exceeds 45; for example, (0x30,0x30,0x30) gives
                // 18+17+12=47 and counts.
                differ += std::abs(c.red() - 0x1E) + std::abs(c.green() - 0x1F) + std::abs(c.blue() - 0x24) > 45;
                ++all;
            }
        }
        // An empty area yields 0 rather than a division by zero.
        return all ? double(differ) / all : 0;
    }
    QVariantMap section(const QString& id) const
    {
        // The first section whose groupId matches is returned; otherwise an empty map, whose
        // "loaded" reads false, so polling continues.
        for (const QVariant& s : state->sections()) {
            if (s.toMap().value("groupId") == id)
                return s.toMap();
        }
        return {};
    }

    LogCapture logs;
    TempAppDirs dirs;
    // database takes dirs, so dirs must stay declared before it.
    TestDatabase database{dirs};
    SceneManager scenes;
    SceneLibraryRepository repository;
    PairedDeviceGridController grid;
    std::shared_ptr<AppNavigator> navigator;
    std::shared_ptr<ScenePodController> controller;
    QTemporaryDir viewDir;
    QString views = flatViews(viewDir);
    // One engine for the program: the texts' singleton serves one engine.
    static QQmlEngine& engine()
    {
        static QQmlEngine* shared = deletedWithApplication(new QQmlEngine);
        return *shared;
    }
    // The window only hosts the page visually; page is reset in the destructor before the window
    // is destroyed.
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
    ScenePodPageState* state = nullptr;
};

} // namespace

TEST(ScenePodRoute, TheRouteShowsThePageAndItsBindingLivesWithIt)
{
    // Uses the real route table: the binding fills the registry inside a RouteBindingScope, and
    // leaving the scope must remove what it registered.
    const RoutePage* route = AppRouteTable::find(QStringLiteral("/scene-pod"));
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->page.toString().endsWith(QStringLiteral("/ScenePodPage.qml")));
    ASSERT_TRUE(route->binding);
    {
        RouteBindingScope scope;
        route->binding(scope);
        EXPECT_TRUE(ServiceRegistry::instance().isRegistered<ScenePodController>());
        EXPECT_TRUE(ServiceRegistry::instance().isRegistered<PairedDeviceGridController>());
        std::shared_ptr<ScenePodController> controller = ServiceRegistry::instance().find<ScenePodController>();
        ASSERT_TRUE(controller);
        settle();
    }
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ScenePodController>()) << "gone with the route";
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<PairedDeviceGridController>());
    settle();
    // No fixture cleans up here, so the registry is reset by hand.
    ServiceRegistry::instance().reset();
}

TEST(ScenePodPageState, SectionsRowsTitlesAndTheTappedScene)
{
    // Default, plant and other groups take two rows and the rest one; titleFor falls back to the
    // group id when the name is empty.
    const struct {
        const char* id;
        int rows;
    } rows[] = {{"default", 2}, {"natural", 1}, {"allday", 1}, {"24h", 1}, {"plant", 2}, {"other", 2}};
    for (const auto& r : rows)
        EXPECT_EQ(ScenePodPageState::rowsFor(r.id), r.rows) << r.id;
    EXPECT_EQ(ScenePodPageState::titleFor("other", "Named"), QStringLiteral("Named"));
    EXPECT_EQ(ScenePodPageState::titleFor("other", ""), QStringLiteral("other"));

    const auto make = [](const char* name, const char* category, std::optional<QString> id) {
        return ScenePodModel({.name = name, .category = category, .sceneId = std::move(id)});
    };
    const QList<ScenePodModel> list{make("A", "x", "1"), make("B", "x", std::nullopt), make("B", "y", "3")};
    // A matching scene id wins even with a different name and category; "Z"/"z"/"3" matches index
    // 2.
    EXPECT_EQ(ScenePodPageState::findSceneIndex(list, make("Z", "z", "3")), 2) << "by scene id";
    // Without an id, the category separates index 1 ("B","x") from index 2 ("B","y").
    EXPECT_EQ(ScenePodPageState::findSceneIndex(list, make("B", "y", std::nullopt)), 2) << "by name and category";
    // When nothing matches, the result is index 0 rather than a not-found value.
    EXPECT_EQ(ScenePodPageState::findSceneIndex(list, make("Q", "q", "9")), 0) << "not found: the first";
}

TEST_F(LibraryPage, BeforeTheWarmUpDefaultComesFirstAndTheOthersFollow)
{
    open();
    // Without a prior warm-up, the page starts in loading and stops as soon as "default" loads,
    // before "plant" does.
    EXPECT_TRUE(state->showLoading());
    EXPECT_TRUE(findItem(page.get(), "scenePodLoading")->isVisible());
    ASSERT_EVENTUALLY(section("default").value("loaded").toBool(), 5000);
    EXPECT_FALSE(state->showLoading());
    ASSERT_EVENTUALLY(section("plant").value("loaded").toBool(), 5000);
    const QVariantMap natural = section("natural");
    EXPECT_EQ(natural.value("rows").toInt(), 1);
    EXPECT_TRUE(natural.value("badge").toBool());
    EXPECT_EQ(natural.value("scenes").toList().size(), ScenePodDataSource::naturalScenes().size());
    EXPECT_EQ(section("default").value("title").toString(), tr("defaultScenes"));
}

TEST_F(LibraryPage, ACardOpensTheGalleryOnItsSceneAndConfirmingAddsItAndGoesHome)
{
    // The repository is warmed before opening, so the controller gets every group in one step.
    auto warming = runTask(repository.warmUpLocalSnapshotInBackground());
    ASSERT_EVENTUALLY(warming->done, 5000);
    open();
    settle();
    EXPECT_FALSE(state->showLoading());
    for (const QString& id : ScenePodController::groupIds())
        EXPECT_TRUE(section(id).value("loaded").toBool()) << "all at once: " << id.toStdString();

    // The second card of "extreme".
    QSignalSpy galleries(state, &ScenePodPageState::galleryRequested);
    state->openPreview(QStringLiteral("extreme"), 1);
    ASSERT_EVENTUALLY_EQ(galleries.size(), 1, 5000);
    // Gallery indices run across groups with the default scenes first, so the second "extreme"
    // card sits at the default count plus one; with 10 default scenes that is 11.
    const int expected = int(ScenePodDataSource::defaultSceneModels().size()) + 1;
    // The index is the signal's second argument.
    EXPECT_EQ(galleries.first().at(1).toInt(), expected);
    const QPointer<QQuickItem> gallery = findItem(page.get(), "sceneGallery");
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->property("currentIndex").toInt(), expected);
    EXPECT_EQ(gallery->property("confirmText").toString(), tr("useThisScene"));
    EXPECT_EQ(state->galleryScenes()[expected].name(), ScenePodDataSource::extremeScenes()[1].name());

    QSignalSpy finished(state, &ScenePodPageState::confirmFinished);
    QMetaObject::invokeMethod(gallery, "confirm");
    // A second confirm while the first is running must be ignored: one confirmFinished and one
    // added scene are expected.
    QMetaObject::invokeMethod(gallery, "confirm");
    // The generous limit covers the thumbnail work done while adding.
    ASSERT_EVENTUALLY_EQ(finished.size(), 1, 30000);
    settle();
    ASSERT_EQ(scenes.scenes().size(), 1) << "one scene for two taps";
    EXPECT_EQ(scenes.scenes().first().name(), ScenePodDataSource::extremeScenes()[1].name());
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    // The gallery must survive confirming, with its confirming flag cleared.
    ASSERT_TRUE(gallery);
    EXPECT_FALSE(gallery->property("confirming").toBool());
}

// A card's picture shows in the gallery each time the card is opened, and
// for a card first seen beside another one. It once stayed black: the
// picture, already loaded once, was never drawn again.
TEST_F(LibraryPage, TheGallerysPictureIsDrawnOnEveryOpeningAndForAFormerNeighbour)
{
    auto warming = runTask(repository.warmUpLocalSnapshotInBackground());
    ASSERT_EVENTUALLY(warming->done, 5000);
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        int card;
        const char* opening;
    } openings[] = {{0, "first"}, {0, "second"}, {1, "the neighbour's own"}};
    for (const auto& o : openings) {
        SCOPED_TRACE(o.opening);
        const int k = o.card;
        ASSERT_EVENTUALLY(card(QStringLiteral("default"), k), 5000);
        // Waiting for the window to come to rest keeps card positions stable before tapping.
        ASSERT_TRUE(waitForRest(window));
        ASSERT_NO_FATAL_FAILURE(tap(card(QStringLiteral("default"), k)));
        ASSERT_EVENTUALLY(gallery() && gallery()->property("currentIndex").toInt() == k, 5000);
        ASSERT_TRUE(waitForRest(window));
        ASSERT_EVENTUALLY(pictureShare() > 0.6, 5000) << "; drawn: " << pictureShare();
        ASSERT_NO_FATAL_FAILURE(tap(findItem(gallery(), QStringLiteral("galleryClose"))));
        // The gallery must be gone before the next opening, or the next check could read the old
        // one.
        ASSERT_EVENTUALLY(!gallery(), 5000);
    }
}

} // namespace scene_pod_page_test
