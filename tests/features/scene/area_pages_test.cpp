// Rooms over a real database file: which room the page shows, the rhythm
// mode and its hints, the sheet that names a room and assigns its lights,
// and the card, page and sheet as they are drawn.
#include "../../core/registries/registries_test_support.h"

#include "core/database/app_database_bootstrap.h"
#include "core/database/area_dao.h"
#include "core/database/database_errors.h"
#include "core/database/device_dao.h"
#include "core/registries/area_manager.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/scene/area_detail_controller.h"
#include "features/scene/area_list_state.h"
#include "features/scene/create_area_sheet_controller.h"
#include "features/rhythm/rhythm_view_style.h"
#include "features/scene/glyph_icon.h"
#include "features/scene/scene_qml.h"
#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "shared/widgets/widgets_qml.h"
#include "support/async_test_support.h"
#include "support/locale_support.h"
#include "support/quick_test_support.h"
#include "support/driven_time.h"
#include "support/simulated_light_set.h"
#include "core/device_connection/device_connection_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QPointer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Declared here so the fixture's constructor can create the one shared engine; it is defined with
// the drawn tests below.
QQmlEngine& roomEngine();

// Each test starts with a real database holding one room, "bedroom", with L1 and L2 out of five
// lights L1–L5. A fake directory lists the five lights, and an area manager and a navigator are
// put in the service registry, with the navigator already on "/".
class Rooms : public ::testing::Test {
protected:
    Rooms()
    {
        // The pages' own words, as the simplified-Chinese table gives them.
        roomEngine();
        // roomEngine runs initializeTranslations on its first call, so it has to come before the
        // locale is chosen.
        useLocale(QStringLiteral("zh_CN"));
        DriftAreaDao areas(database.db());
        // Mode "device", brightness 0.4 and two lights are what the page tests expect back
        // whenever they resolve "bedroom".
        areas.upsertArea({.id = "bedroom", .name = "Bedroom", .iconKey = "bed", .sortOrder = 1,
                          .activeRhythmMode = "device", .brightness = 0.4, .createdAt = 1000, .updatedAt = 1000});
        DriftDeviceDao devices(database.db());
        // Each light gets a row named "Light Ln" with sortOrder n, a BleDevice owned by lights,
        // and a raw pointer in the directory. The registry is reset in the destructor before
        // lights is destroyed, which leaves the directory no dangling pointers.
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("L%1").arg(i);
            devices.upsertDevice({.id = id, .name = QStringLiteral("Light ") + id, .sortOrder = i});
            lights.push_back(makeLight(id));
            directory->list.append(lights.back().get());
        }
        // L3–L5 stay without a room, so the sheet tests see an empty owner for them.
        areas.assignDevicesToArea(QStringLiteral("bedroom"), {"L1", "L2"});
        ServiceRegistry& registry = ServiceRegistry::instance();
        registry.put<DeviceDirectory>(directory);
        registry.put<AreaManager>(manager);
        registry.put<AppNavigator>(navigator);
        // Runs only after the rows above are written; the tests expect the manager to know the
        // bedroom and its two lights from the start.
        manager->onInit();
        navigator->pushNamed(QStringLiteral("/"));
    }
    ~Rooms() override
    {
        ServiceRegistry::instance().reset();
        // Three rounds with deferred deletes clear the objects that controllers and views release
        // with deleteLater.
        deliverPostedEvents({.rounds = 3, .deferredDeletes = true});
    }

    // Goes through the manager rather than the DAO, so open controllers see the change; the
    // hub-hint test checks this with its devicesChanged spy.
    void assign(const QString& area, const QStringList& ids) { manager->updateAreaDevices(area, ids); }
    // Each call builds a new DAO and reads the rows afresh, returning nullopt when no row has that
    // id.
    std::optional<AreaRecord> stored(const QString& id)
    {
        for (const AreaRecord& record : DriftAreaDao(database.db()).fetchAllAreas()) {
            if (record.id == id)
                return record;
        }
        return std::nullopt;
    }
    // index is 0-based into lights, so 0 is L1 and 4 is L5.
    void supportMicrophone(int index) { lights[std::size_t(index)]->capabilities()->markDeviceMicrophoneSupported(); }
    // What a probe that finished without a microphone answer leaves.
    void lackMicrophone(int index) { lights[std::size_t(index)]->capabilities()->markDeviceMicrophoneUnsupported(); }

    LogCapture logs;
    // A fixed start in milliseconds since the epoch. Stored updatedAt stamps follow this clock, so
    // advancing it 5 s adds exactly 5000 to them.
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)};
    TempAppDirs dirs;
    // Declared after dirs, whose folder it uses, and before manager, which takes a pointer to its
    // db.
    TestDatabase database{dirs};
    std::vector<std::unique_ptr<BleDevice>> lights;
    // The list holds raw pointers into lights, and the derived fixture adds pointers into its
    // probed lights.
    std::shared_ptr<FakeDeviceDirectory> directory = std::make_shared<FakeDeviceDirectory>();
    std::shared_ptr<AreaManager> manager = std::make_shared<AreaManager>(&database.db());
    // Holds the routes that the controllers and views push. The tests check the navigator's
    // current route and stack arguments instead of any drawn page.
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(
        QList<RoutePage>{{QStringLiteral("/"), {}, nullptr},
                         {QStringLiteral("/area-detail"), {}, nullptr},
                         {QStringLiteral("/device-setting"), {}, nullptr},
                         {QStringLiteral("/entertainment-space"), {}, nullptr}},
        std::vector<NavigatorObserver*>{});
};

} // namespace

TEST_F(Rooms, ThePageFindsItsRoomFromWhatItIsGiven)
{
    // The default room's name comes from the table of the current locale, so the cases match
    // whatever zh_CN gives it.
    const QString livingName = quorvel::tr(QStringLiteral("spatial_living_entertainment_area"));
    // Expected results per input. When no usable id is given, the page falls back to
    // area_living_room with mode "off", brightness 0.85 and no lights; a number given as areaId
    // counts as nothing given. The page's own id and name win over the route's, and an id the
    // registry lacks keeps its given name with the defaults.
    const struct {
        const char* what;
        QString areaId, areaName;
        QVariantMap arguments;
        QString id, name, mode;
        double brightness;
        int lights;
    } cases[] = {
        {"nothing given", {}, {}, {}, "area_living_room", livingName, "off", 0.85, 0},
        {"route arguments", {}, {}, {{"areaId", "bedroom"}, {"areaName", "Bedroom"}}, "bedroom", "Bedroom", "device", 0.4, 2},
        {"arguments of the wrong type", {}, {}, {{"areaId", 7}}, "area_living_room", livingName, "off", 0.85, 0},
        {"the page's own over the route's", "bedroom", "Sleep", {{"areaId", "other"}}, "bedroom", "Sleep", "device", 0.4, 2},
        {"a room the registry does not know", "attic", "Attic", {}, "attic", "Attic", "off", 0.85, 0},
    };
    // Each case uses a fresh controller: page values, then route arguments, then resolve, which
    // picks the effective room from them.
    for (const auto& c : cases) {
        AreaDetailController page;
        page.setAreaId(c.areaId);
        page.setAreaName(c.areaName);
        page.setRouteArguments(c.arguments);
        page.resolve();
        EXPECT_EQ(page.effectiveAreaId(), c.id) << c.what;
        EXPECT_EQ(page.effectiveAreaName(), c.name) << c.what;
        EXPECT_EQ(page.rhythmMode(), c.mode) << c.what;
        EXPECT_DOUBLE_EQ(page.brightness(), c.brightness) << c.what;
        EXPECT_EQ(page.devices().size(), c.lights) << c.what;
        // areaOn is expected true in every case, whether the room is known or not.
        EXPECT_TRUE(page.areaOn()) << c.what;
    }
}

TEST_F(Rooms, TheHubHintFromFourLightsInPhoneModeAndTheMicrophoneWarningOnlyForOldFirmware)
{
    // Three lights is below the hub hint, which this test expects from four lights in phone mode.
    assign("bedroom", {"L1", "L2", "L3"});
    AreaDetailController page;
    page.setAreaId("bedroom");
    page.resolve();
    page.selectRhythmMode("phone");
    EXPECT_FALSE(page.showLimitBanner()) << "3 lights";
    QSignalSpy changes(&page, &AreaDetailController::devicesChanged);
    // The fourth light arrives through the manager while the page is open, with no new resolve.
    assign("bedroom", {"L1", "L2", "L3", "L4"});
    EXPECT_GE(changes.count(), 1) << "the page follows the registry";
    EXPECT_TRUE(page.showLimitBanner()) << "4 lights";
    EXPECT_FALSE(page.showDeviceWarning()) << "phone mode";

    // Back in device mode the banner is gone, and the microphone warning becomes the point of the
    // rest of the test.
    page.selectRhythmMode("device");
    EXPECT_FALSE(page.showLimitBanner());
    for (int i = 0; i < 4; ++i)
        supportMicrophone(i);
    EXPECT_FALSE(page.showDeviceWarning()) << "every light listens itself";
    assign("bedroom", {"L1", "L2", "L3", "L4", "L5"});
    // L5 is unknown rather than unsupported, and an unknown light raises no warning.
    EXPECT_FALSE(page.showDeviceWarning()) << "L5 not probed yet";
    QSignalSpy warning(&page, &AreaDetailController::deviceWarningChanged);
    // Index 4 is L5; marking it unsupported must both emit deviceWarningChanged and turn the
    // warning on.
    lackMicrophone(4);
    EXPECT_GE(warning.count(), 1) << "the warning follows the light's capabilities";
    EXPECT_TRUE(page.showDeviceWarning()) << "L5 cannot";

    // The warning's button opens the settings of the light that cannot.
    page.openFirstOutdatedDevice();
    // The pushed route carries the id of the light that lacks a microphone, which is L5 here.
    EXPECT_EQ(navigator->currentRoute(), "/device-setting");
    EXPECT_EQ(navigator->stack().last().arguments.value("deviceId"), "L5");
    // Popped so that the next push is checked on its own.
    navigator->pop();
    // The spatial page opens without arguments.
    page.openEntertainmentSpace();
    EXPECT_EQ(navigator->currentRoute(), "/entertainment-space");
    EXPECT_TRUE(navigator->stack().last().arguments.isEmpty());
}

TEST_F(Rooms, ATappedRhythmTabIsStoredEvenWhenAlreadySelected)
{
    AreaDetailController page;
    page.setAreaId("bedroom");
    page.resolve();
    // Changes the mode from the stored "device" to "phone" and writes it.
    page.selectRhythmMode("phone");
    EXPECT_EQ(stored("bedroom")->activeRhythmMode, "phone");
    const qint64 first = stored("bedroom")->updatedAt;
    // The second, identical tap must still write, so updatedAt moves by exactly the 5000 ms the
    // clock advanced.
    clock.advance(std::chrono::seconds(5));
    page.selectRhythmMode("phone");
    EXPECT_EQ(stored("bedroom")->updatedAt, first + 5000) << "stored again";
    // The manager's copy follows the stored row; index 0 is the bedroom, the only room.
    EXPECT_EQ(manager->areas().at(0).activeRhythmMode, "phone");

    // A room without a row keeps the tab on the page only.
    AreaDetailController unknown;
    // With no id the page resolves to the default room, which has no row, so the mode lives only
    // in the controller.
    unknown.resolve();
    unknown.selectRhythmMode("device");
    EXPECT_EQ(unknown.rhythmMode(), "device");
    EXPECT_FALSE(stored("area_living_room"));
}

TEST_F(Rooms, ARefusedRhythmTabGoesBackToTheStoredOneAndSaysWhy)
{
    AreaDetailController page;
    page.setAreaId("bedroom");
    page.resolve();
    page.selectRhythmMode("phone");
    ASSERT_EQ(stored("bedroom")->activeRhythmMode, "phone");
    // From here on, every UPDATE on areas aborts with the given message, so the next store of the
    // mode fails.
    database.exec("CREATE TRIGGER refuse BEFORE UPDATE ON areas BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    QSignalSpy shown(&AppSnackbar::instance(), &AppSnackbar::requested);
    QSignalSpy changed(&page, &AreaDetailController::rhythmModeChanged);
    page.selectRhythmMode("device");
    // After the failure the page shows the stored "phone" again, and the row keeps it.
    EXPECT_EQ(page.rhythmMode(), "phone");
    EXPECT_EQ(stored("bedroom")->activeRhythmMode, "phone");
    // One change signal for showing "device" and one for putting "phone" back.
    EXPECT_EQ(changed.count(), 2) << "shown, then put back";
    ASSERT_EQ(shown.count(), 1);
    // In the user's words; the store's own reason is for the log.
    EXPECT_EQ(shown.at(0).at(1).toString(), UserFailure::sentence(FailureKind::other));
}

TEST_F(Rooms, TheSheetNamesByIconOnlyWhileTheNameIsUntouchedAndABlankNameWritesNothing)
{
    CreateAreaSheetController sheet;
    sheet.setAreaId("area_living_room");
    sheet.load();
    // A room with no row starts with the zh_CN new-room name, icon sofa and no lights ticked.
    EXPECT_EQ(sheet.name(), "新房间");
    EXPECT_EQ(sheet.iconKey(), "sofa");
    EXPECT_EQ(sheet.tickedCount(), 0);
    // While the name is still the default, picking an icon renames the room after that icon's
    // label.
    sheet.selectIcon("bed");
    EXPECT_EQ(sheet.name(), "卧室");
    EXPECT_EQ(sheet.iconKey(), "bed");
    sheet.selectIcon("tv");
    EXPECT_EQ(sheet.name(), "卧室") << "a label already taken counts as a name";
    sheet.setName("");
    sheet.selectIcon("work");
    EXPECT_EQ(sheet.name(), "书房") << "an emptied name takes the label again";
    sheet.setName("Reading nook");
    sheet.selectIcon("dining");
    EXPECT_EQ(sheet.name(), "Reading nook");
    sheet.selectIcon("garage");
    EXPECT_EQ(sheet.iconKey(), "dining") << "not an option";

    // A name of spaces only counts as blank. save returns false and writes no room, no light list
    // and no area for the ticked L3.
    sheet.setName("   ");
    sheet.setTicked("L3", true);
    EXPECT_FALSE(sheet.save());
    EXPECT_FALSE(stored("area_living_room"));
    EXPECT_TRUE(manager->getDeviceIdsForArea("area_living_room").isEmpty());
    // The third device row still has no area after the refused save.
    EXPECT_EQ(DriftDeviceDao(database.db()).fetchAllDevices().at(2).areaId, std::nullopt);
}

TEST_F(Rooms, SavingMovesALightFromAnotherRoomAndAllOfItSurvivesAReload)
{
    CreateAreaSheetController sheet;
    sheet.setAreaId("area_living_room");
    sheet.load();
    // Reads the rows afresh at each call, so later ticks, saves and capability changes show
    // through it.
    const auto row = [&](int index) { return sheet.rows().at(index).toMap(); };
    ASSERT_EQ(sheet.rows().size(), 5);
    // owner names the other room a light belongs to; it is empty for a light with no room, such as
    // L3 at index 2.
    EXPECT_EQ(row(0).value("owner"), "Bedroom") << "L1 is the bedroom's";
    EXPECT_EQ(row(2).value("owner"), "");
    EXPECT_EQ(row(0).value("name"), "Light L1");
    // Marked after load, yet the row reports it, so each row reflects the light's capabilities at
    // the time it is read.
    supportMicrophone(0);
    EXPECT_TRUE(row(0).value("microphone").toBool());
    EXPECT_FALSE(row(1).value("microphone").toBool());

    // Ticking only marks L1 and L3; nothing moves until save.
    sheet.setTicked("L1", true);
    sheet.setTicked("L3", true);
    EXPECT_EQ(row(0).value("owner"), "Bedroom") << "until saved";
    EXPECT_TRUE(row(0).value("ticked").toBool());
    sheet.setName("Den");
    sheet.selectIcon("tv");
    // The save writes the name, the icon and the ticked lights. L1 leaves the bedroom, which keeps
    // only L2.
    ASSERT_TRUE(sheet.save());
    EXPECT_EQ(manager->getDeviceIdsForArea("area_living_room"), (QStringList{"L1", "L3"}));
    EXPECT_EQ(manager->getDeviceIdsForArea("bedroom"), QStringList{"L2"});
    // A light in the room being edited shows no owner.
    EXPECT_EQ(row(0).value("owner"), "") << "its own room now";

    // A restart reads the same room.
    database.reopen();
    // After reopen, a new manager over the file stands for the restarted app. It replaces the old
    // one in the registry so the new controllers read from it.
    auto reloaded = std::make_shared<AreaManager>(&database.db());
    reloaded->onInit();
    ServiceRegistry::instance().put<AreaManager>(reloaded);
    CreateAreaSheetController again;
    again.setAreaId("area_living_room");
    again.load();
    EXPECT_EQ(again.name(), "Den");
    EXPECT_EQ(again.iconKey(), "tv");
    // After load, the room's stored lights come back as ticked, in the order L1, L3.
    EXPECT_EQ(again.tickedIds(), (QStringList{"L1", "L3"}));
    AreaDetailController page;
    // With no id the page resolves to the default room, which now has a row and two lights.
    page.resolve();
    EXPECT_EQ(page.devices().size(), 2) << "the default room is this one now";
}

TEST_F(Rooms, AFailedSaveChangesNothingAndSaysWhy)
{
    // The trigger fails only the change of a light's room; the checks below expect the rename to
    // be dropped as well.
    database.exec("CREATE TRIGGER refuse BEFORE UPDATE OF area_id ON devices "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    QSignalSpy shown(&AppSnackbar::instance(), &AppSnackbar::requested);
    CreateAreaSheetController sheet;
    sheet.setAreaId("bedroom");
    sheet.load();
    EXPECT_EQ(sheet.name(), "Bedroom");
    // load ticks the room's current lights.
    EXPECT_EQ(sheet.tickedIds(), (QStringList{"L1", "L2"}));
    sheet.setName("Guest room");
    sheet.setTicked("L4", true);
    EXPECT_FALSE(sheet.save());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(1).toString(), UserFailure::sentence(FailureKind::other));
    EXPECT_EQ(stored("bedroom")->name, "Bedroom");
    EXPECT_EQ(manager->areas().at(0).name, "Bedroom");
    EXPECT_EQ(manager->getDeviceIdsForArea("bedroom"), (QStringList{"L1", "L2"}));
    EXPECT_EQ(sheet.name(), "Guest room") << "the edits stay for another try";
}

TEST_F(Rooms, TheHomesRoomListFollowsTheRegistry)
{
    // The list is built from the registry's manager, which at this point knows only the bedroom.
    AreaListState list;
    ASSERT_EQ(list.areas().size(), 1);
    const QVariantMap bedroom = list.areas().at(0).toMap();
    EXPECT_EQ(bedroom.value("id"), "bedroom");
    EXPECT_EQ(bedroom.value("name"), "Bedroom");
    EXPECT_EQ(bedroom.value("glyph"), 0xF5B4);
    EXPECT_EQ(bedroom.value("activeRhythmMode"), "device");
    EXPECT_EQ(bedroom.value("deviceCount"), 2);

    QSignalSpy changed(&list, &AreaListState::areasChanged);
    // The default room is created with three lights, one of them L1 taken from the bedroom. The
    // bedroom's count drops from 2 to 1, and the new room comes second.
    manager->saveArea("area_living_room", "Den", "tv", {"L1", "L3", "L4"});
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(list.areas().size(), 2);
    EXPECT_EQ(list.areas().at(0).toMap().value("deviceCount"), 1) << "L1 moved out";
    EXPECT_EQ(list.areas().at(1).toMap().value("name"), "Den");
    EXPECT_EQ(list.areas().at(1).toMap().value("deviceCount"), 3);
}

TEST(GlyphIcon, EachRoomIconHasItsOwnPictureAndUnknownGlyphsTheBulb)
{
    QSet<QString> seen;
    // Each icon option's glyph must map to a resource file that exists; the sources are collected
    // to count the distinct ones.
    for (const QVariant& option : CreateAreaSheetController::iconOptions()) {
        const QString source = GlyphIcon::sourceFor(option.toMap().value("glyph").toInt());
        EXPECT_TRUE(QFile::exists(source)) << source.toStdString();
        seen.insert(source);
    }
    // Eight distinct pictures across all the options.
    EXPECT_EQ(seen.size(), 8);
    // An unknown code falls back to the same picture as 0xF855, which none of the room icons uses.
    EXPECT_EQ(GlyphIcon::sourceFor(0x1234), GlyphIcon::sourceFor(0xF855));
    EXPECT_FALSE(seen.contains(GlyphIcon::sourceFor(0xF855)));
}

// ---- drawn -----------------------------------------------------------------

namespace {

QQmlEngine& roomEngine()
{
    // A single engine per process, made on the first call. Translations and every QML type are
    // registered before it exists, so any component it loads can find them; it is destroyed
    // together with the application.
    static QQmlEngine* engine = [] {
        initializeTranslations();
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        registerSceneQmlTypes();
        // The hub recommendation is the rhythm feature's banner.
        qmlRegisterSingletonType<RhythmViewStyle>("Quorvel.Rhythm", 1, 0, "RhythmViewStyle",
                                                  [](QQmlEngine*, QJSEngine*) -> QObject* { return new RhythmViewStyle; });
        return deletedWithApplication(new QQmlEngine);
    }();
    return *engine;
}

// One view of the room folder in a window of the application's size.
class RoomWindow {
public:
    RoomWindow(const QString& file, const QVariantMap& properties, AppNavigator* navigator)
    {
        // The shared engine holds one context property, so each new window rebinds appNavigator
        // for every view on the engine.
        roomEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator);
        // Copies the widget, scene and rhythm views into one flat folder kept in m_views, so each
        // file can be loaded by its plain name.
        const QString views = flatQmlViews(m_views, {QUORVEL_WIDGET_VIEWS, QUORVEL_SCENE_VIEWS, QUORVEL_RHYTHM_VIEWS});
        QQmlComponent component(&roomEngine(), QUrl::fromLocalFile(views + QLatin1Char('/') + file));
        // The initial properties are set before the component completes. root owns the item and
        // stays null if creation or the cast failed, in which case the component's error text is
        // reported.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        // The window is 420×780; a root with no height of its own takes the window's height.
        window.resize(420, 780);
        if (root) {
            root->setParentItem(window.contentItem());
            root->setWidth(420);
            if (root->height() <= 0)
                root->setHeight(780);
        }
        // Waits for exposure and rest, so a frame is drawn before the tests read any position or
        // visibility.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    ~RoomWindow()
    {
        // Dropped first, so the deferred deletions it causes are delivered while the window still
        // exists.
        root.reset();
        deliverPostedEvents({.rounds = 3, .deferredDeletes = true});
    }
    // Posted work done and the window at rest: no transition still running,
    // a frame drawn since.
    void settle()
    {
        deliverPostedEvents({.rounds = 3});
        // The test fails at this point if the window does not come to rest.
        EXPECT_TRUE(waitForRest(window));
    }
    QQuickItem* item(const QString& name) const { return findItem(window.contentItem(), name); }
    void tap(const QString& name)
    {
        // Fails the calling test if no item has that object name. Otherwise it scrolls the item
        // into view and clicks its centre in scene coordinates.
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        bringIntoView(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    // Scrolls the list that holds the item until its centre is in the middle.
    void bringIntoView(QQuickItem* target)
    {
        // Walks up to the nearest Flickable ancestor and scrolls only that one; with none, nothing
        // happens.
        for (QQuickItem* list = target->parentItem(); list; list = list->parentItem()) {
            if (!list->inherits("QQuickFlickable"))
                continue;
            const QPointF centre = target->mapToItem(list, QPointF(target->width() / 2, target->height() / 2));
            const double contentHeight = list->property("contentHeight").toDouble();
            // Puts the target's centre at the list's middle, clamped to 0…contentHeight−height.
            // For example, a list 600 high with content 1500 high, at contentY 0, with the centre
            // at 700, gives 700−300 = 400, which lies within 0…900.
            const double wanted = list->property("contentY").toDouble() + centre.y() - list->height() / 2;
            list->setProperty("contentY", std::clamp(wanted, 0.0, std::max(0.0, contentHeight - list->height())));
            settle();
            return;
        }
    }
    // Saves a grab for looking at when QUORVEL_GRAB_DIR names a folder.
    void keepGrab(const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        // With no folder named, nothing waits and nothing is saved.
        if (folder.isEmpty())
            return;
        EXPECT_TRUE(waitForRest(window));
        window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Destroyed after window and root, since members go in reverse order, so the copied views
    // outlive everything loaded from them.
    QTemporaryDir m_views;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

QColor colorOf(QQuickItem* item, const char* property)
{
    // Goes through QQmlProperty, so grouped names such as "border.color" can be read.
    return QQmlProperty::read(item, QString::fromLatin1(property)).value<QColor>();
}

} // namespace

TEST_F(Rooms, TheCardLightsUpWhenItsRoomTakesUpRhythmAndReportsThePageClosing)
{
    QVariantMap area{{"id", "bedroom"}, {"name", "Bedroom"}, {"glyph", 0xF5B4}, {"activeRhythmMode", "off"},
                     {"brightness", 0.3}};
    // The card starts unlit: mode off, brightness 0.3, two lights.
    RoomWindow view(QStringLiteral("AreaHomeCard.qml"), {{"area", area}, {"deviceCount", 2}}, navigator.get());
    QPointer<QQuickItem> border = view.item("areaCardBorder");
    ASSERT_TRUE(border);
    EXPECT_EQ(view.item("areaCardCount")->property("text").toString(), "2 盏灯");
    // The unlit border has an alpha near 0.08.
    EXPECT_NEAR(colorOf(border, "border.color").alphaF(), 0.08, 0.01);
    EXPECT_NEAR(view.item("areaCardSlider")->property("value").toDouble(), 0.3, 1e-6);
    view.keepGrab("area_card_off");

    // The card's own slider; a new area with the same brightness keeps it.
    view.item("areaCardSlider")->setProperty("value", 0.9);
    // Setting the value and calling moved stands in for a user's drag.
    QMetaObject::invokeMethod(view.item("areaCardSlider"), "moved");
    area["activeRhythmMode"] = "phone";
    // The new map still gives 0.3, the same brightness as before. The slider must therefore keep
    // the dragged 0.9.
    view.root->setProperty("area", area);
    view.settle();
    EXPECT_EQ(view.item("areaCardCount")->property("text").toString(), "2 盏灯 • 律动运行中");
    // Looked up again because lighting the card may replace the border item; a QPointer turns null
    // if the old one was deleted.
    border = view.item("areaCardBorder");
    ASSERT_TRUE(border);
    // Compared by rgb, so only the colour counts and not its alpha.
    EXPECT_EQ(colorOf(border, "border.color").rgb(), QColor("#00E5FF").rgb()) << "lit";
    EXPECT_NEAR(view.item("areaCardSlider")->property("value").toDouble(), 0.9, 1e-6);
    view.keepGrab("area_card_on");

    // The signal is declared in QML, hence the string-based SIGNAL form.
    QSignalSpy closed(view.root.get(), SIGNAL(detailClosed()));
    view.tap("areaCardName");
    EXPECT_EQ(navigator->currentRoute(), "/area-detail");
    EXPECT_EQ(navigator->stack().last().arguments,
              (QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}));
    // A page pushed over the room's page and popped must not count as closing it; only the pop of
    // the room's page itself does.
    navigator->pushNamed("/device-setting");
    navigator->pop();
    EXPECT_EQ(closed.count(), 0) << "a page above the room's came and went";
    navigator->pop();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(Rooms, TheRoomPageStoresTheTappedModeAndTheSheetAssignsItsLights)
{
    // Four lights reach the phone-mode banner. L1 supports the microphone and L2 lacks it, so
    // device mode shows the warning.
    assign("bedroom", {"L1", "L2", "L3", "L4"});
    supportMicrophone(0);
    lackMicrophone(1);
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    EXPECT_EQ(view.item("areaTitle")->property("text").toString(), "Bedroom");
    EXPECT_EQ(view.item("areaLightsHeader")->property("text").toString(), "区域设备 (4)");
    EXPECT_TRUE(view.item("deviceMicrophoneWarning")->isVisible()) << "device mode, L2 without the microphone";
    EXPECT_FALSE(view.item("rhythmBleLimitBannerSlot")->isVisible());
    EXPECT_TRUE(view.item("rhythmBadge")->isVisible());
    EXPECT_FALSE(view.item("areaEmpty")->isVisible());
    view.keepGrab("area_page_device");

    // Each tap goes through the drawn item with that object name, and the mode it picks is written
    // to the database.
    view.tap("rhythmTab:phone");
    EXPECT_EQ(stored("bedroom")->activeRhythmMode, "phone");
    EXPECT_TRUE(view.item("rhythmBleLimitBannerSlot")->isVisible());
    EXPECT_TRUE(view.item("areaRhythmBleLimitBanner")->isVisible());
    // The banner counts the room's four lights.
    EXPECT_EQ(view.item("areaRhythmBleLimitBanner")->property("lightCount").toInt(), 4);
    view.keepGrab("area_page_phone");
    EXPECT_FALSE(view.item("deviceMicrophoneWarning")->isVisible());
    view.tap("rhythmTab:off");
    EXPECT_FALSE(view.item("rhythmBadge")->isVisible());

    // The edit action opens the sheet on this room.
    view.tap("areaEdit");
    QQuickItem* nameField = view.item("areaNameField");
    ASSERT_TRUE(nameField);
    EXPECT_EQ(nameField->property("text").toString(), "Bedroom");
    // The sheet opens with the room's four lights ticked, and it shows the limit banner too.
    EXPECT_EQ(view.item("tickedCount")->property("text").toString(), "已选 4 盏灯");
    EXPECT_TRUE(view.item("sheetLimitBannerSlot")->isVisible());
    EXPECT_TRUE(view.item("sheetRhythmBleLimitBanner")->isVisible());
    view.keepGrab("area_sheet");
    // Unticking L4 and L3 leaves two lights, below the banner's count.
    view.tap("sheetLight:L4");
    view.tap("sheetLight:L3");
    view.tap("areaIcon:bear");
    EXPECT_EQ(view.item("tickedCount")->property("text").toString(), "已选 2 盏灯");
    EXPECT_FALSE(view.item("sheetLimitBannerSlot")->isVisible());
    // Saving closes the sheet and writes the icon; the header then counts two lights.
    view.tap("createAreaSave");
    EXPECT_FALSE(view.item("areaNameField")) << "closed after the save";
    EXPECT_EQ(stored("bedroom")->iconKey, "bear");
    EXPECT_EQ(view.item("areaLightsHeader")->property("text").toString(), "区域设备 (2)");

    // Without lights: the empty state, whose button opens the sheet too.
    assign("bedroom", {});
    // The page follows the manager's change to the empty state without being reopened.
    EXPECT_TRUE(view.item("areaEmpty")->isVisible());
    view.keepGrab("area_page_empty");
    view.tap("areaEmptyAdd");
    EXPECT_TRUE(view.item("areaNameField"));
}

namespace {

// Every text the items under `root` show, visible or not.
QStringList shownTexts(QQuickItem* root)
{
    QStringList texts;
    // A property an item lacks reads as an invalid QVariant, whose type is not QString, so it is
    // skipped along with empty strings.
    for (const char* property : {"text", "placeholderText"}) {
        const QVariant value = root->property(property);
        if (value.metaType() == QMetaType::fromType<QString>() && !value.toString().isEmpty())
            texts.append(value.toString());
    }
    // Depth-first over childItems, so hidden and off-screen items are included.
    for (QQuickItem* child : root->childItems())
        texts += shownTexts(child);
    return texts;
}

bool hasHan(const QString& text)
{
    // Checks each UTF-16 unit against U+3400–U+9FFF, which covers CJK Unified Ideographs and
    // Extension A.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; });
}

} // namespace

// The room page, its sheet and the home card speak the user's language: no
// word of the Chinese the page was written with is left under other locales.
TEST_F(Rooms, TheRoomPageSheetAndCardSpeakTheUsersLanguage)
{
    assign("bedroom", {"L1", "L2", "L3", "L4"});
    supportMicrophone(0);
    // The counts take the form their number needs: one light, two (Arabic has a dual form), more.
    struct Case {
        const char* locale; const char* header; const char* tab; const char* ticked; const char* card;
        const char* oneLight; const char* fiveLights;
    };
    // For each locale: the header with four lights, the phone tab's label, the sheet's ticked
    // count, and the card's text for 2, 1 and 5 lights.
    const Case cases[] = {
        {"en_US", "Room lights (4)", "Phone rhythm", "4 lights selected", "2 lights", "1 light", "5 lights"},
        {"de_DE", "Geräte im Raum (4)", "Handy", "4 Leuchten gewählt", "2 Leuchten", "1 Leuchte", "5 Leuchten"},
        {"ar_AE", "أجهزة المنطقة (4)", "إيقاع الهاتف", "تم تحديد 4 مصابيح", "مصباحان", "مصباح واحد", "5 مصابيح"},
        {"ru_RU", "Устройства зоны (4)", "Телефон", "Выбрано 4 лампы", "2 лампы", "1 лампа", "5 ламп"},
        {"zh_TW", "區域裝置 (4)", "手機律動", "已選 4 盞燈", "2 盞燈", "1 盞燈", "5 盞燈"},
    };
    for (const Case& c : cases) {
        // Every failure inside this scope is tagged with the locale.
        SCOPED_TRACE(c.locale);
        useLocale(QString::fromLatin1(c.locale));
        // The Han check is skipped only for Chinese locales, where those characters belong.
        const bool chinese = QByteArray(c.locale).startsWith("zh");
        {
            // The block closes this window before the card's window opens, so only one view is up
            // at a time.
            RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                            {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}},
                            navigator.get());
            EXPECT_EQ(view.item("areaLightsHeader")->property("text").toString(), QString::fromUtf8(c.header));
            QStringList tabs;
            // The tab's label can sit on any item under it, so all of its texts are gathered.
            for (const QString& text : shownTexts(view.item("rhythmTab:phone")))
                tabs.append(text);
            EXPECT_TRUE(tabs.contains(QString::fromUtf8(c.tab))) << tabs.join(" | ").toStdString();
            view.keepGrab(QStringLiteral("area_page_") + QString::fromLatin1(c.locale));
            view.tap("areaEdit");
            ASSERT_TRUE(view.item("areaNameField"));
            EXPECT_EQ(view.item("tickedCount")->property("text").toString(), QString::fromUtf8(c.ticked));
            if (!chinese) {
                for (const QString& text : shownTexts(view.window.contentItem()))
                    EXPECT_FALSE(hasHan(text)) << text.toStdString();
            }
        }
        QVariantMap area{{"id", "bedroom"}, {"name", "Bedroom"}, {"glyph", 0xF5B4}, {"activeRhythmMode", "off"},
                         {"brightness", 0.3}};
        RoomWindow card(QStringLiteral("AreaHomeCard.qml"), {{"area", area}, {"deviceCount", 2}}, navigator.get());
        EXPECT_EQ(card.item("areaCardCount")->property("text").toString(), QString::fromUtf8(c.card));
        // Changing deviceCount on the live card must redraw its text in the plural form for the
        // new number.
        card.root->setProperty("deviceCount", 1);
        EXPECT_EQ(card.item("areaCardCount")->property("text").toString(), QString::fromUtf8(c.oneLight));
        card.root->setProperty("deviceCount", 5);
        EXPECT_EQ(card.item("areaCardCount")->property("text").toString(), QString::fromUtf8(c.fiveLights));
    }
    // A new room is named in the user's language, and an icon names it the same way.
    useLocale(QStringLiteral("en_US"));
    CreateAreaSheetController sheet;
    // Built without load, so the default name comes straight from the en_US table.
    EXPECT_EQ(sheet.name(), "New room");
    sheet.selectIcon(QStringLiteral("bed"));
    EXPECT_EQ(sheet.name(), "Bedroom");
}

// A room's lights read connected exactly when their tiles on Home do: a
// ready light rests in the state "authored", which is not `isOnline`. A
// light that drops its link reads offline on the spot.
TEST_F(Rooms, TheRoomsRowsCallALightConnectedAsHomeDoes)
{
    useLocale(QStringLiteral("en_US"));
    for (std::size_t i = 0; i < 2; ++i)
        lights[i]->_updateState(BleDeviceState::authored);
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    // Returns the connection label as its emoji plus its text, together with the light icon's
    // colour; both stay empty when the row is missing.
    const auto row = [&](const char* id) {
        QQuickItem* found = view.item(QStringLiteral("areaLight:") + QString::fromLatin1(id));
        EXPECT_TRUE(found) << id;
        QString label;
        QColor icon;
        if (found) {
            QQuickItem* connection = findItem(found, QStringLiteral("connectionLabel"));
            label = connection->property("emoji").toString() + QLatin1Char(' ') + connection->property("text").toString();
            icon = colorOf(findItem(found, QStringLiteral("lightIcon")), "color");
        }
        return std::pair{label, icon};
    };
    for (const char* id : {"L1", "L2"}) {
        const auto [label, icon] = row(id);
        EXPECT_EQ(label, QStringLiteral("🟢 Connected")) << id;
        EXPECT_EQ(icon.rgb(), QColor("#00E5FF").rgb()) << id;
    }
    view.keepGrab("area_rows_connected");

    // Both changed together, as the test models a link that dropped.
    setControllable(*lights[1], false);
    lights[1]->_updateState(BleDeviceState::offline);
    view.settle();
    const auto [label, icon] = row("L2");
    EXPECT_EQ(label, QStringLiteral("⚪ Offline"));
    // The offline icon dims to about 0.3 alpha, while L1 keeps its connected label.
    EXPECT_NEAR(icon.alphaF(), 0.3, 0.01);
    EXPECT_EQ(row("L1").first, QStringLiteral("🟢 Connected"));
}

// A light whose microphone support is not known yet (it has not answered,
// offline lights among them) is not called out of date: no badge and no
// update button; once it answers, its row says so.
TEST_F(Rooms, ALightNotYetKnownToLackTheMicrophoneHasNoFirmwareBadge)
{
    useLocale(QStringLiteral("en_US"));
    // L1 is offline and never answered; L2 is marked as supporting the microphone.
    setControllable(*lights[0], false);
    lights[0]->_updateState(BleDeviceState::offline);
    supportMicrophone(1);
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    // True only when the light's row exists and the named part under it is visible.
    const auto shown = [&](const char* light, const char* part) {
        QQuickItem* row = view.item(QStringLiteral("areaLight:") + QString::fromLatin1(light));
        EXPECT_TRUE(row) << light;
        QQuickItem* found = row ? findItem(row, QString::fromLatin1(part)) : nullptr;
        return found && found->isVisible();
    };
    EXPECT_FALSE(shown("L1", "microphoneBadge"));
    EXPECT_FALSE(shown("L1", "upgradeFirmware"));
    EXPECT_TRUE(shown("L2", "microphoneBadge"));
    EXPECT_FALSE(shown("L2", "upgradeFirmware"));
    view.keepGrab("area_rows_unknown_microphone");

    // An answer arriving while the page is open must bring up the supported badge, still with no
    // update button.
    supportMicrophone(0);
    view.settle();
    ASSERT_TRUE(shown("L1", "microphoneBadge"));
    QQuickItem* badge = findItem(view.item(QStringLiteral("areaLight:L1")), QStringLiteral("microphoneBadge"));
    ASSERT_FALSE(badge->childItems().isEmpty());
    EXPECT_EQ(badge->childItems().first()->property("text").toString(), quorvel::tr(QStringLiteral("area_mic_supported")));
    EXPECT_FALSE(shown("L1", "upgradeFirmware"));
}

namespace {

// The bedroom holds L1, never probed (offline since pairing), and two
// simulated lights linked and authenticated, whose probes the test runs:
// "Listens" answers the microphone query, "Silent" has older firmware that
// leaves it unanswered.
class RoomsWithProbedLights : public Rooms {
protected:
    // Two profiles from the set's indexes 1 and 4. Only Silent has its device microphone turned
    // off, so its probes go unanswered.
    static std::vector<SimulatedLightProfile> profiles()
    {
        SimulatedLightProfile listens = SimulatedLightProfile::forIndex(1);
        listens.name = QStringLiteral("Listens");
        SimulatedLightProfile silent = SimulatedLightProfile::forIndex(4);
        silent.name = QStringLiteral("Silent");
        silent.deviceMicrophone = false;
        return {listens, silent};
    }

    // Besides the base fixture, L1 goes offline and the first two simulated lights are taken into
    // probed. Each gets a row in the fixture's database and in the process's capability database
    // with sortOrder 10 and 11, after L1–L5, and is added to the directory.
    RoomsWithProbedLights()
    {
        useLocale(QStringLiteral("en_US"));
        setControllable(*lights[0], false);
        lights[0]->_updateState(BleDeviceState::offline);
        DriftDeviceDao rows(database.db());
        DriftDeviceDao capabilityRows(capabilityDatabase());
        for (std::size_t i = 0; i < 2; ++i) {
            probed.emplace_back(set.take(i));
            rows.upsertDevice({.id = probed[i]->id(), .name = probed[i]->name(), .sortOrder = 10 + int(i)});
            // Written whole: nothing an earlier test stored is left.
            capabilityRows.upsertDevice({.id = probed[i]->id(), .name = probed[i]->name(), .sortOrder = 10 + int(i)});
            directory->list.append(probed[i].get());
        }
        // The bedroom becomes L1 plus the two simulated lights; L2 leaves it.
        assign("bedroom", {"L1", listens()->id(), silent()->id()});
    }
    ~RoomsWithProbedLights() override
    {
        // Each probed light is removed from the directory and the connection coordinator before
        // probed is cleared, so neither keeps a pointer to a destroyed light.
        for (const auto& device : probed) {
            directory->list.removeAll(device.get());
            DeviceConnectionCoordinator::instance().untrackDevice(device->id());
        }
        probed.clear();
        deliverPostedEvents({.rounds = 3, .deferredDeletes = true});
    }

    BleDevice* listens() const { return probed[0].get(); }
    BleDevice* silent() const { return probed[1].get(); }

    // Where the lights store their capabilities: the process's one database
    // (it is opened once per process), in a folder of its own.
    static AppDatabase& capabilityDatabase()
    {
        // Both statics live until the process ends, and initialize runs only on the first call.
        static QTemporaryDir folder;
        static AppDatabase& database =
            AppDatabaseBootstrap::initialize(AppDatabaseFiles{folder.path() + QStringLiteral("/quorvel_app.db"), {}});
        return database;
    }
    // The microphone support stored for light `device`.
    static CapabilityAvailability storedMicrophone(const BleDevice* device)
    {
        // Reads the rows afresh at each call. A missing id records a failure and returns unknown.
        for (const DeviceRecord& row : DriftDeviceDao(capabilityDatabase()).fetchAllDevices()) {
            if (row.id == device->id())
                return CapabilityAvailability(row.deviceMicrophoneAvailability);
        }
        ADD_FAILURE() << "no row for " << device->id().toStdString();
        return CapabilityAvailability::unknown;
    }
    // Silent on a new connection: its link dropped and made again.
    void relink(std::size_t index)
    {
        // Gives the light a new connection through the set, then delivers what that posts.
        set.relink(index, *probed[index]);
        deliverPostedEvents({.rounds = 3});
    }

    // The set-up after authentication, as a connection runs it, to its end:
    // the state queries, then the capability probe with its pauses.
    void probe(BleDevice* device)
    {
        // Fails the test at once if the post-auth work did not start.
        device->schedulePostAuthInitialization();
        ASSERT_TRUE(device->isPostAuthInitRunning());
        // Manual time in 50 ms steps with ten delivery rounds after each, for up to 10 s (200
        // steps), until the work ends.
        const DrivenTime time{clock, [] { deliverPostedEvents({.rounds = 10}); }, std::chrono::milliseconds(50)};
        ASSERT_TRUE(time.runUntil([&] { return !device->isPostAuthInitRunning(); }, std::chrono::seconds(10)))
            << device->name().toStdString();
    }

    // Declared before probed, so probed's lights are destroyed before the set they were taken
    // from.
    SimulatedLightSet set{profiles()};
    std::vector<std::unique_ptr<BleDevice>> probed;
};

// The parts a light's row shows, and the text of its badge.
struct RowParts {
    bool badge = false;
    QString badgeText;
    bool upgrade = false;
};

// Returns all-false parts, after recording a failure, when the row is missing. The badge text is
// read from the badge's first child, and only when the badge is visible.
RowParts rowParts(const RoomWindow& view, const QString& id)
{
    RowParts parts;
    QQuickItem* row = view.item(QStringLiteral("areaLight:") + id);
    EXPECT_TRUE(row) << id.toStdString();
    if (!row)
        return parts;
    QQuickItem* badge = findItem(row, QStringLiteral("microphoneBadge"));
    QQuickItem* upgrade = findItem(row, QStringLiteral("upgradeFirmware"));
    parts.badge = badge && badge->isVisible();
    if (parts.badge && !badge->childItems().isEmpty())
        parts.badgeText = badge->childItems().first()->property("text").toString();
    parts.upgrade = upgrade && upgrade->isVisible();
    return parts;
}

} // namespace

// A probe that finished without a microphone answer proves nothing: the
// reply may have been lost or late. The light shows no badge and nothing is
// stored, also when the same connection is probed again (back from the
// background). A second silent probe on another connection tells the light
// lacks its microphone: its row has the orange badge and the update button,
// which opens that light's settings, and the mark is stored. A light that
// answered has the cyan badge; a light never probed has neither.
TEST_F(RoomsWithProbedLights, TwoSilentProbesOnSeparateConnectionsBadgeTheLightAndAnUnprobedOneHasNoBadge)
{
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    ASSERT_EQ(view.item("areaLightsHeader")->property("text").toString(), "Room lights (3)");
    // Before any probe, none of the three rows shows a badge or an update button.
    for (const QString& id : {QStringLiteral("L1"), listens()->id(), silent()->id()}) {
        const RowParts before = rowParts(view, id);
        EXPECT_FALSE(before.badge || before.upgrade) << id.toStdString() << ": nothing known before the probe";
    }

    // Listens answers, which is stored as supported.
    ASSERT_NO_FATAL_FAILURE(probe(listens()));
    // Probing twice on one connection counts once: the log shows silentProbes=1 both times, and
    // memory, store and row all stay unknown.
    for (int again = 0; again < 2; ++again) {
        ASSERT_NO_FATAL_FAILURE(probe(silent()));
        deliverPostedEvents({.rounds = 3});
        EXPECT_TRUE(logs.contains(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 no answer id=%1 name=Silent silentProbes=1")
                                      .arg(silent()->id())));
        EXPECT_EQ(silent()->capabilities()->deviceMicrophoneAvailability(), CapabilityAvailability::unknown) << again;
        EXPECT_EQ(storedMicrophone(silent()), CapabilityAvailability::unknown) << again;
        const RowParts once = rowParts(view, silent()->id());
        EXPECT_FALSE(once.badge || once.upgrade) << again << ": one connection's silence";
    }
    EXPECT_EQ(storedMicrophone(listens()), CapabilityAvailability::supported);

    // On a new connection the next silence is the second one; two silences give unsupported both
    // in memory and in the store.
    ASSERT_NO_FATAL_FAILURE(relink(1));
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    EXPECT_TRUE(logs.contains(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 no answer id=%1 name=Silent silentProbes=2")
                                  .arg(silent()->id())));
    EXPECT_EQ(silent()->capabilities()->deviceMicrophoneAvailability(), CapabilityAvailability::unsupported);
    EXPECT_EQ(storedMicrophone(silent()), CapabilityAvailability::unsupported);
    deliverPostedEvents({.rounds = 3});

    const RowParts answered = rowParts(view, listens()->id());
    EXPECT_TRUE(answered.badge);
    EXPECT_EQ(answered.badgeText, quorvel::tr(QStringLiteral("area_mic_supported")));
    EXPECT_FALSE(answered.upgrade);
    const RowParts unanswered = rowParts(view, silent()->id());
    EXPECT_TRUE(unanswered.badge);
    EXPECT_EQ(unanswered.badgeText, quorvel::tr(QStringLiteral("area_needs_firmware")));
    EXPECT_TRUE(unanswered.upgrade);
    const RowParts unprobed = rowParts(view, QStringLiteral("L1"));
    EXPECT_FALSE(unprobed.badge);
    EXPECT_FALSE(unprobed.upgrade);
    view.keepGrab("area_rows_probed");

    // Clicked directly because this particular row's button is needed, found under the row rather
    // than by name across the window.
    QQuickItem* upgrade = findItem(view.item(QStringLiteral("areaLight:") + silent()->id()), QStringLiteral("upgradeFirmware"));
    ASSERT_TRUE(upgrade);
    view.bringIntoView(upgrade);
    QTest::mouseClick(&view.window, Qt::LeftButton, {},
                      upgrade->mapToScene(QPointF(upgrade->width() / 2, upgrade->height() / 2)).toPoint());
    deliverPostedEvents({.rounds = 3});
    EXPECT_EQ(navigator->currentRoute(), "/device-setting");
    EXPECT_EQ(navigator->stack().last().arguments.value("deviceId"), silent()->id());
}

// The first silent probe is remembered across a restart: the light's next
// connection, by a new light object as a new start makes it, needs only one
// more to tell. An answer clears the count at once: after it, one silent
// probe is again only one, also after another restart.
TEST_F(RoomsWithProbedLights, TheSilentProbeCountOutlivesARestartAndAnAnswerClearsIt)
{
    // Replaces the BleDevice with a new object of the same icon, id and name. The old one is
    // marked offline and untracked, probed's move destroys it, and the new one is linked.
    const auto restart = [this] {
        const QString id = silent()->id();
        std::unique_ptr<BleDevice> fresh = std::make_unique<BleDevice>(silent()->deviceIcon(), id, silent()->name());
        directory->list.replace(directory->list.indexOf(silent()), fresh.get());
        silent()->_updateState(BleDeviceState::offline);
        DeviceConnectionCoordinator::instance().untrackDevice(id);
        probed[1] = std::move(fresh);
        relink(1);
    };
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    // The first silent probe is counted.
    ASSERT_EQ(silent()->silentMicrophoneProbes(), 1);
    ASSERT_NO_FATAL_FAILURE(restart());
    // After the restart one more silence makes two, which only works if the first was kept.
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    EXPECT_EQ(silent()->capabilities()->deviceMicrophoneAvailability(), CapabilityAvailability::unsupported)
        << "the first silence was kept over the restart";
    EXPECT_EQ(storedMicrophone(silent()), CapabilityAvailability::unsupported);

    // The reply comes after all (it was late, or the firmware was updated).
    set.lights[1]->setDeviceMicrophone(true);
    ASSERT_NO_FATAL_FAILURE(relink(1));
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    EXPECT_TRUE(silent()->supportsDeviceMicrophone());
    EXPECT_EQ(storedMicrophone(silent()), CapabilityAvailability::supported);
    // The answer resets the silent count to zero.
    EXPECT_EQ(silent()->silentMicrophoneProbes(), 0);

    // Silent again, after a restart: one silence is only one.
    set.lights[1]->setDeviceMicrophone(false);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    EXPECT_EQ(silent()->capabilities()->deviceMicrophoneAvailability(), CapabilityAvailability::unknown);
    EXPECT_EQ(silent()->silentMicrophoneProbes(), 1);
}

// In device mode the warning follows the lights' probes while the page is
// open: up once a probe finds a light without its microphone, gone once a
// later probe (after a firmware update) finds every microphone; the light's
// row turns with it.
TEST_F(RoomsWithProbedLights, TheWarningGoesOnceTheProbeFindsEveryMicrophone)
{
    // Only the two simulated lights stay in the room, so L1 plays no part in the warning.
    assign("bedroom", {listens()->id(), silent()->id()});
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    // A QPointer, so the ASSERT_TRUE checks below catch the warning item being deleted.
    QPointer<QQuickItem> warning = view.item("deviceMicrophoneWarning");
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isVisible()) << "nothing known before the probe";

    ASSERT_NO_FATAL_FAILURE(probe(listens()));
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    deliverPostedEvents({.rounds = 3});
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isVisible()) << "one silent probe proves nothing";
    ASSERT_NO_FATAL_FAILURE(relink(1));
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    deliverPostedEvents({.rounds = 3});
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisible()) << "Silent has no microphone";

    // The answer comes on the same connection, without a relink, and must still clear the
    // unsupported mark.
    set.lights[1]->setDeviceMicrophone(true);
    ASSERT_NO_FATAL_FAILURE(probe(silent()));
    deliverPostedEvents({.rounds = 3});
    EXPECT_TRUE(silent()->supportsDeviceMicrophone());
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isVisible()) << "every light answered";
    const RowParts updated = rowParts(view, silent()->id());
    EXPECT_EQ(updated.badgeText, quorvel::tr(QStringLiteral("area_mic_supported")));
    EXPECT_FALSE(updated.upgrade);
}

// Renamed in its sheet, the room's page shows the new name at once; right to
// left, the preset heading starts on the right and the chips run from there.
TEST_F(Rooms, TheRoomPagesTitleFollowsARenameAndRightToLeftMirrorsThePresets)
{
    // Arabic is right to left, so the preset row is laid out mirrored.
    useLocale(QStringLiteral("ar_AE"));
    RoomWindow view(QStringLiteral("AreaDetailPage.qml"),
                    {{"routeArguments", QVariantMap{{"areaId", "bedroom"}, {"areaName", "Bedroom"}}}}, navigator.get());
    EXPECT_EQ(view.item("areaTitle")->property("text").toString(), QStringLiteral("Bedroom"));

    QQuickItem* heading = view.item("presetTitle");
    ASSERT_TRUE(heading);
    // Scene x of the heading box's right edge, and of where its text starts when right-aligned, at
    // width − contentWidth. With a 420 window and a 16 margin, the box must end at 404.
    const double headingRight = heading->mapToScene(QPointF(heading->width(), 0)).x();
    const double textLeft = heading->mapToScene(QPointF(heading->width() - heading->property("contentWidth").toDouble(), 0)).x();
    EXPECT_NEAR(headingRight, 420 - 16, 1) << "the heading's box ends 16 from the right edge";
    EXPECT_GT(textLeft, 210) << "the text sits on the right half";
    QQuickItem* first = view.item("presetChip:0");
    QQuickItem* second = view.item("presetChip:1");
    ASSERT_TRUE(first && second);
    const double firstRight = first->mapToScene(QPointF(first->width(), 0)).x();
    EXPECT_NEAR(firstRight, 420 - 16, 1) << "the first chip starts at the right edge";
    // The second chip's right edge lies left of the first chip's left edge.
    EXPECT_LT(second->mapToScene(QPointF(second->width(), 0)).x(), first->mapToScene(QPointF(0, 0)).x())
        << "the second chip is on the first one's left";
    // A light's state stands under its name, on the right.
    QQuickItem* state = findItem(view.item("areaLight:L1"), QStringLiteral("connectionRow"));
    ASSERT_TRUE(state);
    // The state row's right edge is compared with its parent column's right edge.
    QQuickItem* column = state->parentItem();
    EXPECT_NEAR(state->mapToScene(QPointF(state->width(), 0)).x(), column->mapToScene(QPointF(column->width(), 0)).x(), 1)
        << "the light's state ends where its name does";
    view.keepGrab("area_page_rtl_presets");

    view.tap("areaEdit");
    QQuickItem* nameField = view.item("areaNameField");
    ASSERT_TRUE(nameField);
    // The tap focuses the field; select-all makes the typed keys replace the old name one
    // character at a time.
    view.tap("areaNameField");
    QTest::keySequence(&view.window, QKeySequence::SelectAll);
    for (char key : std::string("Master bedroom"))
        QTest::keyClick(&view.window, key);
    EXPECT_EQ(nameField->property("text").toString(), QStringLiteral("Master bedroom"));
    view.tap("createAreaSave");
    EXPECT_FALSE(view.item("areaNameField")) << "closed after the save";
    EXPECT_EQ(stored("bedroom")->name, QStringLiteral("Master bedroom"));
    EXPECT_EQ(view.item("areaTitle")->property("text").toString(), QStringLiteral("Master bedroom"));
    view.keepGrab("area_page_renamed");

    // The rhythm tabs store the mode, which changes no name.
    view.tap("rhythmTab:phone");
    EXPECT_EQ(view.item("areaTitle")->property("text").toString(), QStringLiteral("Master bedroom"));
}
