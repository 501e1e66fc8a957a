// The entertainment-space page and the strip direction sheet offscreen, on
// simulated lights and a real database: taps, drags, the pictures, the tile
// strip, the sheet's choices, and the routes that open the pages. Set
// QUORVEL_SPACE_GRABS to a folder to keep a picture of each state, and
// QUORVEL_SPACE_LOCALE to draw them in another language (the tests expect
// English texts).
#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/models/scene_model.h"
#include "core/registries/scene_view_model.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/color/xyy_color.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_protocol/device_info.h"
#include "core/database/app_database.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_save_service.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_save_queue.h"
#include "features/entertainment_space/views/entertainment_space_page_state.h"
#include "features/entertainment_space/views/entertainment_space_qml.h"
#include "features/entertainment_space/views/isometric_room_painter.h"
#include "features/entertainment_space/views/lightstrip_direction_sheet_state.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include "space_lights.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/driven_time.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QLineF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace space_page_test {

using Light = SpaceLight;

// One engine for every view: the translation singleton serves one engine.
QQmlEngine& engine()
{
    // Built once, on the first call, by the lambda: it registers the QML types, loads the
    // translation keys, sets English as the fallback and picks the locale. Every later call
    // returns the same engine, so that setup never runs twice.
    static QQmlEngine* shared = [] {
        registerQmlTypes();
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        // If QUORVEL_SPACE_LOCALE is unset the locale is en_US, which is the language the text
        // checks in these tests compare against.
        translator.setLocale(LocaleId::fromName(qEnvironmentVariable("QUORVEL_SPACE_LOCALE", QStringLiteral("en_US"))));
        return deletedWithApplication(new QQmlEngine);
    }();
    return *shared;
}

// Stands in for the rhythm page, which hears when the room closes.
class ReturnTarget : public QObject {
    Q_OBJECT
public:
    // The number of times the room reported its close. The tests expect 0 while the room is open
    // and 1 after it closes.
    int closed = 0;
    // Q_INVOKABLE makes this callable by name through Qt's meta-object system, so the room can
    // call it on a plain QObject handed to openScoped.
    Q_INVOKABLE void entertainmentSpaceClosed() { ++closed; }
};

void settle()
{
    // Delivers posted events for up to ten rounds, deferred deletes included, so that follow-on
    // events and objects given to deleteLater are processed before the next check reads state.
    deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// Simulated lights in the device registry over a real database file, the
// room's controller registered as its route registers it, and the page (or
// another view) in a window of the application's size.
class SpaceRoom {
public:
    // Members are initialised in declaration order, so dirs, clock and lights exist before the
    // database path is built from dirs. The lights are built from one profile per entry in kinds.
    explicit SpaceRoom(const std::vector<Light>& kinds) : lights(spaceLightProfiles(kinds))
    {
        // Called first so that the QML types and the translator are ready before any device or
        // view is created.
        engine();
        // Clears the devices left by an earlier test, then initialises the manager over a
        // repository on this test's own database file.
        DeviceManager::resetForTesting();
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        // For each kind, in order: take the matching simulated device, give it its kind's info,
        // add it to the manager and mark it ready, stamped with the manual clock's time.
        // devices[i] therefore always matches kinds[i].
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            BleDevice* device = lights.take(i);
            prepareSpaceLight(*device, kinds[i]);
            run(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
            devices.push_back(device);
        }
        // The navigator is registered as a service, exposed to QML as appNavigator and installed
        // into the shell context before any view is shown.
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        engine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
        installShellContext(engine(), navigator.get());
    }
    ~SpaceRoom()
    {
        // Teardown order matters. The view goes first, then every route is popped, then the room's
        // pending writes are awaited, and only then are the devices and services reset.
        root.reset();
        settle();
        // The empty body pops until pop reports that nothing more was popped.
        while (navigator->pop()) {
        }
        settle();
        if (room) {
            // Waits up to 10 s for queued layout writes to finish before the controller is
            // removed. Removing it from the registry may drop the last owner, which runs the
            // deleter in registerRoom.
            EXPECT_TRUE(waitUntil([&] { return room->saveQueue().isIdle(); }, 10000));
            ServiceRegistry::instance().remove<EntertainmentSpaceController>();
            room = nullptr;
        }
        settle();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    template <typename T>
    static void run(QCoro::Task<T> task)
    {
        // runTask drives the coroutine. Because ASSERT_* in a void helper only returns from the
        // helper, a failed task records a fatal failure but the calling test keeps running.
        auto outcome = runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    // The controller as a route registers it, its first load finished.
    EntertainmentSpaceController& registerRoom(std::optional<QSet<QString>> scope = std::nullopt,
                                               EntertainmentSpaceType type = EntertainmentSpaceType::tv)
    {
        // The custom deleter runs onClose and then deleteLater once the last shared owner lets go.
        // The object is destroyed on a later event delivery, which the settle calls in the
        // destructor provide.
        std::shared_ptr<EntertainmentSpaceController> controller(
            new EntertainmentSpaceController(std::move(scope), type, repository), [](EntertainmentSpaceController* c) {
                c->onClose();
                c->deleteLater();
            });
        // The spy exists before onInit, so a roomLoaded emitted during onInit itself is still
        // counted.
        QSignalSpy loaded(controller.get(), &EntertainmentSpaceController::roomLoaded);
        controller->onInit();
        EXPECT_TRUE(waitUntil([&] { return loaded.size() > 0; }, 10000));
        // The controller is registered only after its first load, so a page shown afterwards finds
        // a loaded room. The raw pointer is kept for the destructor, drag and idle.
        ServiceRegistry::instance().put<EntertainmentSpaceController>(controller);
        room = controller.get();
        return *room;
    }

    void show(const QUrl& url, const QVariantMap& properties = {})
    {
        QQmlComponent component(&engine(), url);
        // qobject_cast gives null if the created root is not a QQuickItem, and the assert below
        // then reports the component's errors.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The window and root are both 420×780, so the canvas is laid out at one fixed size in
        // every test.
        window.resize(420, 780);
        root->setParentItem(window.contentItem());
        root->setSize({420, 780});
        window.show();
        // Waits for the window to be exposed and for one frame to reach the screen before the test
        // reads item geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        nextFrame();
        settle();
    }
    void showPage() { show(EntertainmentSpaceRoutes::pageUrl()); }
    // Renders a frame and waits until it is on screen.
    void nextFrame()
    {
        // The spy is attached before update(), so a swap that happens quickly is not missed. The
        // wait is capped at 5 s.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        EXPECT_TRUE(waitUntil([&] { return swapped.size() > 0; }, 5000));
    }

    // Searches the window's items for the given name and returns null if none matches.
    QQuickItem* item(const QString& name) const { return findItem(window.contentItem(), name); }
    bool shown(const QString& name) const
    {
        QQuickItem* i = item(name);
        // False both when the item is missing and when it exists but is hidden.
        return i && i->isVisible();
    }
    QQuickItem* canvas() const { return item(QStringLiteral("roomCanvas")); }
    EntertainmentSpacePageState& pageState() const
    {
        // The page publishes its state object through the root's "space" property, which is only
        // there when the root is the space page.
        return *qvariant_cast<EntertainmentSpacePageState*>(root->property("space"));
    }
    // Where a room point is drawn, in window coordinates.
    QPointF onCanvas(const Vector3D& v) const
    {
        // Projects with the canvas's current size, which is the same projection the page's hit
        // test uses, and then converts canvas coordinates to window coordinates.
        QQuickItem* c = canvas();
        return c->mapToScene(IsometricRoomPainter::project3DTo2D(v, c->size()));
    }
    void click(QPointF at)
    {
        // toPoint rounds to whole pixels, so a click lands up to half a pixel from the requested
        // point.
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    void clickItem(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        // Clicks the item's centre, in window coordinates.
        click(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    }
    // A drag in steps of `step` pixels; isDragging is read while it lasts.
    void drag(QPointF from, QPointF by, int steps, bool* draggingSeen = nullptr)
    {
        // Moves go in equal steps from the press point and the last one lands exactly on from +
        // by. For example, by (40, 0) in 8 steps moves 5 px at a time. isDragging is only sampled
        // when a room is registered.
        QTest::mousePress(&window, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&window, (from + by * (double(i) / steps)).toPoint());
            settle();
            if (draggingSeen && room && room->isDragging())
                *draggingSeen = true;
        }
        // The release is at the final point, so the gesture ends where the last move left it.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, (from + by).toPoint());
        settle();
    }
    // The rhythm page's way in: the room over the shell for every light,
    // slid in and at rest, with light `tapped` tapped on the canvas.
    void openFromRhythm(QObject* rhythmPage, std::size_t tapped)
    {
        // The route stack is the root here, so the room opens as a route over the shell rather
        // than as a standalone page.
        show(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/RouteStack.qml")), {{"navigator", QVariant::fromValue(navigator.get())}});
        // A base route under the room, because the first route is never popped.
        ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/contact-us")));
        QStringList ids;
        for (BleDevice* device : devices)
            ids << device->id();
        // Opens the room for every light as type "tv", with rhythmPage as the object told when it
        // closes.
        ASSERT_TRUE(EntertainmentSpaceRoutes().openScoped(ids, "tv", rhythmPage));
        ASSERT_EVENTUALLY(shown("entertainmentSpacePage"), 5000);
        // A QPointer, which becomes null if the controller is destroyed before the checks that
        // follow.
        QPointer<EntertainmentSpaceController> opened = EntertainmentSpaceController::to();
        ASSERT_TRUE(opened);
        ASSERT_EVENTUALLY(opened->nodes().size() == devices.size(), 5000);
        // The page's left edge within half a pixel of x = 0 means its slide-in has ended, so taps
        // land where the canvas is drawn.
        ASSERT_EVENTUALLY(canvas() && canvas()->width() > 0
                              && std::abs(item("entertainmentSpacePage")->mapToScene(QPointF(0, 0)).x()) < 0.5,
                          5000);
        nextFrame();
        // Taps the chosen light's projected position. Selection is checked against the device id
        // at the same index.
        click(onCanvas(opened->nodes()[tapped].position()));
        ASSERT_EQ(opened->selectedNodeId(), devices[tapped]->id());
    }
    // Lets the lights' throttles send what they hold.
    void flush()
    {
        for (int i = 0; i < 5; ++i) {
            // Time only moves through the manual clock. Five 200 ms steps, settled after each,
            // give throttles one simulated second to fire their timers.
            clock.advance(std::chrono::milliseconds(200));
            settle();
        }
    }

    void grab(const QString& name)
    {
        // Does nothing unless QUORVEL_SPACE_GRABS names a folder. Otherwise it waits for the
        // window to be at rest and saves <folder>/<name>.png.
        const QString folder = qEnvironmentVariable("QUORVEL_SPACE_GRABS");
        if (folder.isEmpty())
            return;
        EXPECT_TRUE(waitForRest(window));
        QDir().mkpath(folder);
        window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void idle()
    {
        // Requires registerRoom to have been called, because it reads room's save queue. It waits
        // up to 10 s.
        EXPECT_TRUE(waitUntil([&] { return room->saveQueue().isIdle(); }, 10000));
        settle();
    }
    std::optional<LayoutDevicePlacement> stored(const QString& id)
    {
        // Reads from the repository, which means the database, not the controller. It therefore
        // checks what was persisted and returns nullopt when the id has no placement.
        const DesktopRhythmLayout layout = repository->load();
        if (const LayoutDevicePlacement* p = layout.placementFor(id))
            return *p;
        return std::nullopt;
    }

    // These members must stay in this order: the database path uses dirs, dao uses the database,
    // and repository uses dao.
    TempAppDirs dirs;
    // The manual clock supplies the connection timestamps, and flush advances it.
    ManualClock clock;
    SimulatedLightSet lights;
    AppDatabase database{AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}}};
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    std::shared_ptr<const DesktopRhythmLayoutRepository> repository = std::make_shared<DesktopRhythmLayoutRepository>(
        [dao = dao] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); });
    std::shared_ptr<AppNavigator> navigator =
        std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{});
    std::vector<BleDevice*> devices;
    // A non-owning pointer. Ownership stays with the shared pointer held in the service registry.
    EntertainmentSpaceController* room = nullptr;
    QQuickWindow window;
    // Declared after window, so root is destroyed before the window whose content item it is
    // parented to.
    std::unique_ptr<QQuickItem> root;
};

}  // namespace space_page_test

using namespace space_page_test;

TEST(EntertainmentSpacePage, TapsPickTheNearestLightWithin36Pixels)
{
    SpaceRoom s({Light::lamp, Light::lamp, Light::lamp, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    ASSERT_EQ(room.nodes().size(), 4u);
    const QSizeF size = s.canvas()->size();
    // The canvas keeps a 1200:874 aspect ratio, checked to three decimal places.
    EXPECT_NEAR(size.width() / size.height(), 1200.0 / 874.0, 1e-3);
    // Projects into canvas-local coordinates, which are the coordinates hitTest takes.
    const auto drawn = [&](int i) { return IsometricRoomPainter::project3DTo2D(room.nodes()[std::size_t(i)].position(), size); };
    const QString id1 = s.devices[1]->id();
    // The 35.9 px and 36 px cases pin the boundary: a tap closer than 36 px hits, and one at
    // exactly 36 px does not. An empty id means no light was hit.
    const struct {
        const char* what;
        QPointF tap;
        QString hit;
    } cases[] = {
        {"on the light", drawn(1), id1},
        {"inside", drawn(1) + QPointF(0, -35.9), id1},
        {"at 36", drawn(1) + QPointF(0, -36), ""},
        {"beyond", drawn(1) + QPointF(0, -50), ""},
        {"between two lights, nearer the second", (drawn(1) + drawn(2)) / 2 + QPointF(0, 1), s.devices[2]->id()},
    };
    // hitTest takes the tap and the canvas size in canvas coordinates, and returns the id of the
    // light hit.
    for (const auto& c : cases)
        EXPECT_EQ(s.pageState().hitTest(c.tap.x(), c.tap.y(), size.width(), size.height()), c.hit) << c.what;

    // Through the window: a tap selects, a tap on nothing clears.
    s.click(s.onCanvas(room.nodes()[1].position()));
    EXPECT_EQ(room.selectedNodeId(), id1);
    s.grab("lamps_selected");
    // The point (4, 4) is in the canvas's top-left corner, taken to be away from every light, so
    // the tap clears the selection.
    s.click(s.canvas()->mapToScene(QPointF(4, 4)));
    EXPECT_EQ(room.selectedNodeId(), QString());
}

TEST(EntertainmentSpacePage, TwoLightsInOnePlaceGoToTheEarlierAndASelectedStripIsHitAlongItsLength)
{
    SpaceRoom s({Light::lamp, Light::lamp, Light::strip});
    // Both lamps stored at one point.
    EntertainmentSpaceController& first = s.registerRoom();
    // Waits until the first room's layout is saved, so the edited layout below is written over a
    // stored one.
    s.idle();
    DesktopRhythmLayout layout = first.layoutFromNodes();
    // The first controller is removed and room set to null, so the next registerRoom loads the
    // edited layout from the database.
    ServiceRegistry::instance().remove<EntertainmentSpaceController>();
    s.room = nullptr;
    settle();
    std::vector<LayoutDevicePlacement> placements = layout.placements();
    // Lamp 1 takes lamp 0's position and geometry and loses its channels, so both lamps are drawn
    // on the same point.
    placements[1].position = placements[0].position;
    placements[1].serviceGeometry = placements[0].serviceGeometry;
    placements[1].channels.clear();
    s.repository->save(DesktopRhythmLayout(layout.sessionId(), placements, {}), 1);

    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    const QSizeF size = s.canvas()->size();
    const QPointF lamp = IsometricRoomPainter::project3DTo2D(room.nodes()[0].position(), size);
    EXPECT_EQ(IsometricRoomPainter::project3DTo2D(room.nodes()[1].position(), size), lamp);
    // A tap 3 px right and 2 px down from the shared point falls within both lamps' radius. The
    // tie goes to the earlier node, index 0.
    EXPECT_EQ(s.pageState().hitTest(lamp.x() + 3, lamp.y() + 2, size.width(), size.height()), s.devices[0]->id());

    const IsometricLightNode strip = room.nodes()[2];
    const LightSegment segment = strip.segmentEndpoints();
    // The point 90% of the way along the strip's segment. It is asserted to be more than 40 px
    // from the strip's drawn position, outside the 36 px radius, so only selection can make it
    // hit.
    const QPointF nearEnd = IsometricRoomPainter::project3DTo2D(segment.start + (segment.end - segment.start).scale(0.9), size);
    ASSERT_GT(QLineF(nearEnd, IsometricRoomPainter::project3DTo2D(strip.position(), size)).length(), 40);
    EXPECT_EQ(s.pageState().hitTest(nearEnd.x(), nearEnd.y(), size.width(), size.height()), QString()) << "not selected";
    room.selectNode(strip.id());
    EXPECT_EQ(s.pageState().hitTest(nearEnd.x(), nearEnd.y(), size.width(), size.height()), strip.id()) << "selected";
}

TEST(EntertainmentSpacePage, AnEmptyRoomShowsItsCardAndTapsClearTheSelection)
{
    SpaceRoom s({Light::lamp});
    // An empty scope, unlike std::nullopt, admits no light, so the room has no nodes even though a
    // lamp is registered.
    EntertainmentSpaceController& room = s.registerRoom(QSet<QString>{});
    s.showPage();
    EXPECT_TRUE(room.nodes().empty());
    EXPECT_TRUE(s.shown("emptyRoomCard"));
    EXPECT_TRUE(s.shown("noConnectedDevices"));
    EXPECT_FALSE(s.shown("tileList"));
    EXPECT_EQ(s.item("spaceTitle")->property("text").toString(), quorvel::tr("spatial_living_entertainment_area"));
    s.grab("empty");
    // A tap at the room's origin, with no lights present, leaves the selection empty.
    s.click(s.onCanvas({0, 0, 0}));
    EXPECT_EQ(room.selectedNodeId(), QString());
}

TEST(EntertainmentSpacePage, DragsMoveTheSelectedLightOnEachTabAndAreStored)
{
    SpaceRoom s({Light::lamp, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    const QString id = s.devices[1]->id();
    // Selects the light through its tile in the strip below the canvas rather than through the
    // canvas.
    s.clickItem("tile:" + id);
    ASSERT_EQ(room.selectedNodeId(), id);
    const Vector3D before = room.nodeById(id)->position();

    // Position tab: right on screen is +x and +y together.
    bool dragging = false;
    // A 40 px drag right in 8 steps. dragging records that the controller reported a drag while it
    // was in progress.
    s.drag(s.onCanvas(before), {40, 0}, 8, &dragging);
    EXPECT_TRUE(dragging);
    EXPECT_FALSE(room.isDragging());
    Vector3D moved = room.nodeById(id)->position();
    EXPECT_GT(moved.x, before.x + 0.05);
    EXPECT_GT(moved.y, before.y + 0.05);
    EXPECT_DOUBLE_EQ(moved.z, before.z);
    s.idle();
    ASSERT_TRUE(s.stored(id));
    // A light with service geometry is stored as a segment, so its x is the midpoint of the
    // segment's start and end. Otherwise it is position.x.
    EXPECT_NEAR(s.stored(id)->serviceGeometry ? (s.stored(id)->serviceGeometry->start.x + s.stored(id)->serviceGeometry->end.x) / 2
                                              : s.stored(id)->position.x,
                moved.x, 1e-9);

    // Height tab: up on screen raises the light and nothing else.
    s.clickItem("spaceTab1");
    ASSERT_EQ(room.activeTab(), 1);
    // On the height tab, a 30 px drag upward in 6 steps changes only z.
    s.drag(s.onCanvas(moved), {0, -30}, 6);
    const Vector3D raised = room.nodeById(id)->position();
    EXPECT_GT(raised.z, moved.z + 0.05);
    EXPECT_DOUBLE_EQ(raised.x, moved.x);
    EXPECT_DOUBLE_EQ(raised.y, moved.y);
    s.idle();
    EXPECT_NEAR(s.stored(id)->position.z, raised.z, 1e-9);
    s.grab("lamp_raised");
}

TEST(EntertainmentSpacePage, TheTvPictureFollowsTheTabAndTheMusicOneDoesNot)
{
    // Each type gets a fresh SpaceRoom, whose destructor tears everything down before the next
    // iteration starts.
    for (EntertainmentSpaceType type : {EntertainmentSpaceType::tv, EntertainmentSpaceType::music}) {
        SpaceRoom s({Light::tv, Light::strip});
        EntertainmentSpaceController& room = s.registerRoom(std::nullopt, type);
        s.showPage();
        const auto picture = [&] { return s.item("roomPicture")->property("source").toUrl().toString(); };
        const bool tv = type == EntertainmentSpaceType::tv;
        EXPECT_EQ(picture(), tv ? "qrc:/assets/images/entertainment_tv-isometric-horizontal.svg"
                                : "qrc:/assets/images/entertainment_music-isometric.svg");
        // A status of 1 is Image.Ready, meaning the SVG was found and loaded.
        EXPECT_EQ(s.item("roomPicture")->property("status").toInt(), 1) << "the picture loads";
        s.grab(tv ? "tv_position" : "music_position");
        s.clickItem("spaceTab1");
        EXPECT_EQ(room.activeTab(), 1);
        EXPECT_EQ(picture(), tv ? "qrc:/assets/images/entertainment_tv-isometric-vertical.svg"
                                : "qrc:/assets/images/entertainment_music-isometric.svg");
        // The painter is in height mode on tab 1 for both room types, even though only the TV
        // picture changes.
        EXPECT_TRUE(s.item("roomPainter")->property("heightMode").toBool());
        s.grab(tv ? "tv_height" : "music_height");
        s.clickItem("spaceTab0");
        EXPECT_EQ(room.activeTab(), 0);
    }
}

TEST(EntertainmentSpacePage, DraggingTheTvStripShakesItInPlace)
{
    SpaceRoom s({Light::tv, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    const QString tv = s.devices[0]->id();
    // The TV strip sits at the fixed anchor, so the test taps there.
    s.click(s.onCanvas(IsometricLightNode::kTvStripAnchor));
    ASSERT_EQ(room.selectedNodeId(), tv);
    s.drag(s.onCanvas(IsometricLightNode::kTvStripAnchor), {30, 10}, 5);
    EXPECT_GE(room.shakeTick(), 1);
    // The drag leaves the TV strip's position at the anchor. It only advances shakeTick.
    EXPECT_EQ(room.nodeById(tv)->position(), IsometricLightNode::kTvStripAnchor);
    // The shake runs its course back to rest.
    QQuickItem* painter = s.item("roomPainter");
    // The painter's shake offset returns to 0 within 3 s.
    ASSERT_EVENTUALLY_EQ(painter->property("shakeOffset").toDouble(), 0.0, 3000);
    EXPECT_DOUBLE_EQ(EntertainmentSpacePageState::shakeOffsetAt(0), 0);
    EXPECT_DOUBLE_EQ(EntertainmentSpacePageState::shakeOffsetAt(1), 0);
    // At t = 1/12 the offset is 8 × 11/12 ≈ 7.33. It is 0 at both ends of the shake.
    EXPECT_NEAR(EntertainmentSpacePageState::shakeOffsetAt(1.0 / 12), 8 * (11.0 / 12), 1e-9);
}

TEST(EntertainmentSpacePage, TheSelectedTileIsCentredWithinTheStripsEnds)
{
    SpaceRoom s({Light::lamp, Light::strip, Light::lamp, Light::lamp, Light::lamp, Light::lamp, Light::lamp, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    QQuickItem* list = s.item("tileList");
    ASSERT_TRUE(list);
    const double viewport = list->width();
    // The scrollable extent adds 16 px of margin on each side of the content: contentWidth + 32 −
    // viewport.
    const double extent = list->property("contentWidth").toDouble() + 32 - viewport;
    ASSERT_GT(extent, 100) << "the strip overflows";
    // Offsets from the strip's start (its right end in right-to-left
    // languages): the first clamps at 0, the last at the end.
    const auto offset = [&] {
        const double x = list->property("contentX").toDouble();
        const double origin = list->property("originX").toDouble();
        // In right-to-left layout the strip starts at the right end, so the offset is measured
        // from the content's right edge.
        if (list->property("effectiveLayoutDirection").value<Qt::LayoutDirection>() == Qt::RightToLeft)
            return origin + list->property("contentWidth").toDouble() + 16 - viewport - x;
        return x - (origin - 16);
    };
    const struct {
        int light;
        // Worked example for light 4: a 16 px margin, the strip tile (124 + 10), three lamp tiles
        // (3 × 88) and half a lamp tile (39) put its centre at 453 px. Centring it subtracts
        // viewport/2.
        double expected;
    } cases[] = {
        {7, extent},
        {0, 0},
        {4, 16 + (124 + 10) + 3 * (78 + 10) + 39 - viewport / 2},
        {1, 0},
    };
    // Going in the order 7, 0, 4, 1 makes every selection move the list away from where the last
    // one left it.
    for (const auto& c : cases) {
        const QString id = s.devices[std::size_t(c.light)]->id();
        room.selectNode(id);
        // Expected targets are clamped to [0, extent], so tiles near the ends stop at the ends.
        const double expected = std::clamp(c.expected, 0.0, extent);
        EXPECT_DOUBLE_EQ(s.pageState().scrollTargetFor(id, viewport, extent), expected);
        ASSERT_EVENTUALLY(std::abs(offset() - expected) < 0.5, 3000);
    }
    s.grab("strip_scrolled");
    // An unknown id or an empty id gives −1 rather than a position.
    EXPECT_EQ(s.pageState().scrollTargetFor("unknown", viewport, extent), -1);
    EXPECT_EQ(s.pageState().scrollTargetFor("", viewport, extent), -1);
}

TEST(EntertainmentSpacePage, OnlyASelectedLightStripHasTheDirectionButton)
{
    SpaceRoom s({Light::tv, Light::strip, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    const QString tv = s.devices[0]->id(), strip = s.devices[1]->id(), lamp = s.devices[2]->id();
    const struct {
        QString selected;
        bool tvButton, stripButton, lampButton;
    } cases[] = {
        {"", false, false, false},
        {tv, false, false, false},
        {strip, false, true, false},
        {lamp, false, false, false},
    };
    // Only the selected non-TV strip shows a direction button. With nothing selected, no button is
    // shown.
    for (const auto& c : cases) {
        room.selectNode(c.selected);
        settle();
        EXPECT_EQ(s.shown("directionButton:" + tv), c.tvButton);
        EXPECT_EQ(s.shown("directionButton:" + strip), c.stripButton) << c.selected.toStdString();
        EXPECT_EQ(s.shown("directionButton:" + lamp), c.lampButton);
    }
    room.selectNode(strip);
    settle();
    s.grab("strip_selected");
}

TEST(EntertainmentSpacePage, TheDirectionSheetHandsEveryChoiceToTheController)
{
    SpaceRoom s({Light::strip, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    s.showPage();
    const QString strip = s.devices[0]->id();
    room.selectNode(strip);
    settle();
    s.clickItem("directionButton:" + strip);
    ASSERT_TRUE(s.shown("lightstripDirectionSheet"));
    EXPECT_EQ(s.item("directionSheetTitle")->property("text").toString(), room.nodeById(strip)->name());
    // A strip's length is shown with a space and an "m" after the number.
    EXPECT_EQ(s.item("directionLength")->property("text").toString(), "1.5 m");
    s.grab("direction_sheet");

    // Every choice, a repeated one included, is expected to emit roomModelChanged exactly once, so
    // the count goes up by one per click.
    QSignalSpy edits(&room, &EntertainmentSpaceController::roomModelChanged);
    const struct {
        const char* card;
        std::function<bool(const IsometricLightNode&)> holds;
    } cases[] = {
        {"poseUpright", [](const IsometricLightNode& n) { return n.mountingPose() == LayoutMountingPose::upright; }},
        {"poseUpright", [](const IsometricLightNode& n) { return n.mountingPose() == LayoutMountingPose::upright; }},
        {"posePlanar", [](const IsometricLightNode& n) { return n.mountingPose() == LayoutMountingPose::planar; }},
        {"headingY", [](const IsometricLightNode& n) { return n.planarHeading() == LayoutPlanarHeading::yAxis; }},
        {"headingY", [](const IsometricLightNode& n) { return n.planarHeading() == LayoutPlanarHeading::yAxis; }},
        {"headingX", [](const IsometricLightNode& n) { return n.planarHeading() == LayoutPlanarHeading::xAxis; }},
        {"cableFar", [](const IsometricLightNode& n) { return !n.isCableNear(); }},
        {"cableFar", [](const IsometricLightNode& n) { return !n.isCableNear(); }},
        {"cableNear", [](const IsometricLightNode& n) { return n.isCableNear(); }},
    };
    int expected = 0;
    for (const auto& c : cases) {
        s.clickItem(QString::fromLatin1(c.card));
        ++expected;
        EXPECT_EQ(edits.size(), expected) << c.card << ": the controller is called, a repeated choice too";
        EXPECT_TRUE(c.holds(*room.nodeById(strip))) << c.card;
        EXPECT_TRUE(s.item(QString::fromLatin1(c.card))->property("selected").toBool()) << c.card;
        // The sheet covers the room, so clicks on its cards never change the room's selection.
        EXPECT_EQ(room.selectedNodeId(), strip) << c.card << ": the room below takes no taps";
    }
    s.idle();
    // Checked after idle, so these are the values persisted from the last choices: cableNear and
    // headingX.
    EXPECT_TRUE(s.stored(strip)->isCableNear);
    EXPECT_EQ(s.stored(strip)->planarHeading, LayoutPlanarHeading::xAxis);

    // A drag on the preview moves the strip on the floor, even from the height tab.
    room.setActiveTab(1);
    const Vector3D before = room.nodeById(strip)->position();
    QQuickItem* preview = s.item("directionPreview");
    // The start point is the strip's position projected with the preview's own size and mapped to
    // window coordinates.
    const QPointF from = preview->mapToScene(IsometricRoomPainter::project3DTo2D(before, preview->size()));
    bool dragging = false;
    s.drag(from, {30, -20}, 6, &dragging);
    EXPECT_TRUE(dragging);
    const Vector3D after = room.nodeById(strip)->position();
    EXPECT_GT(std::abs(after.x - before.x) + std::abs(after.y - before.y), 0.05);
    EXPECT_DOUBLE_EQ(after.z, before.z);

    s.clickItem("directionSheetDone");
    // item returns null, so the sheet is destroyed on Done and not just hidden.
    EXPECT_FALSE(s.item("lightstripDirectionSheet"));
}

TEST(EntertainmentSpacePage, TheSheetKeepsItsStripWhenItLeavesTheRoom)
{
    SpaceRoom s({Light::strip, Light::lamp});
    EntertainmentSpaceController& room = s.registerRoom();
    const QString strip = s.devices[0]->id();
    const QString name = room.nodeById(strip)->name();
    // The sheet is shown on its own, given the strip's id as nodeId.
    s.show(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/LightstripDirectionSheet.qml")), {{"nodeId", strip}});
    auto* state = qvariant_cast<LightstripDirectionSheetState*>(s.root->property("sheetState"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->name(), name);
    // Removes the strip's device while the sheet is open.
    SpaceRoom::run(DeviceManager::instance().removeDevice(s.devices[0]));
    ASSERT_EVENTUALLY(!room.nodeById(strip), 5000);
    EXPECT_EQ(state->name(), name);
    EXPECT_EQ(s.item("directionSheetTitle")->property("text").toString(), name);
    // The preview painter still draws one node, the strip it was opened with.
    EXPECT_EQ(qobject_cast<IsometricRoomPainter*>(s.item("directionPreviewPainter"))->nodes().size(), 1u);
}

TEST(LightstripDirectionSheet, LengthsArePlainDecimalText)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.5, "1.5"}, {2, "2.0"}, {1.53996, "1.53996"}, {1.08, "1.08"}, {12, "12.0"}, {0.1, "0.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(LightstripDirectionSheetState::plainDecimal(c.value), QString::fromLatin1(c.text)) << c.value;
    // In German, as the light's settings write the same strip's length.
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"de_DE"));
    // In German the decimal separator is a comma.
    EXPECT_EQ(LightstripDirectionSheetState::plainDecimal(7.5), QStringLiteral("7,5"));
    EXPECT_EQ(LightstripDirectionSheetState::plainDecimal(2), QStringLiteral("2,0"));
}

// Rhythm → four lights → spatial layout → a light tapped, then Done or a
// quit: every light goes back to what it showed before the room opened (the
// preview colours once stayed on all of them, after a quit too), a white
// light to its white, a light on a preset the user dimmed to its preset at
// the brightness it had (it once came back at the preset's full
// brightness). A quit sends it before the lights are released.
TEST(EntertainmentSpacePage, DoneOrAQuitGivesTheLightsBackWhatTheyShowedBefore)
{
    // Each pass builds a fresh room. The first ends with Done, the second with the application's
    // quit.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit" : "Done");
        SpaceRoom s({Light::lamp, Light::lamp, Light::lamp, Light::lamp});
        // Colours inside what the lights show: their answers then match.
        BleDeviceAbilities::applyUniformColor(*s.devices[0], XYYColor::fromDisplayRgb(QColor(220, 140, 90)));
        // Manual temperature puts the light in mode 1, which the assert below pins and the final
        // checks use to compare kelvin.
        BleDeviceAbilities::applyManualTemperature(*s.devices[1], 3000);
        BleDeviceAbilities::applyUniformColor(*s.devices[2], XYYColor::fromDisplayRgb(QColor(90, 130, 220)));
        s.devices[2]->setBrightness(0.5);
        const std::shared_ptr<SceneViewModel> preset = SceneViewModelFactory::instance().getOrCreate(
            SceneModel({.id = 391,
                        .name = QStringLiteral("Inject Energy"),
                        .colorDataList = ColorListExtension::toXyyColorDataList({QColor(140, 209, 225)}),
                        .brightness = 1.0,
                        .type = SceneType::preset,
                        .presetID = 1}));
        BleDeviceScenes::bindScene(*s.devices[3], preset.get());
        // Flushed after each change, so the scene binding reaches the light before the dimming
        // does.
        s.flush();
        s.devices[3]->setBrightness(0.395);
        s.flush();
        // A snapshot of what each light shows before the room opens, which the end of the test
        // compares against.
        std::vector<SimulatedLight::State> before;
        for (SimulatedLight* light : s.lights.lights)
            before.push_back(light->state());
        ASSERT_EQ(before[1].mode, 1);

        ReturnTarget rhythmPage;
        ASSERT_NO_FATAL_FAILURE(s.openFromRhythm(&rhythmPage, 1));
        // A flush lets the preview frames go out. Every light must then show colours other than
        // its snapshot.
        s.flush();
        for (std::size_t i = 0; i < 4; ++i)
            ASSERT_NE(s.lights.lights[i]->state().colors, before[i].colors) << "the preview reached light " << i;

        if (!quit) {
            s.clickItem(QStringLiteral("spaceDone"));
            ASSERT_EVENTUALLY(!s.item("entertainmentSpacePage"), 5000);
            // Done tells the rhythm page exactly once.
            EXPECT_EQ(rhythmPage.closed, 1);
            s.flush();
        } else {
            int lateFrames = 0;
            for (SimulatedLight* light : s.lights.lights) {
                // The light is the connection's context object, so the connection ends with the
                // light. lateFrames counts frames that arrive while the light is unlinked.
                QObject::connect(light, &SimulatedLight::frameReceived, light, [light, &lateFrames](CommandType, const QByteArray&) {
                    lateFrames += light->isLinked() ? 0 : 1;
                });
            }
            // The quit's release of the lights, as the application runs it.
            const auto released = runTask(DeviceManager::instance().releaseLinksForQuit());
            // Advances the manual clock in 10 ms steps, settling after each, until the release
            // task is done or 10 s have passed.
            ASSERT_TRUE(DrivenTime(s.clock, settle, std::chrono::milliseconds(10))
                            .runUntil([&] { return released->done; }, std::chrono::seconds(10)));
            EXPECT_FALSE(released->error);
            // No frame may reach a light after its link is released.
            EXPECT_EQ(lateFrames, 0);
            for (SimulatedLight* light : s.lights.lights)
                EXPECT_FALSE(light->isLinked());
        }
        // Mode, power and brightness (within 0.01) must match. Then a white light must match its
        // kelvin, a scene light its scene id, and any other light its colours.
        for (std::size_t i = 0; i < 4; ++i) {
            const SimulatedLight::State& now = s.lights.lights[i]->state();
            EXPECT_EQ(now.mode, before[i].mode) << i;
            EXPECT_EQ(now.power, before[i].power) << i;
            EXPECT_NEAR(now.brightness, before[i].brightness, 0.01) << i;
            if (before[i].mode == 1)
                EXPECT_EQ(now.kelvin, before[i].kelvin) << i;
            else if (before[i].sceneId >= 0)
                EXPECT_EQ(now.sceneId, before[i].sceneId) << i;
            else
                EXPECT_EQ(now.colors, before[i].colors) << i;
        }
        // The app itself, not just the light, must be back in temperature mode.
        EXPECT_EQ(s.devices[1]->lightMode(), LightMode::temperature) << "Home draws the white again";
        // The preset light's brightness must match its snapshot within 1e-4.
        EXPECT_NEAR(s.lights.lights[3]->state().brightness, before[3].brightness, 1e-4) << "as it reported it";
        EXPECT_EQ(s.devices[3]->sceneViewModel(), preset.get());
        // Unbinds the preset from the light before this pass's room is torn down.
        BleDeviceScenes::bindScene(*s.devices[3], nullptr);
    }
}

TEST(EntertainmentSpacePage, TheRoutesOpenTheirPages)
{
    SpaceRoom s({Light::lamp});
    s.show(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/RouteStack.qml")), {{"navigator", QVariant::fromValue(s.navigator.get())}});
    // A page to come back to: the first route is never popped.
    ASSERT_TRUE(s.navigator->pushNamed(QStringLiteral("/contact-us")));
    // The music argument is passed, but the room still opens as TV with no scope, because the
    // route ignores its arguments.
    ASSERT_TRUE(s.navigator->pushNamed(QStringLiteral("/entertainment-space"), {{"spaceType", "music"}}));
    ASSERT_EVENTUALLY(s.shown("entertainmentSpacePage"), 5000);
    EntertainmentSpaceController* room = EntertainmentSpaceController::to();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->spaceType(), EntertainmentSpaceType::tv) << "arguments are not read";
    EXPECT_FALSE(room->scopedDeviceIds());
    s.navigator->pop();
    ASSERT_EVENTUALLY(!s.item("entertainmentSpacePage"), 5000);
    // After the pop, no controller is reachable through to().
    EXPECT_FALSE(EntertainmentSpaceController::to());

    // The rhythm page's room: its lights and its room type, and it hears back.
    ReturnTarget rhythmPage;
    // The rhythm page's way in: a scope of one light, the music type and a target to notify.
    ASSERT_TRUE(EntertainmentSpaceRoutes().openScoped({s.devices[0]->id()}, "music", &rhythmPage));
    ASSERT_EVENTUALLY(s.shown("entertainmentSpacePage"), 5000);
    room = EntertainmentSpaceController::to();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->spaceType(), EntertainmentSpaceType::music);
    EXPECT_EQ(room->scopedDeviceIds(), QSet<QString>{s.devices[0]->id()});
    EXPECT_EQ(rhythmPage.closed, 0);
    s.navigator->pop();
    // Checked right after pop, before the page is gone, so the close notice arrives while the pop
    // is still running.
    EXPECT_EQ(rhythmPage.closed, 1);
    ASSERT_EVENTUALLY(!s.item("entertainmentSpacePage"), 5000);

    ASSERT_TRUE(s.navigator->pushNamed(QStringLiteral("/music-sync")));
    // The music-sync route still opens after the room has been closed twice.
    ASSERT_EVENTUALLY(s.shown("desktopRhythmSyncPage"), 5000);
}

#include "space_page_test.moc"

// Done with lights on a scene, one taken off it and one on its own colour:
// from Done on, each light is sent only what it showed before the room
// opened. It once got a colour frame of other colours first, in the same
// millisecond as its own colours or scene came back.
TEST(EntertainmentSpacePage, DoneSendsEachLightNothingButWhatItShowedBefore)
{
    SpaceRoom s({Light::lamp, Light::lamp, Light::lamp});
    // A five-colour palette for the gradient scene, so scene frames differ from the lights' own
    // colours.
    const QList<QColor> palette{QColor(255, 120, 0), QColor(90, 0, 200), QColor(0, 160, 90), QColor(250, 30, 60),
                                QColor(40, 110, 255)};
    const std::shared_ptr<SceneViewModel> scene = SceneViewModelFactory::instance().getOrCreate(
        SceneModel({.id = 390,
                    .name = QStringLiteral("Tide"),
                    .colorDataList = ColorListExtension::toXyyColorDataList(palette),
                    .brightness = 0.8,
                    .speed = 6,
                    .type = SceneType::gradient}));
    // Each light showed a blue before the scene: the app still holds it as
    // the light's colours while the scene plays.
    for (BleDevice* device : s.devices)
        BleDeviceAbilities::applyUniformColor(*device, XYYColor::fromDisplayRgb(QColor(40, 90, 255)));
    // The blue reaches the lights before the scene is bound.
    s.flush();
    for (BleDevice* device : s.devices)
        BleDeviceScenes::bindScene(*device, scene.get());
    s.flush();
    // Light 2 taken off the scene onto a colour of its own; light 3 stays.
    BleDeviceAbilities::unbindScene(*s.devices[1]);
    BleDeviceAbilities::applyUniformColor(*s.devices[1], XYYColor::fromDisplayRgb(QColor(220, 140, 90)));
    s.flush();
    ASSERT_TRUE(s.lights.lights[0]->state().scenePlaying);
    ASSERT_FALSE(s.lights.lights[1]->state().scenePlaying);
    std::vector<SimulatedLight::State> before;
    for (SimulatedLight* light : s.lights.lights)
        before.push_back(light->state());

    ReturnTarget rhythmPage;
    // Opens the room from the rhythm page and taps light 0.
    ASSERT_NO_FATAL_FAILURE(s.openFromRhythm(&rhythmPage, 0));
    s.flush();
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_NE(s.lights.lights[i]->state().colors, before[i].colors) << "the preview reached light " << i;

    // What each light shows after every frame it takes from Done on.
    std::vector<std::vector<std::pair<CommandType, SimulatedLight::State>>> received(3);
    for (std::size_t i = 0; i < 3; ++i) {
        SimulatedLight* light = s.lights.lights[i];
        // The window is the connections' context object, so they end when s tears down. Each frame
        // is stored together with the light's state right after it.
        QObject::connect(light, &SimulatedLight::frameReceived, &s.window,
                         [&received, i, light](CommandType type, const QByteArray&) {
                             received[i].emplace_back(type, light->state());
                         });
    }
    s.clickItem(QStringLiteral("spaceDone"));
    ASSERT_EVENTUALLY(!s.item("entertainmentSpacePage"), 5000);
    s.flush();
    for (std::size_t i = 0; i < 3; ++i) {
        for (const auto& [type, shown] : received[i]) {
            // Only colour frames are checked: each must already show the light's snapshot colours,
            // never other colours on the way back.
            if (type == CommandType::color) {
                EXPECT_EQ(shown.colors, before[i].colors) << "light " << i + 1 << " got a colour frame of other colours";
            }
        }
        const SimulatedLight::State& now = s.lights.lights[i]->state();
        // The final colours, scene playing state and mode must all match the snapshot.
        EXPECT_EQ(now.colors, before[i].colors) << i;
        EXPECT_EQ(now.scenePlaying, before[i].scenePlaying) << i;
        EXPECT_EQ(now.mode, before[i].mode) << i;
    }
    // Every light is unbound from the scene before s is torn down.
    for (BleDevice* device : s.devices)
        BleDeviceScenes::bindScene(*device, nullptr);
}
