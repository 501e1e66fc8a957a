// The home tab in the real shell window, offscreen, over three simulated
// lights: normal use, edit mode with the delete bar (the tab bar gone),
// brightness mode while the header's slider is dragged, and no lights; the
// scene row; the entry tiles and the photo dialog; a light going offline.
// Set QUORVEL_GRAB_DIR to keep the pictures, QUORVEL_GRAB_LOCALE=zh_CN or
// ar_AE for other languages.
#include "home_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/color/xyy_color.h"
#include "core/database/app_database.h"
#include "core/database/area_dao.h"
#include "core/registries/area_manager.h"
#include "core/database/sqlite_connection.h"
#include "core/services/app_snackbar.h"
#include "core/registries/image_cache_manager.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/home/home_binding.h"
#include "features/home/home_page_state.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "app_library.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "packages/hue_image_to_colors/hue_image_palette_extraction.h"
#include "shared/brightness/brightness_mapper.h"
#include "shared/widgets/tile_brightness_drag.h"
#include "main/qml_registration.h"
#include "route/route_binding_scope.h"
#include "support/driven_time.h"
#include "support/eventually.h"
#include "main_window.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "shared/widgets/scene_thumbnail_cache.h"
#include "support/locale_guard.h"
#include "support/settings_file_support.h"
#include "support/quick_test_support.h"
#include "support/key_input_support.h"
#include "support/route_host_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class HomePageInShell : public ::testing::Test {
protected:
    HomePageInShell() : lights(HomeWithLightsProfiles())
    {
        const QString locale = qEnvironmentVariable("QUORVEL_GRAB_LOCALE", QStringLiteral("en_US"));
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setLocale(LocaleId::fromName(locale));
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        runTask(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database))));
        settle();
        SceneManager::instance().initialize(*database);
        for (std::size_t i = 0; i < 3; ++i) {
            BleDevice* device = lights.take(i);
            device->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            runTask(DeviceManager::instance().addDevice(device));
            settle();
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
            devices[i] = device;
        }
        const QList<QColor> colours{QColor(255, 90, 0), QColor(230, 0, 120), QColor(40, 90, 255)};
        for (std::size_t i = 0; i < 3; ++i) {
            BleDeviceAbilities::applyUniformColor(*devices[i], XYYColor::fromDisplayRgb(colours[qsizetype(i)]));
            devices[i]->setBrightness(0.4 + 0.2 * double(i));
        }
        settle();
        clock.advance(500ms);
        settle();

        registerQmlTypes();
        ServiceRegistry::instance().put<RouteVisibilityObserver>(observer, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(std::shared_ptr<AppNavigator>(&navigator, [](AppNavigator*) {}), {},
                                                     true);
        installShellContext(*window.engine(), &navigator);
        window.setSource(mainQmlUrl());
        window.show();
    }
    ~HomePageInShell() override
    {
        window.setSource({});
        settle();
        ServiceRegistry::instance().reset();
        settle();
        DeviceManager::resetForTesting();
        settle();
    }

    static std::vector<SimulatedLightProfile> HomeWithLightsProfiles()
    {
        std::vector<SimulatedLightProfile> list;
        for (int index : {1, 4, 7})
            list.push_back(SimulatedLightProfile::forIndex(index));
        return list;
    }

    QQuickItem* item(const QString& name) const { return findItem(window.rootObject(), name); }
    // The page shown with 30 scenes in the row ("Row 0" … "Row 29", ids 400
    // up), each with a picture.
    void showLongRow()
    {
        ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
        for (int i = 0; i < 30; ++i) {
            const QColor a = QColor::fromHsv(i * 12, 220, 255);
            ImageCacheManager::saveImageToCacheByKey(filledPng(a, {60, 60}), QString::number(400 + i));
            SceneManager::instance().addScene(
                SceneModel({.id = 400 + i,
                            .name = QStringLiteral("Row %1").arg(i),
                            .colorDataList = ColorListExtension::toXyyColorDataList({a, a.darker()}),
                            .type = SceneType::gradient}));
        }
        settle();
    }
    // Scrolls the scene row a column at a time to `to`, a frame each step;
    // each step ends once the tiles coming into the row have loaded.
    void scrollRow(qreal to, const std::function<void(qreal)>& eachStep = {})
    {
        QQuickItem* row = item(QStringLiteral("sceneRow"));
        ASSERT_TRUE(row);
        qreal x = row->property("contentX").toReal();
        while (std::abs(to - x) > 0.5) {
            x = to > x ? std::min(to, x + 116) : std::max(to, x - 116);
            row->setProperty("contentX", x);
            ASSERT_TRUE(waitForFrame(window));
            ASSERT_EVENTUALLY(allLoaded(row, QStringLiteral("sceneTile:")), 10000);
            if (eachStep)
                eachStep(x);
        }
    }
    // In edit mode: the scene's tile held, then dragged one column on (a
    // tile and its gap) in small steps and let go.
    void dragSceneTileOneColumnOn(int sceneId)
    {
        const QPointer<QQuickItem> sceneRow = item(QStringLiteral("sceneRow"));
        const QString name = QStringLiteral("sceneTile:") + QString::number(sceneId);
        ASSERT_TRUE(sceneRow);
        ASSERT_EVENTUALLY(loadedItem(item(name)), 3000);
        const QPointer<QQuickItem> tile = loadedItem(item(name));
        const QPoint at = tile->mapToScene(QPointF(52, 58)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        ASSERT_EVENTUALLY(tile && tile->property("dragging").toBool(), 3000);
        const bool mirrored = sceneRow->property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
        for (int step = 1; step <= 29; ++step) {
            QTest::mouseMove(&window, at + QPoint((mirrored ? -4 : 4) * step, 0), 10);
            settle();
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(mirrored ? -116 : 116, 0));
        settle();
        ASSERT_TRUE(sceneRow);
    }
    bool shows(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }
    // Lets the clock and the animations move on, then keeps a picture.
    // The window shown and active (keys reach it), with the gradient scene
    // "Dusk" stored under `id`.
    void showActiveWithScene(int id)
    {
        ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
        const QColor a(255, 120, 0), b(90, 0, 200);
        SceneManager::instance().addScene(SceneModel({.id = id,
                                                      .name = QStringLiteral("Dusk"),
                                                      .colorDataList = ColorListExtension::toXyyColorDataList({a, b, a, b, a}),
                                                      .brightness = 0.8,
                                                      .speed = 6,
                                                      .type = SceneType::gradient}));
        settle();
        ASSERT_TRUE(waitForRest(window));
    }

    void grab(const QString& name)
    {
        DrivenTime{clock, settle, 20ms}.runFor(400ms);
        EXPECT_TRUE(waitForRest(window)) << "the window at rest for its picture";
        const QImage image = window.grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QStringLiteral("/home_") + name + QStringLiteral(".png"));
        }
    }

    TempAppDirs dirs;
    ManualClock clock;
    LogCapture logs;
    SimulatedLightSet lights;
    std::unique_ptr<AppDatabase> database;
    std::array<BleDevice*, 3> devices{};
    std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
    NavigatorObserver bookkeeping;
    AppNavigator navigator{AppRouteTable::routes(), {observer.get(), &bookkeeping}};
    MainWindow window;
};

TEST_F(HomePageInShell, NormalEditingBrightnessAndNoLights)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    auto home = ServiceRegistry::instance().find<HomeController>();
    auto header = ServiceRegistry::instance().find<SceneGlobalController>();
    auto editGrid = ServiceRegistry::instance().find<EditableDeviceGridController>();
    ASSERT_TRUE(home && header && editGrid);

    // Normal: the lights' gradient, the connected count, the strip.
    grab(QStringLiteral("normal"));
    EXPECT_EQ(header->statusText(), quorvel::tr(QStringLiteral("allLightsConnected")));
    EXPECT_EQ(header->gradientColors().size(), 5);
    EXPECT_TRUE(shows(QStringLiteral("homeDeviceGrid")));
    EXPECT_TRUE(shows(QStringLiteral("tabBar")));
    EXPECT_FALSE(shows(QStringLiteral("homeDeleteBar")));
    EXPECT_EQ(logs.count(QStringLiteral("[HomeController] onPageShow")), 0);
    EXPECT_TRUE(home->isBleReady() || home->isBleInitializing() || logs.contains(QStringLiteral("蓝牙初始化")));

    // Edit mode through the header's more action: the tab bar goes; a
    // selected light brings the delete bar.
    QQuickItem* more = item(QStringLiteral("headerMore"));
    ASSERT_TRUE(more);
    QTest::mouseClick(&window, Qt::LeftButton, {}, more->mapToScene(QPointF(20, 17)).toPoint());
    settle();
    EXPECT_EQ(home->mode(), HomePageMode::editing);
    EXPECT_FALSE(shows(QStringLiteral("tabBar")));
    EXPECT_TRUE(shows(QStringLiteral("homeEditGrid")));
    EXPECT_TRUE(shows(QStringLiteral("headerDone")));
    editGrid->toggleDeviceSelection(devices[1]);
    grab(QStringLiteral("editing"));
    EXPECT_TRUE(shows(QStringLiteral("homeDeleteBar")));
    QQuickItem* done = item(QStringLiteral("headerDone"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, done->mapToScene(QPointF(36, 17)).toPoint());
    settle();
    EXPECT_EQ(home->mode(), HomePageMode::normal);
    EXPECT_EQ(editGrid->selectedCount(), 0);
    EXPECT_TRUE(shows(QStringLiteral("tabBar")));

    // Brightness mode: the percentage replaces the title while dragging.
    header->sliderChanged(0.35);
    grab(QStringLiteral("brightness"));
    EXPECT_TRUE(shows(QStringLiteral("headerPercent")));
    EXPECT_EQ(item(QStringLiteral("headerPercent"))->property("text").toString(), QStringLiteral("35%"));
    header->sliderReleased();
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    EXPECT_EQ(home->mode(), HomePageMode::normal);

    // No lights: the hint in the strip's place, the header blue and disabled.
    for (BleDevice* device : QList<BleDevice*>(DeviceManager::instance().devices()))
        runTask(DeviceManager::instance().removeDevice(device));
    settle();
    grab(QStringLiteral("no_lights"));
    EXPECT_TRUE(shows(QStringLiteral("lightAddTips")));
    EXPECT_EQ(item(QStringLiteral("lightsSection"))->height(), 178);
    EXPECT_FALSE(header->hasConnectedDevices());
    EXPECT_TRUE(header->gradientColors().isEmpty());
}

// The banner of lights that follow their own microphone and the lights
// header read the user's language (they were written in Chinese for all).
TEST_F(HomePageInShell, TheRhythmBannerAndTheLightsHeaderSpeakTheUsersLanguage)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    devices[0]->capabilities()->markDeviceMicrophoneSupported();
    devices[0]->setHardwareRhythmActive(true);
    settle();
    ASSERT_EVENTUALLY(item(QStringLiteral("rhythm_sync_banner_active")), 3000);
    struct Case { const char* locale; const char* title; const char* subtitle; const char* stop; const char* lights; };
    const Case cases[] = {
        {"en_US", "Device rhythm is on", "Stop syncing to control the lights.", "Stop", "Lights"},
        {"de_DE", "Geräte-Rhythmus ist aktiv", "Beende die Synchronisierung, um die Leuchten zu steuern.", "Stopp",
         "Leuchten"},
        {"zh_CN", "已启用设备律动", "停止同步以控制灯具。", "停止", "灯"},
        {"ar_AE", "إيقاع الجهاز مُفعّل", "أوقف المزامنة للتحكم في المصابيح.", "إيقاف", "المصابيح"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        settle();
        QQuickItem* banner = item(QStringLiteral("rhythmSyncBanner"));
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->property("title").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(banner->property("subtitle").toString(), QString::fromUtf8(c.subtitle));
        QStringList stopTexts;
        for (QQuickItem* child : item(QStringLiteral("rhythmStop"))->childItems())
            stopTexts.append(child->property("text").toString());
        EXPECT_TRUE(stopTexts.contains(QString::fromUtf8(c.stop))) << stopTexts.join(" | ").toStdString();
        EXPECT_EQ(item(QStringLiteral("lightsHeader"))->property("title").toString(), QString::fromUtf8(c.lights));
        grab(QStringLiteral("rhythm_banner_") + QLatin1String(c.locale));
    }
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
}

// With an authentication constant in protocol.ini that is not a number every
// light stays offline; the page says which key of which file to mend, in the
// user's language, the path kept left to right in Arabic. A well-formed file
// shows nothing.
TEST_F(HomePageInShell, AMalformedAuthenticationSettingIsShownWithItsFileAndKey)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    LocaleGuard restore;
    const QString file = ProtocolSettings::filePath();
    const auto useFile = [&](const QByteArray& content) {
        ASSERT_TRUE(writeSettingsFile(file, content));
        // The fixture's lights were authenticated with the environment's
        // constants, which would take precedence over the file.
        qunsetenv("QUORVEL_AUTH_ADDEND");
        qunsetenv("QUORVEL_AUTH_SHIFT");
        LightAuthTransform::reload();
    };
    ASSERT_NO_FATAL_FAILURE(useFile("[auth]\naddend=twelve\nshift=3\n"));

    struct Case { const char* locale; const char* opening; };
    const Case cases[] = {
        {"en_US", "Lights cannot connect: "},
        {"de_DE", "Leuchten können sich nicht verbinden: "},
        {"zh_CN", "灯具无法连接："},
        {"ar_AE", "تعذّر اتصال المصابيح: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        settle();
        ASSERT_TRUE(shows(QStringLiteral("authSettingNotice")));
        const QString text = item(QStringLiteral("authSettingNotice"))->property("text").toString();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening))) << text.toStdString();
        EXPECT_TRUE(text.contains(QChar(0x2066) + file + QChar(0x2069))) << text.toStdString();
        EXPECT_TRUE(text.contains(QChar(0x2066) + QStringLiteral("auth/addend") + QChar(0x2069))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("4294967295"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("twelve"))) << "the value itself is never shown";
        grab(QStringLiteral("auth_notice_") + QLatin1String(c.locale));
    }

    ASSERT_NO_FATAL_FAILURE(useFile("[auth]\naddend=0x1234ABCD\nshift=3\n"));
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    settle();
    EXPECT_FALSE(shows(QStringLiteral("authSettingNotice")));
    QFile::remove(file);
}

TEST_F(HomePageInShell, TheSceneRowShowsSelectsCopiesAndDeletesScenes)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    SceneManager& scenes = SceneManager::instance();
    QList<SceneModel> added;
    for (int i = 0; i < 6; ++i) {
        const QColor a = QColor::fromHsv(i * 50, 220, 255);
        const QColor b = QColor::fromHsv(i * 50 + 120, 200, 220);
        SceneModel scene({.id = 300 + i,
                          .name = QStringLiteral("Scene %1").arg(i + 1),
                          .colorDataList = ColorListExtension::toXyyColorDataList({a, b, a, b, a}),
                          .brightness = 0.8,
                          .speed = 6,
                          .type = SceneType::gradient});
        scenes.addScene(scene);
        added << scene;
    }
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(row && home);

    // A tap shows the scene on every light and widens its tile.
    const QPointer<QQuickItem> tile = item(QStringLiteral("sceneTile:300"));
    ASSERT_TRUE(tile);
    QQuickItem* tap = findItem(tile, QStringLiteral("sceneTap"));
    ASSERT_TRUE(tap);
    QTest::mouseClick(&window, Qt::LeftButton, {}, tap->mapToScene(QPointF(50, 30)).toPoint());
    settle();
    clock.advance(500ms);
    settle();
    EXPECT_EQ(row->currentSceneId(), 300);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lights.lights[std::size_t(i)]->state().scenePlaying) << i;
        EXPECT_EQ(devices[std::size_t(i)]->sceneViewModel()->scene().id(), 300);
    }
    ASSERT_TRUE(tile);
    ASSERT_EVENTUALLY_EQ(tile->width(), 152.0, 2000);
    grab(QStringLiteral("scene_selected"));
    EXPECT_TRUE(shows(QStringLiteral("scenePlayControl")));

    // A copy is revealed: the row scrolls to its end, then the request clears.
    QQuickItem* sceneRow = item(QStringLiteral("sceneRow"));
    ASSERT_TRUE(sceneRow);
    const qreal before = sceneRow->property("contentX").toReal();
    row->setNamePrompt([](QString current) -> QCoro::Task<std::optional<QString>> { co_return current; });
    runTask(row->duplicateScene(added.first()));
    settle();
    EXPECT_NE(row->revealSceneId(), 0);
    DrivenTime{clock, settle, 20ms}.runFor(200ms);
    ASSERT_EVENTUALLY_EQ(row->revealSceneId(), 0, 3000);
    EXPECT_GT(std::abs(sceneRow->property("contentX").toReal() - before), 100);
    EXPECT_EQ(scenes.scenes().last().name(), QStringLiteral("Scene 1 2"));

    // Edit mode: a selected scene and a selected light go through the bar.
    home->setEditMode(true);
    settle();
    row->toggleSceneSelection(301);
    ServiceRegistry::instance().find<EditableDeviceGridController>()->toggleDeviceSelection(devices[2]);
    grab(QStringLiteral("scenes_editing"));
    QQuickItem* bar = item(QStringLiteral("homeDeleteBar"));
    ASSERT_TRUE(bar && bar->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, bar->mapToScene(QPointF(bar->width() / 2, 30)).toPoint());
    ASSERT_EVENTUALLY_EQ(DeviceManager::instance().devices().size(), 2, 5000);
    settle();
    EXPECT_EQ(home->mode(), HomePageMode::editing);
    for (const SceneModel& scene : scenes.scenes())
        EXPECT_NE(scene.id(), 301);
    SceneManager reloaded;
    reloaded.initialize(*database);
    EXPECT_EQ(reloaded.scenes().size(), 6);
    EXPECT_EQ(DriftDeviceDao(*database).fetchAllDevices().size(), 2u);
    home->setEditMode(false);
    settle();
}

// Columns scrolled out of the row come back for the ones scrolling in:
// every tile shows its own scene, the selected one wide at once (no
// widening or narrowing left over from the scene it showed before), and
// a column waiting to come back answers to no scene.
// A library scene keeps its English name, the key of its translations, in
// the database; Home shows it by the German name the library gave it, and
// its copy is offered under that name too.
TEST_F(HomePageInShell, ALibrarySceneIsShownByItsTranslatedNameAndStoredByItsKey)
{
    const LocaleGuard restore;
    Translator::instance().setLocale(LocaleId::fromName(u"de_DE"));
    settle();
    SceneManager::instance().addScene(
        SceneModel({.id = 351,
                    .name = QStringLiteral("Glitz and glam"),
                    .colorDataList = ColorListExtension::toXyyColorDataList({QColor(255, 0, 120), QColor(250, 200, 40)}),
                    .brightness = 0.8,
                    .speed = 6,
                    .type = SceneType::gradient}));
    settle();
    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:351"))), 2000);
    const QPointer<QQuickItem> tile = loadedItem(item(QStringLiteral("sceneTile:351")));
    EXPECT_EQ(findItem(tile, QStringLiteral("sceneName"))->property("text").toString(),
              QStringLiteral("Glanz und Glamour"));

    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto inOverlay = [this](const char* name) { return findItem(window.contentItem(), QLatin1String(name)); };
    clickAt(findItem(tile, QStringLiteral("sceneTap")));
    // The tile widens, its buttons with it, and the row places its columns
    // anew in the next frame: the buttons are tapped once that has settled.
    ASSERT_EVENTUALLY(tile && findItem(tile, QStringLiteral("sceneMore"))
                          && findItem(tile, QStringLiteral("sceneMore"))->isVisible() && tile->width() == 152.0,
                      2000);
    ASSERT_TRUE(waitForRest(window));
    clickAt(findItem(tile, QStringLiteral("sceneMore")));
    // The sheet places itself by its actions' height once they are laid out.
    ASSERT_EVENTUALLY(inOverlay("sceneMoreCopy") && inOpenedPopup(inOverlay("sceneMoreCopy")), 2000);
    ASSERT_TRUE(waitForRest(window));
    clickAt(inOverlay("sceneMoreCopy"));
    ASSERT_EVENTUALLY(inOverlay("sceneNameField") && inOpenedPopup(inOverlay("sceneNameField")), 2000);
    ASSERT_TRUE(waitForRest(window));
    EXPECT_EQ(inOverlay("sceneNameField")->property("text").toString(), QStringLiteral("Glanz und Glamour"));
    clickAt(inOverlay("sceneNameSave"));
    ASSERT_EVENTUALLY_EQ(SceneManager::instance().scenes().size(), 2, 3000);
    EXPECT_EQ(SceneManager::instance().scenes().last().name(), QStringLiteral("Glanz und Glamour 2"));
    EXPECT_EQ(SceneManager::instance().scenes().first().name(), QStringLiteral("Glitz and glam"));
}

TEST_F(HomePageInShell, TheRowReusesItsColumnsAsItScrolls)
{
    ASSERT_NO_FATAL_FAILURE(showLongRow());
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    // A scene in the middle: its column is built from a reused one and
    // given back as the row scrolls.
    row->selectSceneById(415);
    settle();
    clock.advance(500ms);
    settle();
    ASSERT_EQ(row->currentSceneId(), 415);

    QQuickItem* sceneRow = item(QStringLiteral("sceneRow"));
    ASSERT_TRUE(sceneRow);
    auto* content = sceneRow->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    // A column the row's pool gives up is deleted: each is watched.
    QList<std::pair<QPointer<QQuickItem>, QString>> firstColumns;
    for (QQuickItem* column : content->childItems()) {
        if (column->objectName().startsWith(QStringLiteral("sceneColumn")))
            firstColumns.append({column, column->objectName()});
    }
    ASSERT_FALSE(firstColumns.isEmpty());

    const auto checkTiles = [&](qreal x) {
        QSet<QString> seen;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            const QString name = at->objectName();
            if (name.startsWith(QStringLiteral("sceneTile:"))) {
                EXPECT_FALSE(seen.contains(name)) << "two tiles answer to " << name.toStdString() << " at " << x;
                seen.insert(name);
                const int id = name.mid(10).toInt();
                QQuickItem* tile = loadedItem(at);
                ASSERT_TRUE(tile) << name.toStdString();
                EXPECT_EQ(findItem(tile, QStringLiteral("sceneName"))->property("text").toString(),
                          QStringLiteral("Row %1").arg(id - 400))
                    << name.toStdString() << " at " << x;
                EXPECT_EQ(tile->width(), id == 415 ? 152.0 : 104.0) << name.toStdString() << " at " << x;
                EXPECT_TRUE(findItem(tile, QStringLiteral("thumbnailPicture"))
                                ->property("source")
                                .toString()
                                .startsWith(QStringLiteral("image://scenethumb/%1?").arg(id)))
                    << name.toStdString() << " at " << x;
                return;
            }
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(content);
        EXPECT_GE(seen.size(), 6) << "at " << x;
    };
    // Every picture was decoded ahead, off the row's thread.
    SceneThumbnailCache& thumbnails = SceneThumbnailCache::instance();
    ASSERT_EVENTUALLY(!thumbnails.isPrefetching(), 5000);
    const int waited = thumbnails.waitedDecodes();
    const qreal end = sceneRow->property("contentWidth").toReal() - sceneRow->width();
    ASSERT_GT(end, 116 * 8);
    scrollRow(end, checkTiles);
    // Some of the first columns now show later scenes.
    int reused = 0;
    for (const auto& [column, firstName] : std::as_const(firstColumns))
        reused += column && column->objectName().startsWith(QStringLiteral("sceneColumn")) && column->objectName() != firstName;
    EXPECT_GT(reused, 0);
    scrollRow(0, checkTiles);
    EXPECT_EQ(thumbnails.waitedDecodes(), waited) << "no tile waited for its picture";
}

// In edit mode a tile picked up by a long press and then scrolled out of
// the row is let go: the column that comes back for other scenes drags
// nothing, and the release reorders nothing.
TEST_F(HomePageInShell, ATilePickedUpAndScrolledAwayIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(showLongRow());
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    home->setEditMode(true);
    settle();
    QList<int> order;
    for (const SceneModel& scene : SceneManager::instance().scenes())
        order << scene.id();
    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:403"))), 3000);
    const QPointer<QQuickItem> tile = loadedItem(item(QStringLiteral("sceneTile:403")));
    const QPoint at = tile->mapToScene(QPointF(52, 58)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    ASSERT_EVENTUALLY(tile && tile->property("dragging").toBool(), 3000);

    QQuickItem* sceneRow = item(QStringLiteral("sceneRow"));
    const qreal end = sceneRow->property("contentWidth").toReal() - sceneRow->width();
    // Until its column leaves the row only the picked-up tile drags; after
    // that none does, its own scene's tile back in the row included.
    bool gone = false;
    const auto onlyThePickedUpDrags = [&](qreal x) {
        bool shown = false;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            const QString name = at->objectName();
            if (name.startsWith(QStringLiteral("sceneTile:"))) {
                const bool picked = name == QStringLiteral("sceneTile:403");
                shown = shown || picked;
                if (!picked || gone) {
                    QQuickItem* tile = loadedItem(at);
                    ASSERT_TRUE(tile) << name.toStdString() << " at " << x;
                    EXPECT_FALSE(tile->property("dragging").toBool()) << name.toStdString() << " at " << x;
                }
                return;
            }
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(sceneRow);
        gone = gone || !shown;
    };
    scrollRow(end, onlyThePickedUpDrags);
    ASSERT_TRUE(gone);
    scrollRow(0, onlyThePickedUpDrags);
    ASSERT_TRUE(item(QStringLiteral("sceneTile:403")));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(std::min(at.x() + 150, 400), at.y()));
    settle();
    QList<int> after;
    for (const SceneModel& scene : SceneManager::instance().scenes())
        after << scene.id();
    EXPECT_EQ(after, order);
    home->setEditMode(false);
    settle();
}

TEST_F(HomePageInShell, TheRowsEntryTilesAndThePhotoDialog)
{
    settle();
    // The photo tile shows its picture.
    QQuickItem* artwork = item(QStringLiteral("createFromPhotoArtwork"));
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->property("status").toInt(), 1) << "Image.Ready";

    // The library's previews are pictures in circles: outside its circle a
    // preview leaves the tile as it was, inside it draws the picture.
    QQuickItem* circle = item(QStringLiteral("libraryPreviewCircle"));
    ASSERT_TRUE(circle);
    // Loaded, and faded in all the way (a 200 ms fade).
    ASSERT_EVENTUALLY(circle->property("ready").toBool() && circle->property("shown").toReal() >= 1.0, 5000);
    // The circle paints on a later frame than the one the fade ends on.
    ASSERT_EVENTUALLY(circle->property("paintedShown").toReal() >= 1.0, 5000);
    settle();
    const QImage drawn = window.grabWindow();
    circle->setVisible(false);
    settle();
    const QImage bare = window.grabWindow();
    circle->setVisible(true);
    const QPoint corner = circle->mapToScene(QPointF(3, 3)).toPoint();
    const QPoint beside = circle->mapToScene(QPointF(-4, 3)).toPoint();
    // Left in the circle: the next preview overlaps its right half.
    const QPoint middle = circle->mapToScene(QPointF(8, 21)).toPoint();
    const auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    // The background may still be fading: the corner is compared with the
    // tile just beside it in the same picture.
    EXPECT_LE(distance(drawn.pixel(corner), drawn.pixel(beside)), 3) << "nothing drawn outside the circle";
    // A picture differs from the tile somewhere along its visible left part.
    int inside = 0;
    for (int dy = -10; dy <= 10; dy += 2)
        inside = std::max(inside, distance(drawn.pixel(middle + QPoint(0, dy)), bare.pixel(middle + QPoint(0, dy))));
    EXPECT_GT(inside, 8) << "the picture inside it";

    // The photo's colour dialog closes on a tap outside its card, not inside.
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    QMetaObject::invokeMethod(home.get(), "colorSelectionRequested");
    settle();
    QQuickItem* card = item(QStringLiteral("paletteCard"));
    ASSERT_TRUE(card && card->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, card->mapToScene(QPointF(20, 20)).toPoint());
    settle();
    EXPECT_TRUE(item(QStringLiteral("paletteCard")));
    QTest::mouseClick(&window, Qt::LeftButton, {}, card->mapToScene(QPointF(-20, card->height() / 2)).toPoint());
    settle();
    EXPECT_FALSE(item(QStringLiteral("paletteCard")));
}

// From the first frame on, the hidden delete bar stays below the page. It
// once slid down across the tiles just after start-up: its hidden place
// followed the page's height, 0 at first, through the bar's slide.
TEST_F(HomePageInShell, TheHiddenDeleteBarNeverCrossesThePageAtStartUp)
{
    struct Sample {
        qreal top;
        qreal bottom;
        bool visible;
    };
    std::vector<Sample> samples;
    int frames = 0;
    // Read as each frame is prepared, before it is drawn; the window has
    // drawn nothing yet.
    const QMetaObject::Connection sampling = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        ++frames;
        const QQuickItem* bar = item(QStringLiteral("homeDeleteBar"));
        if (bar && !bar->property("shown").toBool())
            samples.push_back({bar->mapToScene(QPointF(0, 0)).y(), bar->mapToScene(QPointF(0, bar->height())).y(),
                               bar->isVisible()});
    });
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    ASSERT_TRUE(waitForRest(window));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(waitForFrame(window));
    QObject::disconnect(sampling);
    ASSERT_FALSE(samples.empty()) << frames << " frames";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_FALSE(samples[i].visible && samples[i].top < window.height() && samples[i].bottom > 0)
            << "sample " << i << " of " << samples.size() << ": the hidden bar at y " << samples[i].top;
    }
}

TEST_F(HomePageInShell, TheAddSheetSlidesInWholeAndOpensTheScanPage)
{
    settle();
    QQuickItem* add = item(QStringLiteral("headerAdd"));
    ASSERT_TRUE(add);
    QTest::mouseClick(&window, Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
    const auto inOverlay = [this](const char* name) { return findItem(window.contentItem(), QLatin1String(name)); };
    ASSERT_EVENTUALLY(inOverlay("addLight"), 2000);
    QPointer<QQuickItem> addLight = inOverlay("addLight");
    QPointer<QQuickItem> cancel = inOverlay("addSheetCancel");
    ASSERT_TRUE(addLight && cancel);
    // Once slid in, the whole sheet stands on the window's bottom edge.
    ASSERT_EVENTUALLY(cancel->mapToScene(QPointF(0, cancel->height())).y() >= window.height() - 8 - 0.5
                          && cancel->mapToScene(QPointF(0, cancel->height())).y() <= window.height() - 8 + 0.5,
                      2000);
    EXPECT_GE(addLight->mapToScene(QPointF(0, 0)).y(), window.height() / 2);
    EXPECT_LT(addLight->mapToScene(QPointF(0, addLight->height())).y(), window.height());
    // The slide has ended: the place holds.
    ASSERT_EVENTUALLY(inOpenedPopup(cancel), 2000);
    ASSERT_TRUE(waitForRest(window));
    EXPECT_NEAR(cancel->mapToScene(QPointF(0, cancel->height())).y(), window.height() - 8, 0.5);
    grab(QStringLiteral("add_sheet"));
    // Escape closes it; opened again, a tap on "add light" opens the scan page.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EVENTUALLY(!addLight || !addLight->isVisible(), 2000);
    QTest::mouseClick(&window, Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
    // The sheet opened again may be a new one.
    ASSERT_EVENTUALLY((addLight = inOverlay("addLight")) && addLight->isVisible(), 2000);
    cancel = inOverlay("addSheetCancel");
    ASSERT_TRUE(cancel);
    ASSERT_EVENTUALLY(std::abs(cancel->mapToScene(QPointF(0, cancel->height())).y() - (window.height() - 8)) <= 0.5, 2000);
    ASSERT_EVENTUALLY(inOpenedPopup(addLight), 2000);
    ASSERT_TRUE(waitForRest(window));

    QTest::mouseClick(&window, Qt::LeftButton, {},
                      addLight->mapToScene(QPointF(addLight->width() / 2, addLight->height() / 2)).toPoint());
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/scan"), 2000);
}

// The selected scene's more sheet stands whole on the window's bottom edge
// (it once opened with the height it had before its column laid out, so it
// stayed mostly below the window) and its actions copy and delete.
TEST_F(HomePageInShell, TheSceneMoreSheetOpensWholeAndCopiesAndDeletes)
{
    settle();
    SceneModel scene({.id = 350,
                      .name = QStringLiteral("Dusk"),
                      .colorDataList = {XyyColorData(0.2819, 0.2733, QColor(128, 124, 228).rgba(), 0, 0),
                                        XyyColorData(0.3671, 0.4561, QColor(214, 230, 96).rgba(), 0, 0)},
                      .brightness = 0.8,
                      .speed = 6,
                      .type = SceneType::gradient});
    SceneManager::instance().addScene(scene);
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto clickAt = [this](QQuickItem* target) {
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto inOverlay = [this](const char* name) { return findItem(window.contentItem(), QLatin1String(name)); };
    const auto openSheet = [&] {
        ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:350"))), 2000);
        const QPointer<QQuickItem> tile = item(QStringLiteral("sceneTile:350"));
        if (row->currentSceneId() != 350)
            clickAt(findItem(tile, QStringLiteral("sceneTap")));
        // The selected tile widens, its buttons with it: they are tapped
        // once it is wide.
        ASSERT_EVENTUALLY(tile && tile->width() == 152.0 && findItem(tile, QStringLiteral("sceneMore"))
                              && findItem(tile, QStringLiteral("sceneMore"))->isVisible(),
                          2000);
        ASSERT_TRUE(waitForRest(window));
        clickAt(findItem(tile, QStringLiteral("sceneMore")));
        ASSERT_EVENTUALLY(inOverlay("sceneMoreDelete") && inOpenedPopup(inOverlay("sceneMoreDelete")), 2000);
        ASSERT_TRUE(waitForRest(window));
        QQuickItem* remove = inOverlay("sceneMoreDelete");
        const qreal bottom = remove->mapToScene(QPointF(0, remove->height())).y();
        EXPECT_NEAR(bottom, window.height() - 24, 0.5);
        EXPECT_GE(inOverlay("sceneMoreCopy")->mapToScene(QPointF(0, 0)).y(), window.height() / 2);
    };

    ASSERT_NO_FATAL_FAILURE(openSheet());
    grab(QStringLiteral("scene_more_sheet"));
    clickAt(inOverlay("sceneMoreCopy"));
    // The copy's name is asked for in a field whose text shows on its
    // background (white on the style's white once hid it).
    ASSERT_EVENTUALLY(inOverlay("sceneNameField") && inOverlay("sceneNameField")->isVisible(), 2000);
    QQuickItem* field = inOverlay("sceneNameField");
    auto* fieldBackground = field->property("background").value<QQuickItem*>();
    ASSERT_TRUE(fieldBackground);
    const QColor ink = field->property("color").value<QColor>();
    const QColor paper = fieldBackground->property("color").value<QColor>();
    EXPECT_GT(std::abs(ink.lightnessF() - paper.lightnessF()), 0.5) << ink.name().toStdString() << " on "
                                                                   << paper.name().toStdString();
    EXPECT_FALSE(field->property("text").toString().isEmpty());
    grab(QStringLiteral("scene_copy_name"));
    clickAt(inOverlay("sceneNameSave"));
    ASSERT_EVENTUALLY_EQ(SceneManager::instance().scenes().size(), 2, 3000);
    EXPECT_EQ(SceneManager::instance().scenes().last().name(), QStringLiteral("Dusk 2"));
    {
        // The copy plays the colours the original plays, the last one
        // repeated to a gradient's five.
        const QList<XyyColorData> copied = SceneManager::instance().scenes().last().colorDataList();
        ASSERT_EQ(copied.size(), 5);
        const QList<XyyColorData> original = scene.colorDataList();
        EXPECT_NEAR(copied[0].x(), original[0].x(), 1e-6);
        EXPECT_NEAR(copied[0].y(), original[0].y(), 1e-6);
        EXPECT_NEAR(copied[1].x(), original[1].x(), 1e-6);
        EXPECT_NEAR(copied[1].y(), original[1].y(), 1e-6);
        EXPECT_NEAR(copied[4].x(), original[1].x(), 1e-6);
    }

    ASSERT_EVENTUALLY(!inOverlay("sceneMoreDelete") || !inOverlay("sceneMoreDelete")->isVisible(), 2000);
    ASSERT_NO_FATAL_FAILURE(openSheet());
    clickAt(inOverlay("sceneMoreDelete"));
    ASSERT_EVENTUALLY_EQ(SceneManager::instance().scenes().size(), 1, 3000);
    EXPECT_NE(SceneManager::instance().scenes().first().id(), 350);

    // Closed with Escape, it leaves the next tap to the page.
    SceneManager::instance().addScene(scene);
    settle();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NO_FATAL_FAILURE(openSheet());
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EVENTUALLY(!inOverlay("sceneMoreDelete") || !inOverlay("sceneMoreDelete")->isVisible(), 2000);
    const int other = SceneManager::instance().scenes().first().id();
    clickAt(findItem(item(QStringLiteral("sceneTile:") + QString::number(other)), QStringLiteral("sceneTap")));
    ASSERT_EVENTUALLY_EQ(row->currentSceneId(), other, 2000);
}

// A double click on a light's tile opens its colour page once (its Done had
// to be pressed twice): the second click lands on the tile while the page
// slides in over it.
TEST_F(HomePageInShell, ADoubleClickOnALightTileOpensItsPageOnce)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    settle();
    // A slow slide: the second click surely lands while the page comes in.
    QQuickItem* routes = item(QStringLiteral("routeStack"));
    ASSERT_TRUE(routes);
    routes->setProperty("transitionDuration", 3000);
    QQuickItem* tile = item(QStringLiteral("stripItem:") + devices[0]->id());
    ASSERT_TRUE(tile);
    const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    QTest::mouseClick(&window, Qt::LeftButton, {}, at, 80);
    ASSERT_EVENTUALLY(routesAtRest(window.rootObject(), navigator), 10000);
    QStringList names;
    for (const AppRoute& route : navigator.stack())
        names << route.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("/"), QStringLiteral("/color-picker")}));
}

namespace {

// The item of that name that is on screen (a page's dialog and another
// page's share names).
QQuickItem* shownItem(QQuickItem* from, const QString& name)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// Caps the database at its present size: SQLite itself then refuses any
// write that needs one more page, as on a full disk.
void fillDisk(AppDatabase& database, bool full)
{
    AppDatabase::Session session = database.session();
    SqliteStatement count = session->prepare("PRAGMA page_count;");
    ASSERT_TRUE(count.step());
    session->exec("PRAGMA max_page_count = " + std::to_string(full ? count.columnInt64(0) : 1073741823) + ";");
}

// SQLite refuses the statements `when` names ("DELETE ON scenes") as on a
// full disk: each first needs pages the capped file does not have.
void refuseAsFullDisk(AppDatabase& database, const char* when)
{
    {
        AppDatabase::Session session = database.session();
        session->exec("CREATE TABLE IF NOT EXISTS pad (x BLOB);");
        session->exec(std::string("CREATE TRIGGER refuse BEFORE ") + when
                      + " BEGIN INSERT INTO pad VALUES (zeroblob(65536)); END;");
    }
    fillDisk(database, true);
}

void roomAgain(AppDatabase& database)
{
    database.session()->exec("DROP TRIGGER IF EXISTS refuse;");
    fillDisk(database, false);
}

} // namespace

// Home → a scene → edit → a new name → Save Changes on a full disk: the page
// says that nothing was stored, under its own title, and stays with the edit
// on screen; the stored scene is unchanged. Once there is room, the same
// save stores it and closes the page.
TEST_F(HomePageInShell, ASceneEditRefusedByAFullDiskSaysSoAndKeepsTheEditToSaveAgain)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    const QColor a(255, 120, 0), b(90, 0, 200);
    SceneManager::instance().addScene(SceneModel({.id = 360,
                                                  .name = QStringLiteral("Dusk"),
                                                  .colorDataList = ColorListExtension::toXyyColorDataList({a, b, a, b, a}),
                                                  .brightness = 0.8,
                                                  .speed = 6,
                                                  .type = SceneType::gradient}));
    settle();
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto storedName = [this] {
        SceneManager reloaded;
        reloaded.initialize(*database);
        for (const SceneModel& scene : reloaded.scenes()) {
            if (scene.id() == 360)
                return scene.name();
        }
        return QString();
    };

    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:360")), QStringLiteral("sceneTap"))));
    ASSERT_EVENTUALLY(shown("sceneEdit"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneEdit")));
    ASSERT_EVENTUALLY(shown("finishCreateScenePage") && shown("createSceneSave"), 5000);
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/finish-create-scene"));
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    ASSERT_EVENTUALLY(routesAtRest(window.rootObject(), navigator), 5000);
    ASSERT_TRUE(waitForRest(window)); // the page in place

    // A long name: it needs pages the full disk does not have.
    const QString name = QStringLiteral("Dusk over the bay ") + QString(20000, QLatin1Char('n'));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameEdit")));
    ASSERT_EVENTUALLY(shown("sceneNameField"), 2000);
    shown("sceneNameField")->setProperty("text", name);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameConfirm")));
    ASSERT_EVENTUALLY(!shown("sceneNameField"), 2000);
    ASSERT_NO_FATAL_FAILURE(fillDisk(*database, true));
    QSignalSpy requested(&AppSnackbar::instance(), &AppSnackbar::requested);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("createSceneSave")));
    ASSERT_EVENTUALLY(shown("snackbarMessage"), 3000);
    EXPECT_EQ(shown("snackbarTitle")->property("text").toString(), tr(QStringLiteral("editScene")));
    // In the user's words; SQLite's own goes to the log.
    EXPECT_EQ(shown("snackbarMessage")->property("text").toString(), tr(QStringLiteral("failure_storage_full")));
    EXPECT_TRUE(logs.contains(QStringLiteral("database or disk is full")));
    EXPECT_EQ(requested.count(), 1);
    grab(QStringLiteral("scene_edit_disk_full"));
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/finish-create-scene")) << "the page stays";
    EXPECT_EQ(shown("sceneNameText")->property("text").toString(), name) << "with the edit";
    EXPECT_EQ(storedName(), QStringLiteral("Dusk"));
    EXPECT_EQ(SceneManager::instance().scenes().first().name(), QStringLiteral("Dusk"));

    // Room again: the same save goes through.
    ASSERT_NO_FATAL_FAILURE(fillDisk(*database, false));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("createSceneSave")));
    ASSERT_EVENTUALLY(navigator.currentRoute() != QStringLiteral("/finish-create-scene"), 3000);
    EXPECT_EQ(storedName(), name);
    EXPECT_EQ(SceneManager::instance().scenes().first().name(), name);
}

// Home → a scene playing on all three lights → edit → light 3 switched off
// under the applied lights → Save Changes: the scene is stored for lights 1
// and 2, and light 3 is not put back into it (it once received the scene
// again and Home showed it playing): it shows the scene's colours as it did
// before the edit, as colours of its own.
TEST_F(HomePageInShell, ALightTakenOutOfASceneKeepsItsColoursButNotTheScene)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    const QList<QColor> palette{QColor(255, 120, 0), QColor(90, 0, 200), QColor(0, 160, 90), QColor(250, 30, 60),
                                QColor(40, 110, 255)};
    SceneManager::instance().addScene(SceneModel({.id = 370,
                                                  .name = QStringLiteral("Tide"),
                                                  .colorDataList = ColorListExtension::toXyyColorDataList(palette),
                                                  .brightness = 0.8,
                                                  .speed = 6,
                                                  .type = SceneType::gradient}));
    settle();
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto& third = lights.lights[2]->state();

    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:370"))), 3000);
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:370")), QStringLiteral("sceneTap"))));
    DrivenTime{clock, settle, 20ms}.runFor(600ms);
    ASSERT_TRUE(third.scenePlaying) << "the scene reached light 3";
    const auto sceneColours = third.colors;

    ASSERT_EVENTUALLY(shown("sceneEdit"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneEdit")));
    ASSERT_EVENTUALLY(shown("finishCreateScenePage") && shown("createSceneSave"), 5000);
    DrivenTime{clock, settle, 20ms}.runFor(400ms); // the preview on the lights
    ASSERT_EVENTUALLY(routesAtRest(window.rootObject(), navigator), 5000);
    ASSERT_TRUE(waitForRest(window)); // the page in place
    const QPointer<QQuickItem> list = shown("sceneLights");
    ASSERT_TRUE(list);
    QQuickItem* tile = nullptr;
    ASSERT_EVENTUALLY((QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 2)),
                       tile && findItem(tile, QStringLiteral("tileSwitch"))),
                      3000);
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(tile, QStringLiteral("tileSwitch"))));
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    ASSERT_FALSE(third.power) << "a light taken out is switched off while the page is open";

    std::vector<CommandType> received;
    QObject::connect(lights.lights[2], &SimulatedLight::frameReceived, &window,
                     [&received](CommandType type, const QByteArray&) { received.push_back(type); });
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("createSceneSave")));
    ASSERT_EVENTUALLY(navigator.currentRoute() != QStringLiteral("/finish-create-scene"), 3000);
    DrivenTime{clock, settle, 20ms}.runFor(1s);

    SceneManager reloaded;
    reloaded.initialize(*database);
    ASSERT_EQ(reloaded.scenes().size(), 1);
    EXPECT_EQ(reloaded.scenes().first().activeDeviceIds(), (QStringList{devices[0]->id(), devices[1]->id()}));

    EXPECT_EQ(std::count(received.begin(), received.end(), CommandType::customScene), 0)
        << "light 3 was sent the scene it was taken out of";
    EXPECT_EQ(std::count(received.begin(), received.end(), CommandType::presetScene), 0);
    EXPECT_TRUE(third.power);
    EXPECT_FALSE(third.scenePlaying);
    EXPECT_EQ(third.colors, sceneColours) << "light 3 shows the colours it showed before the edit";
    EXPECT_EQ(devices[2]->sceneViewModel(), nullptr);
    EXPECT_EQ(devices[2]->lightMode(), LightMode::color);
    for (int i : {0, 1}) {
        EXPECT_TRUE(lights.lights[std::size_t(i)]->state().scenePlaying) << i;
        ASSERT_TRUE(devices[std::size_t(i)]->sceneViewModel()) << i;
        EXPECT_EQ(devices[std::size_t(i)]->sceneViewModel()->scene().id(), 370) << i;
    }
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->currentSceneId(), 370);

    // Light 3 switched on again in the same page: the scene is stored for
    // every light once more (once the page that closed is gone: taps over a
    // closing page go nowhere).
    ASSERT_EVENTUALLY(!findItem(window.contentItem(), QStringLiteral("finishCreateScenePage")), 3000);
    ASSERT_EVENTUALLY(shown("sceneEdit"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneEdit")));
    // The page slides in: its buttons are tapped once it stands in the window.
    const auto inWindow = [this](QQuickItem* it) {
        if (!it)
            return false;
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        return centre.x() > 0 && centre.x() < window.width() && centre.y() > 0 && centre.y() < window.height();
    };
    ASSERT_EVENTUALLY(shown("finishCreateScenePage") && inWindow(shown("createSceneSave")), 5000);
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    const QPointer<QQuickItem> again = shown("sceneLights");
    ASSERT_TRUE(again);
    tile = nullptr;
    ASSERT_EVENTUALLY((QMetaObject::invokeMethod(again, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 2)),
                       tile && findItem(tile, QStringLiteral("tileSwitch"))),
                      3000);
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(tile, QStringLiteral("tileSwitch"))));
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("createSceneSave")));
    ASSERT_EVENTUALLY(navigator.currentRoute() != QStringLiteral("/finish-create-scene"), 3000);
    DrivenTime{clock, settle, 20ms}.runFor(1s);
    SceneManager widened;
    widened.initialize(*database);
    ASSERT_EQ(widened.scenes().size(), 1);
    EXPECT_EQ(widened.scenes().first().activeDeviceIds(), std::nullopt);
    EXPECT_TRUE(third.scenePlaying) << "light 3 plays the scene again";
}

// Home → Scene Library → a card → Use This Scene on a full disk: the
// button's spinner ends, the user is told why, and nothing is stored (no
// scene, no thumbnail). Once there is room, the same tap adds the scene.
TEST_F(HomePageInShell, UseThisSceneOnAFullDiskEndsItsSpinnerSaysSoAndStoresNothing)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    settle();
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto stored = [this] {
        SceneManager reloaded;
        reloaded.initialize(*database);
        return reloaded.scenes().size();
    };
    const QString thumbnails = dirs.appDataDir() + QLatin1Char('/') + QLatin1String(ImageCacheManager::kFolderName);

    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("sceneLibraryEntry"))));
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/scene-pod") && shown("sceneCard"), 10000);
    DrivenTime{clock, settle, 20ms}.runFor(400ms);
    ASSERT_EVENTUALLY(routesAtRest(window.rootObject(), navigator), 5000);
    ASSERT_TRUE(waitForRest(window)); // the page in place
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneCard")));
    ASSERT_EVENTUALLY(shown("galleryConfirm"), 5000);
    ASSERT_TRUE(waitForRest(window)); // the gallery faded in

    ASSERT_NO_FATAL_FAILURE(refuseAsFullDisk(*database, "INSERT ON scenes"));
    QSignalSpy requested(&AppSnackbar::instance(), &AppSnackbar::requested);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("galleryConfirm")));
    ASSERT_EVENTUALLY(shown("snackbarMessage"), 10000);
    EXPECT_EQ(shown("snackbarMessage")->property("text").toString(), tr(QStringLiteral("failure_storage_full")));
    EXPECT_EQ(requested.count(), 1);
    ASSERT_EVENTUALLY(!shown("galleryConfirming"), 5000);
    ASSERT_TRUE(shown("galleryConfirm")) << "the gallery stays for another try";
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/scene-pod"));
    EXPECT_TRUE(SceneManager::instance().scenes().isEmpty());
    EXPECT_EQ(stored(), 0);
    EXPECT_TRUE(QDir(thumbnails).entryList(QDir::Files).isEmpty()) << "no thumbnail without its scene";
    EXPECT_EQ(logs.count(QStringLiteral("addSceneToHome failed: ")), 1);
    grab(QStringLiteral("library_disk_full"));

    // Room again: the same tap adds the scene and goes home.
    ASSERT_NO_FATAL_FAILURE(roomAgain(*database));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("galleryConfirm")));
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/"), 10000);
    EXPECT_EQ(SceneManager::instance().scenes().size(), 1);
    EXPECT_EQ(stored(), 1);
}

// The Scene Library tile while no light can show a scene (none paired, or
// all offline): the library stays shut and a toast says to connect one.
TEST_F(HomePageInShell, TheLibraryTileWithoutAConnectedLightSaysToConnectOneFirst)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    settle();
    const auto tapLibrary = [this] {
        QQuickItem* entry = item(QStringLiteral("sceneLibraryEntry"));
        ASSERT_TRUE(entry);
        QTest::mouseClick(&window, Qt::LeftButton, {}, entry->mapToScene(QPointF(52, 58)).toPoint());
    };
    const auto told = [this] {
        QQuickItem* toast = findItem(window.contentItem(), QStringLiteral("toastText"));
        return toast && toast->isVisible()
            && toast->property("text").toString() == tr(QStringLiteral("sceneLibraryNeedsLight"));
    };

    for (BleDevice* device : devices)
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::offline, std::nullopt, clock.now(),
                                          std::nullopt});
    settle();
    ASSERT_NO_FATAL_FAILURE(tapLibrary());
    ASSERT_EVENTUALLY(told(), 3000);
    settle();
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/")) << "paired but offline";
    grab(QStringLiteral("library_needs_light"));

    DrivenTime{clock, settle, 100ms}.runFor(3s); // the toast gone
    ASSERT_EVENTUALLY(!told(), 5000);
    for (BleDevice* device : QList<BleDevice*>(DeviceManager::instance().devices()))
        runTask(DeviceManager::instance().removeDevice(device));
    settle();
    ASSERT_NO_FATAL_FAILURE(tapLibrary());
    ASSERT_EVENTUALLY(told(), 3000);
    settle();
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/")) << "none paired";
}

// Deleting the scene the lights show sends them nothing: they keep its
// colours, and so do their tiles (they once went grey).
TEST_F(HomePageInShell, ADeletedSceneLeavesTheTilesShowingWhatTheLightsShow)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    const QColor a(255, 140, 0), b(0, 160, 255);
    SceneManager::instance().addScene(SceneModel({.id = 370,
                                                  .name = QStringLiteral("Harbour"),
                                                  .colorDataList = ColorListExtension::toXyyColorDataList({a, b, a, b, a}),
                                                  .brightness = 0.8,
                                                  .speed = 6,
                                                  .type = SceneType::gradient}));
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto tileColours = [this](int i) {
        QQuickItem* body = findItem(item(QStringLiteral("stripItem:") + devices[std::size_t(i)]->id()),
                                    QStringLiteral("gradientBody"));
        return body && body->isVisible() ? body->property("colors").toList() : QVariantList();
    };

    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:370")), QStringLiteral("sceneTap"))));
    DrivenTime{clock, settle, 20ms}.runFor(500ms);
    ASSERT_EQ(row->currentSceneId(), 370);
    std::array<QVariantList, 3> before;
    std::array<SimulatedLight::State, 3> sent;
    for (int i = 0; i < 3; ++i) {
        before[std::size_t(i)] = tileColours(i);
        EXPECT_EQ(before[std::size_t(i)].size(), 5) << i;
        sent[std::size_t(i)] = lights.lights[std::size_t(i)]->state();
    }

    ASSERT_EVENTUALLY(shown("sceneMore"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMore")));
    ASSERT_EVENTUALLY(shown("sceneMoreDelete") && inOpenedPopup(shown("sceneMoreDelete")), 2000);
    ASSERT_TRUE(waitForRest(window)); // the sheet in place
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMoreDelete")));
    ASSERT_EVENTUALLY(SceneManager::instance().scenes().isEmpty(), 3000);
    DrivenTime{clock, settle, 20ms}.runFor(500ms);
    EXPECT_FALSE(row->currentSceneId());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(devices[std::size_t(i)]->sceneViewModel());
        EXPECT_EQ(lights.lights[std::size_t(i)]->state().colors, sent[std::size_t(i)].colors) << "nothing sent";
        EXPECT_EQ(tileColours(i), before[std::size_t(i)]);
    }
}

// Enter in a name field does what the dialog's save does: in the copy's
// "Save Scene As" it stores the copy under the typed name, in the edit
// page's "Edit scene name" it takes the name. Both dialogs are dark cards
// with the field inside their edges.
TEST_F(HomePageInShell, EnterInANameFieldDoesWhatSaveDoes)
{
    ASSERT_NO_FATAL_FAILURE(showActiveWithScene(370));
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto typeName = [&](const QString& name) {
        ASSERT_EVENTUALLY(shown("sceneNameField") && shown("sceneNameField")->hasActiveFocus(), 2000);
        QQuickItem* field = shown("sceneNameField");
        // Dark, with the field inside the card's edges.
        QQuickItem* card = field->parentItem();
        while (card && !card->inherits("QQuickPopupItem"))
            card = card->parentItem();
        ASSERT_TRUE(card);
        auto* background = card->property("background").value<QQuickItem*>();
        ASSERT_TRUE(background);
        EXPECT_LT(background->property("color").value<QColor>().lightnessF(), 0.25);
        const QRectF inCard = field->mapRectToItem(card, QRectF(0, 0, field->width(), field->height()));
        EXPECT_GE(inCard.left(), 16);
        EXPECT_LE(inCard.right(), card->width() - 16);
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        typeText(window, name);
        QTest::keyClick(&window, Qt::Key_Return);
    };

    // The copy, from the selected scene's more sheet.
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:370")), QStringLiteral("sceneTap"))));
    ASSERT_EVENTUALLY(shown("sceneMore"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMore")));
    ASSERT_EVENTUALLY(shown("sceneMoreCopy") && inOpenedPopup(shown("sceneMoreCopy")), 2000);
    ASSERT_TRUE(waitForRest(window)); // the sheet in place
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMoreCopy")));
    ASSERT_NO_FATAL_FAILURE(typeName(QStringLiteral("Harbour")));
    ASSERT_EVENTUALLY_EQ(SceneManager::instance().scenes().size(), 2, 3000);
    EXPECT_EQ(SceneManager::instance().scenes().last().name(), QStringLiteral("Harbour"));
    ASSERT_EVENTUALLY(!shown("sceneNameField"), 2000);
    ASSERT_EVENTUALLY(!shown("sceneMoreCopy"), 2000);

    // The name on the edit page.
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:370")), QStringLiteral("sceneTap"))));
    ASSERT_EVENTUALLY(shown("sceneEdit"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneEdit")));
    ASSERT_EVENTUALLY(shown("finishCreateScenePage") && routesAtRest(window.rootObject(), navigator), 5000);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameEdit")));
    ASSERT_NO_FATAL_FAILURE(typeName(QStringLiteral("Dusk at sea")));
    ASSERT_EVENTUALLY(!shown("sceneNameField"), 2000);
    EXPECT_EQ(shown("sceneNameText")->property("text").toString(), QStringLiteral("Dusk at sea"));
}

// Escape closes the dialog or sheet on top as its cancel does: the copy's
// name dialog (no copy), the photo's colour dialog, and on the edit page
// the name dialog (the name stays) and the speed sheet; the page itself,
// a full page with its own back button, stays.
TEST_F(HomePageInShell, EscapeClosesTheDialogsAndSheetsOnTop)
{
    ASSERT_NO_FATAL_FAILURE(showActiveWithScene(380));
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    const auto escapeCloses = [&](const char* name) {
        // In place: a dialog or sheet has opened (and taken the keys).
        ASSERT_EVENTUALLY(shown(name) && (!popupOf(shown(name)) || inOpenedPopup(shown(name))), 3000) << name;
        ASSERT_TRUE(waitForRest(window)) << name;
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!shown(name), 3000) << name;
    };

    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:380")), QStringLiteral("sceneTap"))));
    ASSERT_EVENTUALLY(shown("sceneMore"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMore")));
    ASSERT_EVENTUALLY(shown("sceneMoreCopy") && inOpenedPopup(shown("sceneMoreCopy")), 2000);
    ASSERT_TRUE(waitForRest(window)); // the sheet in place
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMoreCopy")));
    ASSERT_NO_FATAL_FAILURE(escapeCloses("sceneNameField"));
    settle();
    EXPECT_EQ(SceneManager::instance().scenes().size(), 1) << "no copy";
    ASSERT_EVENTUALLY(!shown("sceneMoreCopy"), 2000);

    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    QMetaObject::invokeMethod(home.get(), "colorSelectionRequested");
    ASSERT_NO_FATAL_FAILURE(escapeCloses("paletteCard"));

    ASSERT_EVENTUALLY(shown("sceneEdit"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneEdit")));
    ASSERT_EVENTUALLY(shown("finishCreateScenePage") && routesAtRest(window.rootObject(), navigator), 5000);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameEdit")));
    ASSERT_EVENTUALLY(shown("sceneNameField") && shown("sceneNameField")->hasActiveFocus(), 2000);
    typeText(window, QStringLiteral(" at sea"));
    ASSERT_NO_FATAL_FAILURE(escapeCloses("sceneNameField"));
    EXPECT_EQ(shown("sceneNameText")->property("text").toString(), QStringLiteral("Dusk"));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("speedRow")));
    ASSERT_NO_FATAL_FAILURE(escapeCloses("speedTumbler"));
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/finish-create-scene"));
}

// Right to left, the row starts at the right edge: a column's tiles line up
// on their right edges, the selected tile's edit and more buttons stand to
// the left of its colours (they once lay on them), and the library tiles
// keep their gap from the last column.
TEST_F(HomePageInShell, RightToLeftTheSceneRowKeepsItsTilesApart)
{
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    settle();
    for (int i = 0; i < 3; ++i)
        SceneManager::instance().addScene(
            SceneModel({.id = 360 + i,
                        .name = QStringLiteral("Rtl %1").arg(i),
                        .colorDataList = ColorListExtension::toXyyColorDataList({QColor::fromHsv(i * 90, 200, 255)}),
                        .type = SceneType::gradient}));
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
    const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };

    const QPointer<QQuickItem> top = item(QStringLiteral("sceneTile:360"));
    const QPointer<QQuickItem> bottom = item(QStringLiteral("sceneTile:361"));
    const QPointer<QQuickItem> next = item(QStringLiteral("sceneTile:362"));
    QQuickItem* library = item(QStringLiteral("sceneLibraryEntry"));
    ASSERT_TRUE(top && bottom && next && library);
    EXPECT_NEAR(right(top), window.width() - 16, 0.5);
    EXPECT_NEAR(right(next), left(top) - 12, 0.5);
    EXPECT_NEAR(right(library), left(next) - 12, 0.5);

    QQuickItem* tap = findItem(bottom, QStringLiteral("sceneTap"));
    ASSERT_TRUE(tap);
    QTest::mouseClick(&window, Qt::LeftButton, {}, tap->mapToScene(QPointF(50, 30)).toPoint());
    ASSERT_EVENTUALLY(row->currentSceneId() == 361 && bottom && std::abs(bottom->width() - 152) < 0.5, 3000);
    settle();
    grab(QStringLiteral("rtl_scene_selected"));
    ASSERT_TRUE(top && bottom && next);
    QQuickItem* colours = findItem(bottom, QStringLiteral("selectedGradient"));
    QQuickItem* edit = item(QStringLiteral("sceneEdit"));
    QQuickItem* more = item(QStringLiteral("sceneMore"));
    ASSERT_TRUE(colours && edit && more);
    EXPECT_NEAR(right(colours), window.width() - 16, 0.5);
    EXPECT_NEAR(right(top), window.width() - 16, 0.5);
    EXPECT_LE(right(edit), left(colours));
    EXPECT_LE(right(more), left(colours));
    EXPECT_GE(left(edit), left(bottom));
    EXPECT_NEAR(right(next), left(bottom) - 12, 0.5);

    // The buttons answer where they are drawn.
    QTest::mouseClick(&window, Qt::LeftButton, {}, more->mapToScene(QPointF(17, 17)).toPoint());
    ASSERT_EVENTUALLY(findItem(window.contentItem(), QStringLiteral("sceneMoreDelete"))
                          && findItem(window.contentItem(), QStringLiteral("sceneMoreDelete"))->isVisible(),
                      2000);
}

// Right to left, a copy made from the more sheet is revealed in a row that
// still fits: the row stays at its start on the right (it once scrolled
// some 130 px to the left, leaving its right column empty).
TEST_F(HomePageInShell, RightToLeftACopyInARowThatFitsLeavesTheRowAtItsStart)
{
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    settle();
    SceneManager::instance().addScene(
        SceneModel({.id = 370,
                    .name = QStringLiteral("Dusk"),
                    .colorDataList = ColorListExtension::toXyyColorDataList({QColor(255, 120, 0), QColor(90, 0, 200)}),
                    .speed = 6,
                    .type = SceneType::gradient}));
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };
    const auto tapNamed = [this](QQuickItem* from, const char* name) {
        const auto shown = [&] {
            QQuickItem* found = findItem(from, QLatin1String(name));
            return found && found->isVisible();
        };
        ASSERT_EVENTUALLY(shown(), 2000);
        QQuickItem* target = findItem(from, QLatin1String(name));
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:370"))), 3000);
    const QPointer<QQuickItem> tile = item(QStringLiteral("sceneTile:370"));
    ASSERT_TRUE(tile);
    ASSERT_NO_FATAL_FAILURE(tapNamed(tile, "sceneTap"));
    ASSERT_EVENTUALLY(tile && std::abs(tile->width() - 152) < 0.5, 3000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(tapNamed(tile, "sceneMore"));
    const auto opened = [this](const char* name) {
        QQuickItem* found = findItem(window.contentItem(), QLatin1String(name));
        return found && inOpenedPopup(found);
    };
    ASSERT_EVENTUALLY(opened("sceneMoreCopy"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the sheet in place
    ASSERT_NO_FATAL_FAILURE(tapNamed(window.contentItem(), "sceneMoreCopy"));
    ASSERT_EVENTUALLY(opened("sceneNameField"), 2000);
    ASSERT_TRUE(waitForRest(window)); // the name dialog in place
    ASSERT_NO_FATAL_FAILURE(tapNamed(window.contentItem(), "sceneNameSave"));
    ASSERT_EVENTUALLY_EQ(SceneManager::instance().scenes().size(), 2, 3000);
    // The copy is selected as it is added: its tile widens while this one
    // narrows, and the row's start moves with their widths. The reveal
    // runs while they do, as it does 80 ms into their 300 ms on a real
    // clock (it once kept the start it found then, some pixels off).
    const QString copy = QStringLiteral("sceneTile:") + QString::number(SceneManager::instance().scenes().last().id());
    ASSERT_EVENTUALLY(item(copy) && item(copy)->width() > 110, 3000);
    DrivenTime{clock, settle, 20ms}.runFor(200ms);
    ASSERT_EVENTUALLY(row->revealSceneId() == 0, 3000);
    ASSERT_TRUE(waitForRest(window));
    ASSERT_TRUE(tile);
    EXPECT_NEAR(right(tile), window.width() - 16, 0.5);
    EXPECT_EQ(row->currentSceneId(), SceneManager::instance().scenes().last().id());
    grab(QStringLiteral("rtl_scene_copied"));
    ASSERT_TRUE(tile);
    EXPECT_NEAR(right(tile), window.width() - 16, 0.5);
}

TEST_F(HomePageInShell, ALightThatDropsItsLinkShowsOffline)
{
    settle();
    QQuickItem* tile = item(QStringLiteral("stripItem:") + devices[1]->id());
    ASSERT_TRUE(tile);
    QQuickItem* status = findItem(tile, QStringLiteral("tileStatus"));
    ASSERT_TRUE(status);
    const QString connected = status->property("text").toString();
    // The fixture linked the lights outside the app's connect path: the
    // light object is told of its link's loss as that path tells it.
    BleDevice* light = devices[1];
    ConnectionUpdateStream* link = lights.adapter.connectToDevice(light->id(), 12s);
    QObject::connect(link, &ConnectionUpdateStream::update, light, [light](const AdapterConnectionStateUpdate& update) {
        if (update.connectionState == AdapterConnectionState::disconnected)
            light->markAsOffline();
    });
    settle();
    lights.lights[1]->setReachable(false);
    lights.lights[1]->dropConnection();
    DrivenTime{clock, settle, 50ms}.runFor(1s);
    ASSERT_EVENTUALLY_EQ(status->property("text").toString(), QStringLiteral("Offline"), 5000);
    EXPECT_NE(connected, QStringLiteral("Offline"));
    EXPECT_EQ(findItem(item(QStringLiteral("stripItem:") + devices[0]->id()), QStringLiteral("tileStatus"))
                  ->property("text")
                  .toString(),
              connected)
        << "the other lights stay connected";
}

TEST(HomeRoute, TheRouteAndTheTabBindTheHomeControllersInOrder)
{
    const RoutePage* route = AppRouteTable::find(QStringLiteral("/home"));
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->page.toString().endsWith(QStringLiteral("/HomePage.qml")));
    ASSERT_TRUE(route->binding);
    ServiceRegistry::instance().put<RouteVisibilityObserver>(std::make_shared<RouteVisibilityObserver>());
    std::shared_ptr<HomeController> first;
    {
        RouteBindingScope scope;
        route->binding(scope);
        ServiceRegistry& registry = ServiceRegistry::instance();
        EXPECT_TRUE(registry.isRegistered<PairedDeviceGridController>());
        EXPECT_TRUE(registry.isRegistered<EditableDeviceGridController>());
        EXPECT_TRUE(registry.isRegistered<ScenePodController>());
        EXPECT_TRUE(registry.isRegistered<HomeSceneController>());
        EXPECT_TRUE(registry.isRegistered<HomeController>());
        EXPECT_TRUE(registry.isRegistered<SceneGlobalController>());
        // The registries' hooks answer through the scene row.
        auto hook = registry.find<HomeSceneControl>();
        ASSERT_TRUE(hook);
        EXPECT_FALSE(hook->currentSceneId());
        first = registry.find<HomeController>();
        ASSERT_TRUE(first);
    }
    // Disposed with the route, and built anew on the next lookup.
    auto again = ServiceRegistry::instance().find<HomeController>();
    EXPECT_TRUE(again);
    EXPECT_NE(again, first);
    first.reset();
    again.reset();
    ServiceRegistry::instance().reset();
    settle();
}

} // namespace

// ---- Choosing a picture, and gestures the page's views could take over ----

namespace {

// The visible item below `from` that shows `text` (a dialog's buttons).
QQuickItem* itemWithText(QQuickItem* from, const QString& text)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->property("text").toString() == text && from->metaObject()->indexOfSignal("clicked()") >= 0)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = itemWithText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

class HomeChooser : public HomePageInShell {
protected:
    HomeChooser() { hue_image_to_colors::HueImagePaletteExtraction::registerService(); }
    ~HomeChooser() override = default;

    // The page on screen, a folder of the user's holding one photo of four
    // bands of colour, and the page's chooser starting there.
    void showPageAndPhotos()
    {
        ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
        settle();
        QDir().mkpath(photos);
        QImage photo(400, 300, QImage::Format_RGB32);
        const QRgb bands[] = {qRgb(210, 40, 30), qRgb(30, 150, 60), qRgb(40, 70, 220), qRgb(240, 200, 50)};
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, bands[x * 4 / photo.width()]);
        ASSERT_TRUE(photo.save(photos + QStringLiteral("/beach.png")));
        QObject* picker = item(QStringLiteral("homePage"))->findChild<QObject*>(QStringLiteral("homePhotoPicker"));
        ASSERT_TRUE(picker);
        picker->setProperty("currentFolder", QUrl::fromLocalFile(photos));
        ASSERT_TRUE(waitForRest(window));
    }
    // A click in the window that shows `target`: the page's, or the
    // chooser's own.
    void clickAt(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->window());
        QTest::mouseClick(target->window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // An item of the page's overlay, or of Qt's dialog in the chooser's window.
    QQuickItem* inOverlay(const QString& name) const
    {
        QQuickItem* found = findItem(window.contentItem(), name);
        return found ? found : findItem(pictureChooserContent(), name);
    }
    // The photo heads the list. The dialog may first list the folder it
    // started in, and its rows are rebuilt when the photos' folder arrives.
    bool photoListed() const
    {
        QQuickItem* first = inOverlay(QStringLiteral("fileDialogDelegate0"));
        return first && first->property("file").toUrl().fileName() == QStringLiteral("beach.png");
    }
    bool dialogShown() const
    {
        QQuickItem* list = inOverlay(QStringLiteral("fileDialogListView"));
        return list && list->isVisible();
    }
    // Qt's dialog in the chooser's window, its rows laid out and still: a
    // tap lands on the row or button it is aimed at.
    static bool chooserAtRest()
    {
        QQuickItem* content = pictureChooserContent();
        return content && waitForRest(*content->window());
    }

    const QString photos = dirs.appDataDir() + QStringLiteral("/Pictures");
};

// The photo tile opens Qt's own chooser inside the window; the photo picked
// there goes on to the colour dialog and, confirmed, to the creation page.
TEST_F(HomeChooser, ThePhotoTileOpensTheChooserAndAPickedPhotoReachesTheCreationPage)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    QQuickItem* entry = item(QStringLiteral("createSceneFromImageEntry"));
    ASSERT_TRUE(entry);
    ASSERT_NO_FATAL_FAILURE(clickAt(entry));
    ASSERT_EVENTUALLY(dialogShown(), 5000);
    ASSERT_EVENTUALLY(photoListed(), 5000);
    ASSERT_TRUE(chooserAtRest());
    grab(QStringLiteral("chooser"));
    ASSERT_TRUE(photoListed());
    ASSERT_NO_FATAL_FAILURE(clickAt(inOverlay(QStringLiteral("fileDialogDelegate0"))));
    ASSERT_NO_FATAL_FAILURE(clickAt(itemWithText(pictureChooserContent(), QStringLiteral("Open"))));
    ASSERT_EVENTUALLY(!dialogShown(), 5000);

    ASSERT_EVENTUALLY(item(QStringLiteral("paletteConfirm")) && item(QStringLiteral("paletteConfirm"))->isVisible(), 10000);
    EXPECT_FALSE(logs.contains(QStringLiteral("Error selecting image")));
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    EXPECT_GE(home->pendingColors().size(), 2);
    // The chooser's modal window holds the page's input until it is gone;
    // the colour dialog is tapped once it is laid out in the page's window.
    ASSERT_EVENTUALLY(!pictureChooserContent(), 5000);
    ASSERT_TRUE(waitForRest(window));
    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("paletteConfirm"))));
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/finish-create-scene"), 5000);
}

// A scene playing on the lights, then Create from Photo and back from the
// creation page: the lights go back to the scene, and its tile shows it
// selected and playing again (it once stayed unselected, its pause control
// gone).
TEST_F(HomeChooser, BackFromCreatingAScenePutsThePlayingSceneBackOnTheLightsAndItsTile)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    const QList<QColor> palette{QColor(255, 120, 0), QColor(90, 0, 200), QColor(0, 160, 90), QColor(250, 30, 60),
                                QColor(40, 110, 255)};
    SceneManager::instance().addScene(SceneModel({.id = 380,
                                                  .name = QStringLiteral("Ember"),
                                                  .colorDataList = ColorListExtension::toXyyColorDataList(palette),
                                                  .brightness = 0.8,
                                                  .speed = 6,
                                                  .type = SceneType::gradient}));
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const QPointer<QQuickItem> tile = item(QStringLiteral("sceneTile:380"));
    ASSERT_EVENTUALLY(tile && loadedItem(tile), 3000);
    const auto playControl = [&]() -> QString {
        QQuickItem* control = tile ? findItem(tile, QStringLiteral("scenePlayControl")) : nullptr;
        return control && control->isVisible() ? control->property("name").toString() : QString();
    };
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(tile, QStringLiteral("sceneTap"))));
    ASSERT_EVENTUALLY(row->currentSceneId() == 380 && playControl() == QStringLiteral("play"), 3000);
    ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
    ASSERT_NO_FATAL_FAILURE(clickAt(findItem(tile, QStringLiteral("scenePlayControl"))));
    DrivenTime{clock, settle, 20ms}.runFor(600ms);
    ASSERT_EVENTUALLY(playControl() == QStringLiteral("pause"), 3000);
    std::vector<SimulatedLight::State> playing;
    for (SimulatedLight* light : lights.lights) {
        ASSERT_TRUE(light->state().scenePlaying && light->state().scenePlay);
        playing.push_back(light->state());
    }

    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
    ASSERT_EVENTUALLY(dialogShown(), 5000);
    ASSERT_EVENTUALLY(photoListed(), 5000);
    ASSERT_TRUE(chooserAtRest());
    ASSERT_NO_FATAL_FAILURE(clickAt(inOverlay(QStringLiteral("fileDialogDelegate0"))));
    ASSERT_NO_FATAL_FAILURE(clickAt(itemWithText(pictureChooserContent(), QStringLiteral("Open"))));
    ASSERT_EVENTUALLY(item(QStringLiteral("paletteConfirm")) && item(QStringLiteral("paletteConfirm"))->isVisible(), 10000);
    // The chooser's modal window holds the page's input until it is gone;
    // the colour dialog is tapped once it is laid out in the page's window.
    ASSERT_EVENTUALLY(!pictureChooserContent(), 5000);
    ASSERT_TRUE(waitForRest(window));
    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("paletteConfirm"))));
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/finish-create-scene"), 5000);
    ASSERT_EVENTUALLY(item(QStringLiteral("createSceneBack")) && item(QStringLiteral("createSceneBack"))->isVisible(), 5000);
    ASSERT_EVENTUALLY(routesAtRest(window.rootObject(), navigator), 5000);
    DrivenTime{clock, settle, 20ms}.runFor(600ms); // the palette on the lights
    ASSERT_TRUE(waitForRest(window));
    ASSERT_NE(lights.lights[0]->state().colors, playing[0].colors) << "the preview reached the lights";

    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneBack"))));
    ASSERT_EVENTUALLY(navigator.currentRoute() == QStringLiteral("/"), 5000);
    DrivenTime{clock, settle, 20ms}.runFor(1s);
    for (std::size_t i = 0; i < 3; ++i) {
        const SimulatedLight::State& now = lights.lights[i]->state();
        EXPECT_TRUE(now.scenePlaying) << i;
        EXPECT_EQ(now.colors, playing[i].colors) << i;
        EXPECT_EQ(now.scenePlay, playing[i].scenePlay) << i;
    }
    EXPECT_EQ(row->currentSceneId(), 380);
    ASSERT_EVENTUALLY(tile && std::abs(tile->width() - 152) < 0.5, 3000);
    ASSERT_EVENTUALLY_EQ(playControl(), QStringLiteral("pause"), 3000);
}

// Qt's own chooser opens in a window of its own, wide enough for its rows:
// a file's size and date stand side by side (in the 420-point page window
// the size was drawn over the date), the picture filter shows whole, and the
// keyboard alone picks the photo.
TEST_F(HomeChooser, TheChoosersOwnWindowShowsWholeRowsAndFilterAndTheKeyboardPicks)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
    ASSERT_EVENTUALLY(dialogShown(), 5000);
    ASSERT_EVENTUALLY(photoListed(), 5000);
    ASSERT_TRUE(chooserAtRest());
    QPointer<QQuickItem> chooser = pictureChooserContent();
    ASSERT_TRUE(chooser) << "Qt's dialog opens in the chooser's own window";
    QQuickWindow* own = chooser->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(own));
    EXPECT_GE(own->width(), 600);

    // The row's texts, each clear of the others and inside the list, and
    // dark on the chosen row's pale tint (they were white on it).
    QPointer<QQuickItem> list = inOverlay(QStringLiteral("fileDialogListView"));
    QPointer<QQuickItem> row = inOverlay(QStringLiteral("fileDialogDelegate0"));
    ASSERT_TRUE(list && row);
    ASSERT_TRUE(row->property("highlighted").toBool());
    auto* tint = row->property("background").value<QQuickItem*>();
    ASSERT_TRUE(tint && tint->isVisible());
    const QColor paper = tint->property("color").value<QColor>();
    QList<QRectF> texts;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        if (!at->isVisible())
            return;
        if (at->metaObject()->indexOfProperty("truncated") >= 0 && !at->property("text").toString().isEmpty()) {
            EXPECT_FALSE(at->property("truncated").toBool()) << at->property("text").toString().toStdString();
            const QColor ink = at->property("color").value<QColor>();
            EXPECT_GT(std::abs(ink.lightnessF() - paper.lightnessF()), 0.4)
                << ink.name().toStdString() << " on " << paper.name().toStdString();
            texts.append(QRectF(at->mapToScene(QPointF(0, 0)), QSizeF(at->property("contentWidth").toReal(), at->height())));
        }
        for (QQuickItem* child : at->childItems())
            collect(child);
    };
    collect(row);
    ASSERT_EQ(texts.size(), 3) << "the name, the size and the date";
    const QRectF inside(list->mapToScene(QPointF(0, 0)), list->size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(inside.contains(texts[i])) << i;
        for (int j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " over " << j;
    }
    // The filter box holds the whole filter.
    QObject* pictures = item(QStringLiteral("homePage"))->findChild<QObject*>(QStringLiteral("homePictureChooser"));
    ASSERT_TRUE(pictures);
    const QString filter = pictures->property("nameFilters").toStringList().value(0);
    std::function<QQuickItem*(QQuickItem*)> box = [&](QQuickItem* at) -> QQuickItem* {
        if (at->isVisible() && at->property("displayText").toString() == filter)
            return at;
        for (QQuickItem* child : at->childItems())
            if (QQuickItem* found = box(child))
                return found;
        return nullptr;
    };
    QQuickItem* filterBox = box(chooser);
    ASSERT_TRUE(filterBox);
    auto* filterText = filterBox->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(filterText);
    EXPECT_LE(filterText->property("contentWidth").toReal(),
              filterText->width() - filterText->property("leftPadding").toReal() - filterText->property("rightPadding").toReal() + 0.5);

    // The keyboard: down to the photo, Return opens it.
    own->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(own));
    QTest::keyClick(own, Qt::Key_Down);
    QTest::keyClick(own, Qt::Key_Return);
    ASSERT_EVENTUALLY(!dialogShown(), 5000);
    ASSERT_EVENTUALLY(item(QStringLiteral("paletteConfirm")) && item(QStringLiteral("paletteConfirm"))->isVisible(), 10000);
    EXPECT_FALSE(pictureChooserContent()) << "the chooser's window goes with the dialog";
}

// A picture that does not decode, picked in the chooser: the user reads the
// short message the feedback page gives such a picture, and no dialog opens.
TEST_F(HomeChooser, APictureThatDoesNotDecodeSaysSoInsteadOfNothing)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    QByteArray noise(8192, '\0');
    QRandomGenerator random(79);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    const QByteArray png = filledPng(QColor(30, 150, 60), {400, 300});
    struct Case {
        const char* file;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {{"noise.jpg", noise}, {"cut.png", png.left(png.size() / 2)}};
    QObject* picker = item(QStringLiteral("homePage"))->findChild<QObject*>(QStringLiteral("homePhotoPicker"));
    ASSERT_TRUE(picker);
    QSignalSpy requested(&AppSnackbar::instance(), &AppSnackbar::requested);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = photos + QLatin1Char('/') + QString::fromLatin1(c.file).section(QLatin1Char('.'), 0, 0);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        file.close();
        picker->setProperty("currentFolder", QUrl::fromLocalFile(folder));
        requested.clear();

        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
        ASSERT_EVENTUALLY(dialogShown(), 5000);
        ASSERT_EVENTUALLY(inOverlay(QStringLiteral("fileDialogDelegate0"))
                              && inOverlay(QStringLiteral("fileDialogDelegate0"))->property("file").toUrl().fileName()
                                  == QLatin1String(c.file),
                          5000);
        ASSERT_TRUE(chooserAtRest());
        ASSERT_NO_FATAL_FAILURE(clickAt(inOverlay(QStringLiteral("fileDialogDelegate0"))));
        ASSERT_NO_FATAL_FAILURE(clickAt(itemWithText(pictureChooserContent(), QStringLiteral("Open"))));
        ASSERT_EVENTUALLY(!dialogShown(), 5000);

        ASSERT_EVENTUALLY(requested.count() == 1 && item(QStringLiteral("snackbarMessage")), 10000);
        EXPECT_EQ(item(QStringLiteral("snackbarMessage"))->property("text").toString(),
                  tr(QStringLiteral("feedback_image_unreadable")));
        EXPECT_TRUE(logs.contains(QStringLiteral("Error selecting image: ")));
        settle();
        EXPECT_FALSE(item(QStringLiteral("paletteCard")));
        EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/"));
    }
    grab(QStringLiteral("photo_unreadable"));
}

// The add sheet's album item opens the same chooser; cancelling it leaves
// the page as it was.
TEST_F(HomeChooser, TheAddSheetsAlbumItemOpensTheChooserAndCancellingChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    QQuickItem* add = item(QStringLiteral("headerAdd"));
    ASSERT_NO_FATAL_FAILURE(clickAt(add));
    ASSERT_EVENTUALLY(inOverlay(QStringLiteral("addSceneFromAlbum")) && inOpenedPopup(inOverlay(QStringLiteral("addSceneFromAlbum"))), 2000);
    ASSERT_TRUE(waitForRest(window)); // slid in
    ASSERT_NO_FATAL_FAILURE(clickAt(inOverlay(QStringLiteral("addSceneFromAlbum"))));
    ASSERT_EVENTUALLY(dialogShown(), 5000);
    ASSERT_TRUE(chooserAtRest());
    ASSERT_NO_FATAL_FAILURE(clickAt(itemWithText(pictureChooserContent(), QStringLiteral("Cancel"))));
    ASSERT_EVENTUALLY(!dialogShown(), 5000);
    settle();
    EXPECT_FALSE(item(QStringLiteral("paletteCard")));
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/"));
    EXPECT_FALSE(logs.contains(QStringLiteral("Error selecting image")));
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                    .entryList({QStringLiteral("picked_photo_*")})
                    .isEmpty());
}

// Qt's own chooser in the user's language: its buttons from Qt's catalogues,
// its filter label and the picture filter from quorvel's tables; in Arabic
// the whole dialog reads right to left. The dialog is built when it first
// opens, so each language opens it afresh on a page of its own.
struct ChooserLanguage {
    const char* locale;
    const char* open;
    const char* cancel;
    const char* filter;
    const char* images;
    bool mirrored;
};

void PrintTo(const ChooserLanguage& c, std::ostream* os)
{
    *os << c.locale;
}

class HomeChooserInLanguage : public HomeChooser, public ::testing::WithParamInterface<ChooserLanguage> {
protected:
    // The visible item below `from` that shows `text`, whatever it is.
    static QQuickItem* showing(QQuickItem* from, const QString& text)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->property("text").toString() == text)
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = showing(child, text))
                return found;
        }
        return nullptr;
    }
    static qreal centreX(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, 0)).x(); }
};

TEST_P(HomeChooserInLanguage, QtsChooserSpeaksTheUsersLanguageAndFollowsItsDirection)
{
    const ChooserLanguage& c = GetParam();
    LocaleGuard restore;
    Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
    ASSERT_EVENTUALLY(dialogShown(), 5000);
    ASSERT_EVENTUALLY(photoListed(), 5000);
    ASSERT_TRUE(chooserAtRest());
    grab(QStringLiteral("chooser_") + QLatin1String(c.locale));

    QQuickItem* chooser = pictureChooserContent();
    ASSERT_TRUE(chooser) << "Qt's dialog opens in the chooser's own window";
    QPointer<QQuickItem> open = itemWithText(chooser, QString::fromUtf8(c.open));
    QPointer<QQuickItem> cancel = itemWithText(chooser, QString::fromUtf8(c.cancel));
    QPointer<QQuickItem> filter = showing(chooser, QString::fromUtf8(c.filter));
    ASSERT_TRUE(open);
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(filter);
    QObject* pictures = item(QStringLiteral("homePage"))->findChild<QObject*>(QStringLiteral("homePictureChooser"));
    ASSERT_TRUE(pictures);
    const QStringList filters = pictures->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QString::fromUtf8(c.images) + QStringLiteral(" (*.png"))) << filters[0].toStdString();
    EXPECT_TRUE(showing(chooser, filters[0])) << "the filter box shows the picture filter";

    // Mirrored, the buttons stand left of the filter label; otherwise right.
    EXPECT_EQ(open->property("mirrored").toBool(), c.mirrored);
    EXPECT_EQ(centreX(open) < centreX(filter), c.mirrored);
    EXPECT_EQ(centreX(open) < centreX(cancel), !c.mirrored);

    ASSERT_NO_FATAL_FAILURE(clickAt(cancel));
    ASSERT_EVENTUALLY(!dialogShown(), 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HomeChooserInLanguage,
    ::testing::Values(ChooserLanguage{"de_DE", "Öffnen", "Abbrechen", "Filter", "Bilder", false},
                      ChooserLanguage{"zh_CN", "打开", "取消", "筛选", "图片", false},
                      ChooserLanguage{"ar_AE", "افتح", "ألغِ", "تصفية", "الصور", true}),
    [](const ::testing::TestParamInfo<ChooserLanguage>& info) { return std::string(info.param.locale); });

// A QML module the chooser needs that is not installed: the tap is logged
// with what is missing, no dialog opens and the program carries on.
TEST_F(HomeChooser, AMissingModuleIsLoggedAndTheChooserStaysShut)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    const QPointer<QObject> chooser
        = item(QStringLiteral("homePage"))->findChild<QObject*>(QStringLiteral("homePictureChooser"));
    ASSERT_TRUE(chooser);
    chooser->setProperty("requiredModules", QStringList{QStringLiteral("Qt.labs.folderlistmodel"),
                                                        QStringLiteral("Qt.labs.notinstalledhere")});
    ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
    ASSERT_EVENTUALLY(logs.contains(QStringLiteral("Error selecting image: missing QML module Qt.labs.notinstalledhere")),
                      3000);
    // The tap was answered with that line instead of opening anything.
    settle();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(item(QStringLiteral("paletteCard")));
    // The offered formats are those a plug-in here reads.
    ASSERT_TRUE(chooser);
    const QStringList filters = chooser->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains(QLatin1String("*.png")));
    EXPECT_EQ(filters[0].contains(QLatin1String("*.heic")), QImageReader::supportedImageFormats().contains("heic"));
}

// Held past the long-press time and dragged up, a light's tile keeps the
// pointer: the page and the row stay put, the bubble follows and every
// step is written to the light, not only the value at release.
TEST_F(HomePageInShell, ATileBrightnessDragKeepsThePointerAndWritesEveryStep)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    settle();
    BleDevice* light = devices[0];
    QQuickItem* tile = item(QStringLiteral("stripItem:") + light->id());
    const QPointer<QQuickItem> page = item(QStringLiteral("homeScroll"));
    const QPointer<QQuickItem> strip = item(QStringLiteral("deviceStrip"));
    ASSERT_TRUE(tile && page && strip);
    const QPointer<QQuickItem> percent = findItem(tile, QStringLiteral("percentText"));
    ASSERT_TRUE(percent);
    const qreal pageY = page->property("contentY").toReal();
    const qreal stripX = strip->property("contentX").toReal();
    const double start = light->brightness();
    QList<double> written;
    QObject::connect(light, &BleDevice::brightnessChanged, light, [&] { written << light->brightness(); });

    const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    DrivenTime{clock, settle, 20ms}.runFor(800ms); // long press, then the bubble
    QStringList bubbles;
    for (int step = 1; step <= 22; ++step) {
        QTest::mouseMove(&window, at - QPoint(0, 2 * step), 10);
        settle();
        ASSERT_TRUE(percent) << step;
        bubbles << percent->property("text").toString();
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at - QPoint(0, 44));
    settle();
    ASSERT_TRUE(page && strip);

    EXPECT_EQ(page->property("contentY").toReal(), pageY) << "the page did not scroll";
    EXPECT_EQ(strip->property("contentX").toReal(), stripX);
    // 44 px up from `start`: the mapping's own result.
    const double expected = BrightnessMapper::trackRatioToBrightness(
        BrightnessMapper::brightnessToTrackRatio(start) + 44.0 / TileBrightnessDrag::kDragExtent);
    EXPECT_NEAR(light->brightness(), expected, 1e-9);
    // The light's own answers come back rounded to its byte: only the
    // values above the start count as steps written by the drag.
    QSet<double> steps;
    for (double value : written) {
        if (value > start + 0.005)
            steps.insert(value);
    }
    EXPECT_GE(steps.size(), 10) << "every step is written, not only the last";
    EXPECT_EQ(bubbles.last(), BrightnessMapper::formatPercentText(expected));
    EXPECT_NE(bubbles.first(), bubbles.last()) << "the bubble followed the pointer";
}

// A press that moves past the touch slop before the long-press time is no
// long press, however its moves are spaced and whichever view (the tile's
// tap area, the row of lights, the page) holds the pointer by then: resting
// and letting go afterwards writes nothing to the light. Held still, the same
// tile still starts the drag.
TEST_F(HomePageInShell, APressThatMovesBeforeTheLongPressTimeNeverSetsTheBrightness)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    settle();
    BleDevice* light = devices[0];
    const double start = light->brightness();
    QList<double> written;
    QObject::connect(light, &BleDevice::brightnessChanged, light, [&] { written << light->brightness(); });

    struct Step { int afterMs; int dx, dy; };
    struct Case { const char* what; std::vector<Step> steps; };
    const Case cases[] = {
        {"one 40 px move at 70 ms", {{70, 0, 40}}},
        {"one 40 px move within 60 ms", {{50, 0, 40}}},
        {"5 px steps every 70 ms to 30 px", {{70, 0, 5}, {70, 0, 5}, {70, 0, 5}, {70, 0, 5}, {70, 0, 5}, {70, 0, 5}}},
        {"12 px steps every 60 ms", {{60, 0, 12}, {60, 0, 12}, {60, 0, 12}, {60, 0, 12}}},
        {"one 30 px move after 150 ms", {{150, 0, 30}}},
        {"up, which the page takes", {{70, 0, -40}}},
        {"sideways, which the row takes", {{70, 40, 0}}},
        {"away and back before the time", {{70, 0, 30}, {70, 0, -30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QQuickItem> tile = item(QStringLiteral("stripItem:") + light->id());
        ASSERT_TRUE(tile);
        QPointer<TileBrightnessDrag> drag = tile->findChild<TileBrightnessDrag*>();
        ASSERT_TRUE(drag);
        const double before = light->brightness();
        QPoint at = tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        std::chrono::milliseconds passed{0};
        for (const Step& step : c.steps) {
            const std::chrono::milliseconds after{step.afterMs};
            DrivenTime{clock, settle, 10ms}.runFor(after);
            passed += after;
            at += QPoint(step.dx, step.dy);
            QTest::mouseMove(&window, at, step.afterMs);
            settle();
        }
        DrivenTime{clock, settle, 20ms}.runFor(1000ms - passed); // at rest past the long-press time
        ASSERT_TRUE(drag);
        EXPECT_FALSE(drag->adjusting());
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
        DrivenTime{clock, settle, 20ms}.runFor(300ms);
        EXPECT_TRUE(written.isEmpty()) << written.size() << " writes, the last " << written.value(written.size() - 1);
        EXPECT_EQ(light->brightness(), before);
        written.clear();
        // The row and the page back at rest for the next case.
        DrivenTime{clock, settle, 20ms}.runFor(1000ms);
        ASSERT_TRUE(waitForRest(window));
    }

    // Held still for the long-press time, the drag starts and writes.
    QPointer<QQuickItem> tile = item(QStringLiteral("stripItem:") + light->id());
    ASSERT_TRUE(tile);
    const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    DrivenTime{clock, settle, 20ms}.runFor(800ms);
    for (int step = 1; step <= 11; ++step) {
        QTest::mouseMove(&window, at - QPoint(0, 2 * step), 10);
        settle();
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at - QPoint(0, 22));
    settle();
    EXPECT_GT(light->brightness(), start + 0.05) << "22 px up from " << start;
}

// In edit mode a scene tile held and dragged one column on lands there: the
// row does not scroll instead, and the stored order changes.
TEST_F(HomePageInShell, AHeldSceneTileDraggedInEditModeIsStoredInItsNewPlace)
{
    ASSERT_NO_FATAL_FAILURE(showLongRow());
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    home->setEditMode(true);
    settle();
    const QPointer<QQuickItem> sceneRow = item(QStringLiteral("sceneRow"));
    ASSERT_TRUE(sceneRow);
    const qreal rowX = sceneRow->property("contentX").toReal();
    const auto order = [] {
        QList<int> ids;
        for (const SceneModel& scene : SceneManager::instance().scenes())
            ids << scene.id();
        return ids;
    };
    const QList<int> before = order();
    ASSERT_EQ(before.mid(0, 4), (QList<int>{400, 401, 402, 403}));
    ASSERT_NO_FATAL_FAILURE(dragSceneTileOneColumnOn(400));
    EXPECT_EQ(sceneRow->property("contentX").toReal(), rowX) << "the row did not scroll";
    const QList<int> after = order();
    EXPECT_EQ(after.mid(0, 4), (QList<int>{401, 402, 400, 403}));
    home->setEditMode(false);
    settle();
}

// The row's other writes refused by the database (a full disk): a tile
// dragged to a new place in edit mode goes back, a copy is not added, a
// deleted scene stays; each time the user is told why, and the row shows
// what is stored.
TEST_F(HomePageInShell, SceneRowChangesTheDatabaseRefusesSaySoAndLeaveTheRowAsStored)
{
    ASSERT_NO_FATAL_FAILURE(showLongRow());
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    const auto order = [](const QList<SceneModel>& scenes) {
        QList<int> ids;
        for (const SceneModel& scene : scenes)
            ids << scene.id();
        return ids;
    };
    const auto stored = [&] {
        SceneManager reloaded;
        reloaded.initialize(*database);
        return order(reloaded.scenes());
    };
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    const auto shown = [this](const char* name) { return shownItem(window.contentItem(), QLatin1String(name)); };
    QSignalSpy requested(&AppSnackbar::instance(), &AppSnackbar::requested);
    // Each refusal on the snackbar, as the user reads it.
    const auto toldWhy = [&] {
        EXPECT_TRUE(waitUntil([&] { return requested.count() == 1 && shown("snackbarMessage"); }, 3000));
        if (QQuickItem* message = shown("snackbarMessage")) {
            EXPECT_EQ(shown("snackbarTitle")->property("text").toString(), tr(QStringLiteral("Error")));
            EXPECT_EQ(message->property("text").toString(), tr(QStringLiteral("failure_storage_full")));
        }
        requested.clear();
    };
    const QList<int> before = order(SceneManager::instance().scenes());
    const auto refuse = [this](const char* when) { refuseAsFullDisk(*database, when); };

    home->setEditMode(true);
    settle();
    refuse("UPDATE OF sort_order ON scenes");
    ASSERT_NO_FATAL_FAILURE(dragSceneTileOneColumnOn(400));
    toldWhy();
    EXPECT_EQ(order(SceneManager::instance().scenes()), before);
    EXPECT_EQ(stored(), before);
    QQuickItem* first = item(QStringLiteral("sceneColumn0"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(findItem(first, QStringLiteral("sceneTile:400"))) << "the tile is back in its place";
    home->setEditMode(false);
    settle();
    roomAgain(*database);

    // The more sheet's copy and delete on the first scene (given a speed, which a copy must have).
    SceneModelFields fields = SceneManager::instance().scenes().first().fields();
    fields.speed = 6;
    SceneManager::instance().updateScene(SceneModel(fields));
    settle();
    auto row = ServiceRegistry::instance().find<HomeSceneController>();
    ASSERT_TRUE(row);
    const auto openSheet = [&] {
        if (row->currentSceneId() != 400) {
            ASSERT_NO_FATAL_FAILURE(clickAt(findItem(item(QStringLiteral("sceneTile:400")), QStringLiteral("sceneTap"))));
            ASSERT_EVENTUALLY(shown("sceneMore"), 2000);
        }
        ASSERT_TRUE(waitForRest(window)); // the tile widened and laid out
        ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMore")));
        ASSERT_EVENTUALLY(shown("sceneMoreDelete") && inOpenedPopup(shown("sceneMoreDelete")), 2000);
        ASSERT_TRUE(waitForRest(window)); // the sheet in place
    };
    refuse("INSERT ON scenes");
    ASSERT_NO_FATAL_FAILURE(openSheet());
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMoreCopy")));
    ASSERT_EVENTUALLY(shown("sceneNameSave") && shown("sceneNameField")->hasActiveFocus(), 2000);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    typeText(window, QStringLiteral("Harbour"));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameSave")));
    toldWhy();
    EXPECT_EQ(order(SceneManager::instance().scenes()), before);
    EXPECT_EQ(stored(), before);
    // The name as typed is still on screen, to save again or to cancel.
    ASSERT_EVENTUALLY(shown("sceneNameField"), 2000);
    EXPECT_EQ(shown("sceneNameField")->property("text").toString(), QStringLiteral("Harbour"));
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneNameCancel")));
    ASSERT_EVENTUALLY(!shown("sceneNameField"), 2000);
    roomAgain(*database);

    // A refused delete leaves the scene on the lights and selected.
    refuse("DELETE ON scenes");
    ASSERT_EVENTUALLY(!shown("sceneMoreDelete"), 2000);
    ASSERT_NO_FATAL_FAILURE(openSheet());
    for (BleDevice* device : devices)
        ASSERT_TRUE(device->sceneViewModel() && device->sceneViewModel()->scene().id() == 400);
    ASSERT_NO_FATAL_FAILURE(clickAt(shown("sceneMoreDelete")));
    toldWhy();
    EXPECT_EQ(order(SceneManager::instance().scenes()), before);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(item(QStringLiteral("sceneTile:400")));
    EXPECT_EQ(row->currentSceneId(), 400);
    for (BleDevice* device : devices) {
        ASSERT_TRUE(device->sceneViewModel()) << "still bound";
        EXPECT_EQ(device->sceneViewModel()->scene().id(), 400);
    }

    // Edit mode's delete bar, with the scene selected.
    ASSERT_EVENTUALLY(!shown("sceneMoreDelete"), 2000);
    home->setEditMode(true);
    settle();
    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:400"))), 2000);
    ASSERT_NO_FATAL_FAILURE(clickAt(loadedItem(item(QStringLiteral("sceneTile:400")))));
    ASSERT_EVENTUALLY(row->selectedSceneIds().contains(400), 2000);
    ASSERT_EVENTUALLY(shown("homeDeleteBar"), 2000);
    QQuickItem* bar = shown("homeDeleteBar");
    QTest::mouseClick(&window, Qt::LeftButton, {}, bar->mapToScene(QPointF(bar->width() / 2, 30)).toPoint());
    toldWhy();
    EXPECT_EQ(order(SceneManager::instance().scenes()), before);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(row->selectedSceneIds().contains(400)) << "still selected";
    EXPECT_EQ(row->currentSceneId(), 400);
    home->setEditMode(false);
    settle();
}

// A name on two lines: the light's state stays between the name and the
// switch strip, overlapping neither.
TEST_F(HomePageInShell, ATwoLineNameLeavesTheStateClearOfTheSwitchStrip)
{
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    devices[1]->setName(QStringLiteral("Living room ceiling strip by the window"));
    settle();
    QQuickItem* tile = item(QStringLiteral("stripItem:") + devices[1]->id());
    ASSERT_TRUE(tile);
    QQuickItem* name = findItem(tile, QStringLiteral("tileName"));
    QQuickItem* state = findItem(tile, QStringLiteral("tileStatus"));
    QQuickItem* strip = findItem(tile, QStringLiteral("switchStrip"));
    ASSERT_TRUE(name && state && strip);
    ASSERT_EQ(name->property("lineCount").toInt(), 2);
    ASSERT_FALSE(state->property("text").toString().isEmpty());
    grab(QStringLiteral("two_line_name"));
    const auto top = [](QQuickItem* i) { return i->mapToScene(QPointF(0, 0)).y(); };
    const auto bottom = [](QQuickItem* i) { return i->mapToScene(QPointF(0, i->height())).y(); };
    EXPECT_LE(bottom(state), top(strip) + 0.5);
    EXPECT_LE(bottom(name), top(state) + 0.5);
    EXPECT_GE(state->height(), state->property("implicitHeight").toReal() - 0.5);
    EXPECT_GE(name->height(), name->property("implicitHeight").toReal() - 0.5);
}

// ---- a room's count and a normal tile's place ------------------------------

namespace {

// The home tab over the room "Den", which holds the first two lights: the
// room registry over the test's database, and the page built anew to read it.
class HomeWithRoom : public HomePageInShell {
protected:
    void showRoom()
    {
        DriftAreaDao dao(*database);
        dao.upsertArea({.id = "den", .name = "Den", .iconKey = "sofa", .sortOrder = 1, .activeRhythmMode = "off",
                        .brightness = 0.5, .createdAt = 1000, .updatedAt = 1000});
        dao.assignDevicesToArea(QStringLiteral("den"), {devices[0]->id(), devices[1]->id()});
        rooms->onInit();
        ServiceRegistry::instance().put<AreaManager>(rooms, {}, true);
        window.setSource({});
        settle();
        window.setSource(mainQmlUrl());
        ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EVENTUALLY(item(QStringLiteral("homePage")), 5000);
    }
    // A tap on the item's centre, the page scrolled to show it first.
    void tapItem(const QString& name)
    {
        QPointer<QQuickItem> target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        QQuickItem* page = item(QStringLiteral("homeScroll"));
        ASSERT_TRUE(page);
        const QPointF centre = target->mapToItem(page, QPointF(target->width() / 2, target->height() / 2));
        if (centre.y() < 40 || centre.y() > page->height() - 40) {
            const qreal most = std::max(0.0, page->property("contentHeight").toReal() - page->height());
            const qreal wanted = page->property("contentY").toReal() + centre.y() - page->height() / 2;
            page->setProperty("contentY", std::clamp(wanted, 0.0, most));
            ASSERT_TRUE(waitForFrame(window));
        }
        ASSERT_TRUE(target) << name.toStdString();
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    QString roomCount() const
    {
        QQuickItem* count = item(QStringLiteral("areaCardCount"));
        return count ? count->property("text").toString() : QString();
    }

    std::shared_ptr<AreaManager> rooms = std::make_shared<AreaManager>(database.get());
};

} // namespace

// A light deleted in edit mode leaves its room: the room's card counts one
// light less at once (it counted the deleted light until a restart).
TEST_F(HomeWithRoom, ARoomsCardCountsOneLightLessOnceALightIsDeletedInEditMode)
{
    ASSERT_NO_FATAL_FAILURE(showRoom());
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    ASSERT_EVENTUALLY_EQ(roomCount(), QStringLiteral("2 lights"), 3000);

    ASSERT_NO_FATAL_FAILURE(tapItem(QStringLiteral("headerMore")));
    ASSERT_EVENTUALLY(home->mode() == HomePageMode::editing, 3000);
    const QString removed = devices[1]->id();
    ASSERT_EVENTUALLY(item(QStringLiteral("editItem:") + removed), 3000);
    ASSERT_NO_FATAL_FAILURE(tapItem(QStringLiteral("editItem:") + removed));
    ASSERT_EVENTUALLY(shows(QStringLiteral("homeDeleteBar")), 3000);
    QQuickItem* bar = item(QStringLiteral("homeDeleteBar"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, bar->mapToScene(QPointF(bar->width() / 2, 30)).toPoint());
    ASSERT_EVENTUALLY_EQ(DeviceManager::instance().devices().size(), 2, 5000);
    EXPECT_FALSE(DeviceManager::instance().getDevice(removed));

    ASSERT_EVENTUALLY_EQ(roomCount(), QStringLiteral("1 light"), 3000);
    EXPECT_EQ(rooms->getDeviceIdsForArea(QStringLiteral("den")), QStringList{devices[0]->id()});
    EXPECT_EQ(DriftAreaDao(*database).fetchDevicesInArea(QStringLiteral("den")).size(), 1u);
    home->setEditMode(false);
    settle();
}

// Out of edit mode too, a scene tile held and dragged one column on lands
// there and the order is stored; the row does not scroll meanwhile. A drag
// without the hold still scrolls the row and moves no scene.
TEST_F(HomePageInShell, ANormalSceneTileHeldAndDraggedIsStoredInItsNewPlace)
{
    ASSERT_NO_FATAL_FAILURE(showLongRow());
    auto home = ServiceRegistry::instance().find<HomeController>();
    ASSERT_TRUE(home);
    ASSERT_EQ(home->mode(), HomePageMode::normal);
    const QPointer<QQuickItem> sceneRow = item(QStringLiteral("sceneRow"));
    ASSERT_TRUE(sceneRow);
    const qreal rowX = sceneRow->property("contentX").toReal();
    const auto order = [](SceneManager& scenes) {
        QList<int> ids;
        for (const SceneModel& scene : scenes.scenes())
            ids << scene.id();
        return ids.mid(0, 4);
    };
    ASSERT_EQ(order(SceneManager::instance()), (QList<int>{400, 401, 402, 403}));

    ASSERT_NO_FATAL_FAILURE(dragSceneTileOneColumnOn(400));
    ASSERT_TRUE(sceneRow);
    EXPECT_EQ(sceneRow->property("contentX").toReal(), rowX) << "the row did not scroll";
    EXPECT_EQ(order(SceneManager::instance()), (QList<int>{401, 402, 400, 403}));
    SceneManager reloaded;
    reloaded.initialize(*database);
    EXPECT_EQ(order(reloaded), (QList<int>{401, 402, 400, 403})) << "stored";
    EXPECT_FALSE(ServiceRegistry::instance().find<HomeSceneController>()->currentSceneId())
        << "the hold selected nothing";

    // No hold: pressed and moved at once, the row scrolls under the pointer.
    ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:403"))), 3000);
    const QPointer<QQuickItem> tile = loadedItem(item(QStringLiteral("sceneTile:403")));
    const QPoint at = tile->mapToScene(QPointF(52, 58)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    for (int step = 1; step <= 29; ++step)
        QTest::mouseMove(&window, at - QPoint(4 * step, 0), 10);
    EXPECT_GT(sceneRow->property("contentX").toReal(), rowX + 60) << "the row followed the pointer";
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->property("dragging").toBool());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at - QPoint(116, 0));
    settle();
    EXPECT_EQ(order(SceneManager::instance()), (QList<int>{401, 402, 400, 403}));
}

namespace {

// Home, the colour picker, the scene library's gallery and Create from
// Photo on the three lights, as a user goes from one to the other.
class LibraryGallery : public HomeChooser {
protected:
    void atRest(const QString& route)
    {
        ASSERT_EVENTUALLY(navigator.currentRoute() == route && routesAtRest(window.rootObject(), navigator), 10000);
        DrivenTime{clock, settle, 20ms}.runFor(300ms);
    }
    QQuickItem* shown(const char* name) const { return shownItem(window.contentItem(), QLatin1String(name)); }
    // The library's cards in view, in the order the page holds them.
    QList<QQuickItem*> cards() const
    {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (!at->isVisible())
                return;
            if (at->objectName() == QLatin1String("sceneCard") && at->width() > 0)
                found.append(at);
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(window.contentItem());
        return found;
    }

    // Light `index`'s colour picker from its tile: its first marker dragged
    // to `to` (in wheel radii from the centre), then Done.
    void pickColour(std::size_t index, QPointF to)
    {
        QQuickItem* tile = item(QStringLiteral("stripItem:") + devices[index]->id());
        ASSERT_TRUE(tile);
        QTest::mouseClick(&window, Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint());
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/color-picker")));
        // The wheel the picker shows for the light (the palette's on a scene).
        const auto component = [&]() -> ColorWheelComponent* {
            ColorWheelComponent* found = nullptr;
            std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
                if (!at->isVisible())
                    return;
                if (auto* scene = qobject_cast<ColorWheelComponent*>(at);
                    scene && scene->controller() && scene->itemFor(0) && scene->itemFor(0)->takesHits())
                    found = scene;
                for (QQuickItem* child : at->childItems())
                    visit(child);
            };
            visit(window.contentItem());
            return found;
        };
        // A light on a white opens on the white wheel: the colour wheel first.
        ASSERT_EVENTUALLY(item(QStringLiteral("pickerModeButton1")), 5000);
        if (!waitUntil([&] { return component() != nullptr; }, 1000))
            ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("pickerModeButton1"))));
        ASSERT_EVENTUALLY(component(), 5000);
        ColorWheelComponent* scene = component();
        TeardropMarkerItem* marker = scene->itemFor(0);
        const QPointF from = marker->mapToScene(QPointF(marker->width() / 2, marker->height() / 2));
        const QPointF target = scene->mapToScene(QPointF(scene->width() / 2, scene->height() / 2))
                               + to * scene->controller()->wheelRadius();
        QTest::mousePress(&window, Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= 20; ++step) {
            clock.advance(20ms);
            settle();
            QTest::mouseMove(&window, (from + (target - from) * step / 20.0).toPoint());
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, target.toPoint());
        DrivenTime{clock, settle, 20ms}.runFor(400ms);
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("pickerDoneButton"))));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/")));
    }
    // Scene Library → card `n`: the gallery open, its scene on the lights.
    void openCard(int n)
    {
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("sceneLibraryEntry"))));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/scene-pod")));
        ASSERT_EVENTUALLY(cards().size() > n, 10000);
        ASSERT_NO_FATAL_FAILURE(clickAt(cards().at(n)));
        ASSERT_EVENTUALLY(shown("galleryConfirm"), 5000);
        DrivenTime{clock, settle, 20ms}.runFor(600ms);
    }
    void useThisScene()
    {
        ASSERT_NO_FATAL_FAILURE(clickAt(shown("galleryConfirm")));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/")));
        DrivenTime{clock, settle, 20ms}.runFor(1s);
    }
    // Create from Photo up to the creation page, its palette on the lights.
    void createFromPhoto()
    {
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneFromImageEntry"))));
        ASSERT_EVENTUALLY(dialogShown(), 5000);
        ASSERT_EVENTUALLY(photoListed(), 5000);
        ASSERT_NO_FATAL_FAILURE(clickAt(inOverlay(QStringLiteral("fileDialogDelegate0"))));
        ASSERT_NO_FATAL_FAILURE(clickAt(itemWithText(pictureChooserContent(), QStringLiteral("Open"))));
        ASSERT_EVENTUALLY(item(QStringLiteral("paletteConfirm")) && item(QStringLiteral("paletteConfirm"))->isVisible(), 10000);
        // The chooser's modal window holds the page's input until it is gone.
        ASSERT_EVENTUALLY(!pictureChooserContent(), 5000);
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("paletteConfirm"))));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/finish-create-scene")));
        DrivenTime{clock, settle, 20ms}.runFor(600ms);
    }
    // The same, then back from the creation page.
    void createFromPhotoAndCancel()
    {
        ASSERT_NO_FATAL_FAILURE(createFromPhoto());
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneBack"))));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/")));
        DrivenTime{clock, settle, 20ms}.runFor(1s);
    }

    struct Shown {
        SimulatedLight::State light;
        std::optional<int> sceneId; // the scene the app holds the light on
    };
    std::vector<Shown> shownNow() const
    {
        std::vector<Shown> now;
        for (std::size_t i = 0; i < 3; ++i) {
            const SceneViewModel* scene = devices[i]->sceneViewModel();
            now.push_back({lights.lights[i]->state(), scene ? std::optional<int>(scene->scene().id()) : std::nullopt});
        }
        return now;
    }
    // The farthest apart two lights' colour points lie, in xy. A colour
    // written back from the app's record comes as the light reported it, in
    // its answer's coarser form: within a hundredth.
    static double colourDistance(const SimulatedLight::State& a, const SimulatedLight::State& b)
    {
        const auto xy = [](const std::array<std::uint8_t, 4>& w) {
            return QPointF(((w[0] << 8) | w[1]) / 65535.0, ((w[2] << 8) | w[3]) / 65535.0);
        };
        double farthest = 0;
        for (std::size_t p = 0; p < a.colors.size(); ++p) {
            const QPointF off = xy(a.colors[p]) - xy(b.colors[p]);
            farthest = std::max({farthest, std::abs(off.x()), std::abs(off.y())});
        }
        return farthest;
    }
    static void expectSame(const std::vector<Shown>& before, const std::vector<Shown>& after)
    {
        for (std::size_t i = 0; i < 3; ++i) {
            // A light on a preset shows the preset, whatever colours it held last.
            if (before[i].light.scenePlaying && before[i].light.sceneId >= 0)
                EXPECT_EQ(after[i].light.sceneId, before[i].light.sceneId) << "light " << i + 1;
            else
                EXPECT_LT(colourDistance(after[i].light, before[i].light), 0.01) << "light " << i + 1;
            EXPECT_EQ(after[i].light.scenePlaying, before[i].light.scenePlaying) << "light " << i + 1;
            EXPECT_EQ(after[i].light.power, before[i].light.power) << "light " << i + 1;
            EXPECT_NEAR(after[i].light.brightness, before[i].light.brightness, 0.01) << "light " << i + 1;
            EXPECT_EQ(after[i].sceneId, before[i].sceneId) << "light " << i + 1;
        }
    }
};

enum class GalleryEnd { escape, closeControl, useThisSceneThenClose };

struct GalleryCase {
    const char* name;
    GalleryEnd end;
    bool photoBetween;
};

void PrintTo(const GalleryCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibraryGalleryCase : public LibraryGallery, public ::testing::WithParamInterface<GalleryCase> {};

} // namespace

// Light 1 set in the picker, a library scene used, light 1 set again in the
// picker (a Create from Photo session cancelled on the way, in one case),
// then another card of the library: closing its gallery, by Escape or its
// close control, gives the lights back what they showed as it opened. It
// once gave back a record of minutes before (light 1's first colour with
// every light unbound, or the scene of the photo session's time). A scene
// used from a gallery ends that gallery's record: the next gallery closed
// gives back the scene just added.
TEST_P(LibraryGalleryCase, ClosingTheGalleryGivesBackWhatTheLightsShowedAsItOpened)
{
    const GalleryCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ASSERT_NO_FATAL_FAILURE(pickColour(0, QPointF(0.55, 0.2)));
    ASSERT_NO_FATAL_FAILURE(openCard(0));
    ASSERT_NO_FATAL_FAILURE(useThisScene());
    ASSERT_TRUE(devices[1]->sceneViewModel()) << "the scene plays on the lights";
    if (c.photoBetween)
        ASSERT_NO_FATAL_FAILURE(createFromPhotoAndCancel());
    ASSERT_NO_FATAL_FAILURE(pickColour(0, QPointF(-0.5, -0.3)));
    if (c.end == GalleryEnd::useThisSceneThenClose) {
        ASSERT_NO_FATAL_FAILURE(openCard(1));
        ASSERT_NO_FATAL_FAILURE(useThisScene());
    }

    const std::vector<Shown> before = shownNow();
    int sceneFrames = 0;
    const QMetaObject::Connection counting = QObject::connect(
        lights.lights[0], &SimulatedLight::frameReceived, &window, [&sceneFrames](CommandType type, const QByteArray&) {
            sceneFrames += type == CommandType::customScene || type == CommandType::presetScene;
        });
    ASSERT_NO_FATAL_FAILURE(openCard(2));
    QObject::disconnect(counting);
    ASSERT_GT(sceneFrames, 0) << "the preview reached light 1";
    // What each light shows after every colour frame from the close on.
    std::vector<std::vector<SimulatedLight::State>> afterColourFrames(3);
    for (std::size_t i = 0; i < 3; ++i) {
        SimulatedLight* light = lights.lights[i];
        QObject::connect(light, &SimulatedLight::frameReceived, &window,
                         [&afterColourFrames, i, light](CommandType type, const QByteArray&) {
                             if (type == CommandType::color)
                                 afterColourFrames[i].push_back(light->state());
                         });
    }
    if (c.end == GalleryEnd::escape)
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        ASSERT_NO_FATAL_FAILURE(clickAt(shown("galleryClose")));
    ASSERT_EVENTUALLY(!shown("sceneGallery"), 5000);
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/scene-pod"));
    DrivenTime{clock, settle, 20ms}.runFor(1s);
    expectSame(before, shownNow());
    for (std::size_t i = 0; i < 3; ++i) {
        for (const SimulatedLight::State& each : afterColourFrames[i])
            EXPECT_LT(colourDistance(each, before[i].light), 0.01) << "light " << i + 1 << " got other colours";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LibraryGalleryCase,
    ::testing::Values(GalleryCase{"Escape", GalleryEnd::escape, false},
                      GalleryCase{"CloseControl", GalleryEnd::closeControl, false},
                      GalleryCase{"UseThisSceneThenClose", GalleryEnd::useThisSceneThenClose, false},
                      GalleryCase{"CloseControlAfterCreateFromPhoto", GalleryEnd::closeControl, true}),
    [](const ::testing::TestParamInfo<GalleryCase>& info) { return std::string(info.param.name); });

namespace {

enum class OpenPreview { gallery, createFromPhoto };

class QuitDuringPreview : public LibraryGallery, public ::testing::WithParamInterface<OpenPreview> {};

} // namespace

// A quit while a preview is on the lights (the library's gallery on a card,
// Create from Photo on its palette) gives each light back what it showed
// before the preview, as closing the preview would, before the lights are
// released. The lights once kept the preview, and showed it after the next
// start too.
TEST_P(QuitDuringPreview, GivesEachLightItsRecordedStateBeforeReleasingIt)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::vector<Shown> before = shownNow();
    if (GetParam() == OpenPreview::gallery)
        ASSERT_NO_FATAL_FAILURE(openCard(2));
    else
        ASSERT_NO_FATAL_FAILURE(createFromPhoto());
    const std::vector<Shown> previewing = shownNow();
    bool changed = false;
    for (std::size_t i = 0; i < 3; ++i)
        changed = changed || colourDistance(previewing[i].light, before[i].light) > 0.01
                  || previewing[i].light.scenePlaying != before[i].light.scenePlaying
                  || previewing[i].sceneId != before[i].sceneId;
    ASSERT_TRUE(changed) << "the preview is on the lights";

    int lateFrames = 0;
    for (SimulatedLight* light : lights.lights) {
        QObject::connect(light, &SimulatedLight::frameReceived, &window,
                         [light, &lateFrames](CommandType, const QByteArray&) { lateFrames += light->isLinked() ? 0 : 1; });
    }
    // The preview's last value still in its throttle window as the quit
    // comes: what is given back waits for the window to end, and goes out
    // before the release.
    for (BleDevice* device : devices)
        device->setBrightness(0.95);
    // The quit's release of the lights, as the application runs it.
    const auto released = runTask(DeviceManager::instance().releaseLinksForQuit());
    ASSERT_TRUE(DrivenTime(clock, settle, 10ms).runUntil([&] { return released->done; }, 10s));
    EXPECT_FALSE(released->error);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(lights.lights[i]->isLinked()) << "light " << i + 1 << " released";
    EXPECT_EQ(lateFrames, 0);
    expectSame(before, shownNow());
}

INSTANTIATE_TEST_SUITE_P(Previews, QuitDuringPreview,
                         ::testing::Values(OpenPreview::gallery, OpenPreview::createFromPhoto),
                         [](const ::testing::TestParamInfo<OpenPreview>& info) {
                             return std::string(info.param == OpenPreview::gallery ? "Gallery" : "CreateFromPhoto");
                         });

namespace {

enum class DimmedOn { presetFromLibrary, ownGradient };
enum class DimmedEnd { galleryEscape, galleryQuit, createFromPhotoBack, createFromPhotoQuit };

struct DimmedCase {
    const char* name;
    DimmedOn scene;
    DimmedEnd end;
};

void PrintTo(const DimmedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DimmedSceneCase : public LibraryGallery, public ::testing::WithParamInterface<DimmedCase> {
protected:
    // Light `index`'s tile held, then dragged down `pixels`: the light dimmed.
    void dimOnTile(std::size_t index, int pixels)
    {
        QQuickItem* tile = item(QStringLiteral("stripItem:") + devices[index]->id());
        ASSERT_TRUE(tile);
        const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, 40)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        DrivenTime{clock, settle, 20ms}.runFor(800ms);
        for (int step = 1; step <= pixels / 2; ++step) {
            QTest::mouseMove(&window, at + QPoint(0, 2 * step), 10);
            settle();
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(0, pixels));
        DrivenTime{clock, settle, 20ms}.runFor(1s);
    }
};

} // namespace

// A scene the user dimmed (a library preset used, or a scene of their own
// chosen on Home, then a light's tile dragged down) comes back dimmed on its
// scene when a preview ends, by its close or by a quit: the scene's frame
// carries the scene's own brightness, and the brightness the light had
// follows it. It once came back at the scene's full brightness, its
// brightness sent first and the scene after it.
TEST_P(DimmedSceneCase, ALightComesBackOnItsSceneAtTheBrightnessItHad)
{
    const DimmedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (c.scene == DimmedOn::presetFromLibrary) {
        ASSERT_NO_FATAL_FAILURE(openCard(0));
        ASSERT_NO_FATAL_FAILURE(useThisScene());
    } else {
        SceneManager::instance().addScene(SceneModel(
            {.id = 500,
             .name = QStringLiteral("Harbour"),
             .colorDataList = ColorListExtension::toXyyColorDataList(
                 {QColor(255, 120, 0), QColor(200, 0, 120), QColor(80, 0, 200), QColor(0, 80, 200), QColor(0, 200, 200)}),
             .brightness = 0.9,
             .speed = 5,
             .type = SceneType::gradient}));
        settle();
        ASSERT_EVENTUALLY(loadedItem(item(QStringLiteral("sceneTile:500"))), 5000);
        QQuickItem* tap = findItem(item(QStringLiteral("sceneTile:500")), QStringLiteral("sceneTap"));
        ASSERT_TRUE(tap);
        QTest::mouseClick(&window, Qt::LeftButton, {}, tap->mapToScene(QPointF(50, 30)).toPoint());
        DrivenTime{clock, settle, 20ms}.runFor(1s);
    }
    const SceneViewModel* bound = devices[1]->sceneViewModel();
    ASSERT_TRUE(bound);
    ASSERT_EQ(bound->scene().type(),
              c.scene == DimmedOn::presetFromLibrary ? SceneType::preset : SceneType::gradient);
    ASSERT_NO_FATAL_FAILURE(dimOnTile(1, 40));
    const std::vector<Shown> before = shownNow();
    ASSERT_EQ(before[1].sceneId, bound->scene().id());
    ASSERT_LT(before[1].light.brightness, bound->scene().brightness() - 0.1) << "the light is dimmed";
    const double dimmed = devices[1]->brightness();

    if (c.end == DimmedEnd::galleryEscape || c.end == DimmedEnd::galleryQuit)
        ASSERT_NO_FATAL_FAILURE(openCard(2));
    else
        ASSERT_NO_FATAL_FAILURE(createFromPhoto());
    ASSERT_NE(devices[1]->sceneViewModel(), bound) << "the preview is on the lights";
    QByteArray lastBrightnessFrame;
    CommandType lastFrame = CommandType::auth;
    QObject::connect(lights.lights[1], &SimulatedLight::frameReceived, &window,
                     [&](CommandType type, const QByteArray& payload) {
                         lastFrame = type;
                         if (type == CommandType::brightness)
                             lastBrightnessFrame = payload;
                     });
    switch (c.end) {
    case DimmedEnd::galleryEscape:
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!shown("sceneGallery"), 5000);
        break;
    case DimmedEnd::createFromPhotoBack:
        ASSERT_NO_FATAL_FAILURE(clickAt(item(QStringLiteral("createSceneBack"))));
        ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/")));
        break;
    case DimmedEnd::galleryQuit:
    case DimmedEnd::createFromPhotoQuit: {
        const auto released = runTask(DeviceManager::instance().releaseLinksForQuit());
        ASSERT_TRUE(DrivenTime(clock, settle, 10ms).runUntil([&] { return released->done; }, 10s));
        break;
    }
    }
    DrivenTime{clock, settle, 20ms}.runFor(1s);
    expectSame(before, shownNow());
    EXPECT_EQ(lastFrame, CommandType::brightness) << "the brightness last, after the scene";
    // As the light reported it after the drag, in its two-byte form.
    QByteArray reported;
    for (int byte : BrightnessCommand(dimmed, false, true).payload())
        reported.append(char(byte));
    EXPECT_EQ(lastBrightnessFrame.toHex(' '), reported.toHex(' '));
    EXPECT_DOUBLE_EQ(devices[1]->brightness(), dimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DimmedSceneCase,
    ::testing::Values(DimmedCase{"PresetGalleryEscape", DimmedOn::presetFromLibrary, DimmedEnd::galleryEscape},
                      DimmedCase{"PresetGalleryQuit", DimmedOn::presetFromLibrary, DimmedEnd::galleryQuit},
                      DimmedCase{"PresetCreateFromPhotoBack", DimmedOn::presetFromLibrary, DimmedEnd::createFromPhotoBack},
                      DimmedCase{"OwnGradientGalleryEscape", DimmedOn::ownGradient, DimmedEnd::galleryEscape},
                      DimmedCase{"OwnGradientCreateFromPhotoQuit", DimmedOn::ownGradient, DimmedEnd::createFromPhotoQuit}),
    [](const ::testing::TestParamInfo<DimmedCase>& info) { return std::string(info.param.name); });

// Escape closes the gallery first, then the library panel itself when it is
// on top (it once stayed); the lights are left as the gallery gave them.
TEST_F(LibraryGallery, EscapeClosesTheGalleryThenTheLibrary)
{
    ASSERT_NO_FATAL_FAILURE(showPageAndPhotos());
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::vector<Shown> before = shownNow();
    ASSERT_NO_FATAL_FAILURE(openCard(0));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EVENTUALLY(!shown("sceneGallery"), 5000);
    ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/scene-pod")));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(atRest(QStringLiteral("/")));
    EXPECT_EQ(navigator.stack().size(), 1u);
    DrivenTime{clock, settle, 20ms}.runFor(1s);
    expectSame(before, shownNow());
}
