// Every page the interface reaches, in each of the ten languages of the
// message tables, in the real window over simulated lights with scenes, a
// room and a power history: a fixed label is shown whole (never elided) and no
// two shown texts of a page cover each other. Names the user gave (lights,
// scenes, rooms) may still be cut short. Set QUORVEL_GRAB_DIR to keep a
// picture of every page in every language.
#include "core/ble/ble_device.h"
#include "core/devices/device_manager.h"
#include "core/device_connection/device_connection_store.h"
#include "core/registries/area_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/program/program_list_item.h"
#include "features/program/program_routes.h"
#include "features/settings/device_settings_binding.h"
#include "features/settings/settings_routes.h"
#include "l10n/translator.h"
#include "main/app_main.h"
#include "main_window.h"
#include "route/app_navigator.h"
#include "support/eventually.h"
#include "support/quick_test_support.h"
#include "support/route_host_support.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A text on screen: what it reads, where it is drawn in the window, and
// where it was written.
struct ShownText {
    QString text;
    QRectF drawn; // in the window, cut by the window and every clipping parent
    bool cut = false;
    bool name = false; // a name, which may be cut
    QString where;
    bool operator==(const ShownText&) const = default;
};

// Texts that show a name rather than a label: a scene of the library, whose
// card cuts it to one line as the user's own scenes are.
const QStringList kNameTexts{QStringLiteral("cardName")};

double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QString whereWritten(const QQuickItem* item)
{
    const QQmlContext* context = qmlContext(item);
    QString where = context ? context->baseUrl().fileName() : QStringLiteral("?");
    if (!item->objectName().isEmpty())
        where += QLatin1Char('#') + item->objectName();
    return where;
}

// The texts below `root` a user can see: shown, not faded out, not empty.
QList<ShownText> shownTexts(QQuickItem* root, const QRectF& window)
{
    QList<ShownText> found;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || effectiveOpacity(item) <= 0.01)
            return;
        const bool isText = item->inherits("QQuickText");
        if (isText || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            const QString text = item->property("text").toString();
            const QColor colour = item->property("color").value<QColor>();
            if (!text.trimmed().isEmpty() && colour.alpha() > 0) {
                QRectF drawn = item->mapRectToScene(item->boundingRect()) & window;
                for (QQuickItem* up = item->parentItem(); up && !drawn.isEmpty(); up = up->parentItem()) {
                    if (up->clip())
                        drawn &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
                }
                found.append({text, drawn, isText && item->property("truncated").toBool(),
                              kNameTexts.contains(item->objectName()), whereWritten(item)});
            }
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    if (root)
        visit(root);
    return found;
}

// The names the user gave that the pages show.
QStringList userNames()
{
    QStringList names;
    for (const BleDevice* device : DeviceManager::instance().devices())
        names << device->name();
    for (const SceneModel& scene : SceneManager::instance().scenes())
        names << scene.name();
    for (const AreaModel& area : AreaManager::instance().areas())
        names << area.name;
    return names;
}

bool isUserName(const QString& text, const QStringList& names)
{
    for (const QString& name : names) {
        if (!name.isEmpty() && text.contains(name))
            return true;
    }
    return false;
}

QString quoted(const ShownText& shown)
{
    return QStringLiteral("\"%1\" (%2)").arg(QString(shown.text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                           shown.where);
}

// What is wrong with the texts of one page: labels cut short, and texts
// drawn over each other.
QStringList faultsOf(const QList<ShownText>& texts, const QStringList& names)
{
    QStringList faults;
    for (const ShownText& shown : texts) {
        if (shown.cut && !shown.name && !isUserName(shown.text, names))
            faults << QStringLiteral("%1 is cut short").arg(quoted(shown));
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].drawn.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF both = texts[i].drawn & texts[j].drawn;
            // Glyph boxes of neighbouring lines may touch; a pixel is not a cover.
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("%1 overlaps %2").arg(quoted(texts[i]), quoted(texts[j]));
        }
    }
    return faults;
}

// The world a new user with a few lights sees: three simulated lights
// connected, two scenes of their own, a room and thirty days of energy use.
struct World {
    TempAppDirs dirs;
    SimulatedLightSet lights{{SimulatedLightProfile::forIndex(1), SimulatedLightProfile::forIndex(2),
                              SimulatedLightProfile::forIndex(3)}};
    MainWindow window;
    AppMain app{window};
    QList<BleDevice*> devices;
    QString photo;

    void seed()
    {
        for (std::size_t i = 0; i < lights.lights.size(); ++i) {
            BleDevice* device = lights.take(i);
            QCoro::waitFor(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt,
                                              QDateTime::currentDateTime(), std::nullopt});
            devices << device;
        }
        const QList<QColor> warm{QColor(255, 140, 40), QColor(255, 60, 90), QColor(120, 40, 255)};
        int id = 900;
        for (const char* name : {"Evening by the window", "Reading"}) {
            SceneManager::instance().addScene(SceneModel({.id = id++,
                                                          .name = QString::fromUtf8(name),
                                                          .colorDataList = ColorListExtension::toXyyColorDataList(warm),
                                                          .type = SceneType::gradient}));
        }
        AreaManager::instance().saveArea(QStringLiteral("bedroom"), QStringLiteral("Bedroom"), QStringLiteral("bed"),
                                         {devices[0]->id(), devices[1]->id()});
        // About a tenth of a kWh a day: the average sits on an axis tick.
        for (SimulatedLight* light : lights.lights) {
            for (int day = 0; day < SimulatedLight::kEnergyDays; ++day)
                light->mutableState().dailyEnergyRaw[std::size_t(day)] = std::uint32_t(600 + 100 * (day % 9));
            light->mutableState().todayEnergyRaw = 830;
            light->mutableState().totalEnergyRaw = 123456;
            light->mutableState().currentPowerRaw = 52500;
        }
        photo = dirs.root() + QStringLiteral("/photo.png");
        QImage picture(360, 240, QImage::Format_RGB32);
        picture.fill(QColor(255, 140, 40));
        picture.save(photo);
    }
};

// One way in to a page; false when the page could not be opened.
struct Page {
    QString name;
    std::function<bool(World&, AppNavigator&)> open;
    // A sheet or dialog the page opened: only its own texts are looked at,
    // the page below it is covered.
    QString within = {};
    // Taps that undo what the opening did on the tabs, which stay.
    QStringList leaveBy = {};
};

QString deviceId(World& world) { return world.devices.value(0) ? world.devices[0]->id() : QString(); }

// A tap on the middle of the shown item of that name, once the pages are
// at rest; false when there is no such item on screen.
bool tapOn(World& world, AppNavigator& navigator, const QString& name)
{
    QQuickItem* shell = world.window.contentItem();
    if (!waitUntil([&] { return routesAtRest(world.window.rootObject(), navigator); }, 5000)
        || !waitUntil([&] { return findItem(shell, name) && findItem(shell, name)->isVisible(); }, 5000))
        return false;
    QQuickItem* item = findItem(shell, name);
    QTest::mouseClick(&world.window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

// A tab of the main page, tapped in its tab bar, then what `taps` name on it.
Page tab(const QString& name, int index, const QStringList& taps = {})
{
    return {name, [index, taps](World& world, AppNavigator& navigator) {
                if (!tapOn(world, navigator, QStringLiteral("tabItem%1").arg(index)))
                    return false;
                for (const QString& next : taps) {
                    if (!tapOn(world, navigator, next))
                        return false;
                }
                return true;
            }};
}

// A route pushed, then what `taps` name on its page.
Page routeThenTaps(const QString& name, const QString& route, std::function<QVariantMap(World&)> arguments,
                   const QStringList& taps)
{
    return {name, [route, arguments, taps](World& world, AppNavigator& navigator) {
                if (!navigator.pushNamed(route, arguments ? arguments(world) : QVariantMap{}))
                    return false;
                for (const QString& next : taps) {
                    if (!tapOn(world, navigator, next))
                        return false;
                }
                return true;
            }};
}

Page sheet(Page opening, const QString& within, const QStringList& leaveBy = {})
{
    opening.within = within;
    opening.leaveBy = leaveBy;
    return opening;
}

// The pages as the interface reaches them. The desktop sync debug page has
// no way in from the interface.
const QList<Page>& pages()
{
    const auto route = [](const char* name, std::function<QVariantMap(World&)> arguments = {}) {
        return Page{QString::fromLatin1(name), [name, arguments](World& world, AppNavigator& navigator) {
                        return navigator.pushNamed(QString::fromLatin1(name),
                                                   arguments ? arguments(world) : QVariantMap{});
                    }};
    };
    const auto light = [](World& world) { return QVariantMap{{QStringLiteral("deviceId"), deviceId(world)}}; };
    // A page of the light's settings sheet, pushed over the sheet as the sheet does.
    const auto sheetPage = [light](const char* name, const char* file,
                                   std::function<void(RouteBindingScope&)> binding = {}) {
        return Page{QString::fromLatin1(name), [light, file, binding](World& world, AppNavigator& navigator) {
                        return navigator.pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting), light(world))
                            && navigator.pushPage(SettingsRoutes::view(file), light(world), binding);
                    }};
    };
    const auto picker = [light](const char* name, ColorPickerPageMode mode, const QStringList& taps = {}) {
        return Page{QString::fromLatin1(name), [light, mode, taps](World& world, AppNavigator& navigator) {
                        if (!navigator.pushNamed(QStringLiteral("/color-picker"), light(world)))
                            return false;
                        auto controller = ServiceRegistry::instance().find<ColorPickerController>();
                        if (!controller)
                            return false;
                        controller->selectPageMode(mode);
                        for (const QString& next : taps) {
                            if (!tapOn(world, navigator, next))
                                return false;
                        }
                        return true;
                    }};
    };
    static const QList<Page> list{
        tab(QStringLiteral("home tab"), 0),
        tab(QStringLiteral("programs tab"), 1),
        tab(QStringLiteral("rhythm tab"), 2),
        tab(QStringLiteral("settings tab"), 3),
        sheet(tab(QStringLiteral("home add sheet"), 0, {QStringLiteral("headerAdd")}), QStringLiteral("homeAddSheet"),
              {QStringLiteral("addSheetCancel")}),
        Page{QStringLiteral("home editing"),
             [](World& world, AppNavigator& navigator) {
                 return tab({}, 0, {QStringLiteral("headerMore")}).open(world, navigator);
             },
             {},
             {QStringLiteral("headerDone")}},
        route("/scan"),
        route("/scene-pod"),
        route("/finish-create-scene",
              [](World& world) {
                  return QVariantMap{
                      {QStringLiteral("imageFile"), world.photo},
                      {QStringLiteral("colors"),
                       QVariantList{QColor(255, 140, 40), QColor(255, 60, 90), QColor(120, 40, 255)}},
                      {QStringLiteral("colorTemperature"), 3200}};
              }),
        route("/area-detail",
              [](World&) {
                  return QVariantMap{{QStringLiteral("areaId"), QStringLiteral("bedroom")},
                                     {QStringLiteral("areaName"), QStringLiteral("Bedroom")}};
              }),
        picker("/color-picker (temperature)", ColorPickerPageMode::temperature),
        picker("/color-picker (colour)", ColorPickerPageMode::standardPage),
        picker("/color-picker (special)", ColorPickerPageMode::specialPage),
        picker("/color-picker (effects)", ColorPickerPageMode::effect),
        Page{QStringLiteral("effect detail"),
             [light](World& world, AppNavigator& navigator) {
                 if (!navigator.pushNamed(QStringLiteral("/color-picker"), light(world)))
                     return false;
                 auto controller = ServiceRegistry::instance().find<ColorPickerController>();
                 QString preset;
                 for (int type = 0; controller && preset.isEmpty() && type < 8; ++type)
                     preset = controller->effectPresetCards(type).value(0).toMap().value(QStringLiteral("id")).toString();
                 if (preset.isEmpty())
                     return false;
                 controller->openEffectPreset(preset);
                 return navigator.currentRoute() == EffectDetailController::kRoute;
             }},
        sheet(picker("save sheet", ColorPickerPageMode::standardPage, {QStringLiteral("pickerSaveButton")}),
              QStringLiteral("saveSceneSheet")),
        sheet(picker("colour wheel style", ColorPickerPageMode::standardPage, {QStringLiteral("pickerPointStyleButton")}),
              QStringLiteral("colorWheelStyleDialog")),
        sheet(routeThenTaps(QStringLiteral("scene gallery"), QStringLiteral("/scene-pod"), {},
                            {QStringLiteral("sceneCard")}),
              QStringLiteral("sceneGallery")),
        route("/music-sync"),
        route("/entertainment-space"),
        route(ProgramRoutes::kFunctionPicker),
        route(ProgramRoutes::kDevicePicker, [](World&) { return ProgramDevicePickerArguments{}.toRouteArguments(); }),
        route(ProgramRoutes::kEditor,
              [](World& world) {
                  return ProgramWakeSleepEditorArguments{ProgramFunctionType::wakeUp, world.devices.value(0), {}}
                      .toRouteArguments();
              }),
        route("/feedback"),
        route("/contact-us"),
        route("/web-view",
              [](World&) {
                  return QVariantMap{{QStringLiteral("title"), quorvel::tr(QStringLiteral("privacyPolicy"))},
                                     {QStringLiteral("htmlContent"), QStringLiteral("<p>quorvel</p>")}};
              }),
        route(SettingsRoutes::kDeviceSetting, light),
        sheet(routeThenTaps(QStringLiteral("rename dialog"), QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                            light, {QStringLiteral("rowName")}),
              QStringLiteral("renameDialog")),
        sheet(routeThenTaps(QStringLiteral("reset confirmation"), QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                            light, {QStringLiteral("rowReset")}),
              QStringLiteral("confirmSheet")),
        route(SettingsRoutes::kDeviceTimeAdjust, light),
        route(SettingsRoutes::kDevicePowSetting, light),
        sheetPage("switch type", "DeviceSwitchTypePage.qml"),
        sheetPage("power statistics", "DevicePowerStatsPage.qml", &DevicePowerStatsBinding::dependencies),
        Page{QStringLiteral("firmware update"),
             [light](World& world, AppNavigator& navigator) {
                 return navigator.pushPage(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/UpdatePromptView.qml")),
                                           light(world));
             }},
    };
    return list;
}

// One window for the whole program, as the application has: the start-up
// sequence runs once per process. Each language walks every page.
class LabelFitTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        s_world = new World;
        s_world->window.show();
        QCoro::waitFor(s_world->app.run());
        ASSERT_EQ(s_world->app.outcome(), AppMain::Outcome::uiStarted);
        s_world->seed();
        ASSERT_EVENTUALLY(findItem(s_world->window.rootObject(), QStringLiteral("tabItem0")), 10000);
    }

    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

    AppNavigator& navigator() { return *s_world->app.navigator(); }
    QQuickItem* root() { return s_world->window.rootObject(); }

    // Back to the tabs, every page at rest.
    void backHome()
    {
        navigator().popUntil(QStringLiteral("/"));
        ASSERT_EVENTUALLY(routesAtRest(root(), navigator()), 5000);
    }

    // The page's texts once they have come to rest: transitions, fades and
    // the first reads of the lights run in real time. A page that keeps
    // moving past the bound is taken as it is then.
    QList<ShownText> textsAtRest(const QRectF& window, const QString& within)
    {
        QList<ShownText> last;
        int unchanged = 0;
        QElapsedTimer waited;
        waited.start();
        while (unchanged < 3 && waited.elapsed() < 5000) {
            QTest::qWait(150);
            const QList<ShownText> now = shownTexts(within.isEmpty() ? topRouteHost(root(), navigator())
                                                                      : sheetItem(within),
                                                    window);
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
        }
        return last;
    }

    // What a sheet or dialog of that name shows: a popup's content, or the
    // item itself.
    QQuickItem* sheetItem(const QString& name)
    {
        QQuickItem* shell = s_world->window.contentItem();
        if (QQuickItem* item = findItem(shell, name))
            return item;
        // A popup draws in the window's overlay, in an item of its own.
        for (QQuickItem* layer : shell->childItems()) {
            for (QQuickItem* drawn : layer->childItems()) {
                if (drawn->parent() && drawn->parent()->objectName() == name)
                    return drawn;
            }
        }
        return nullptr;
    }

    void grab(const QString& page, const QString& locale)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString file = page;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        s_world->window.grabWindow().save(QStringLiteral("%1/%2_%3.png").arg(folder, file, locale));
    }

    static inline World* s_world = nullptr;
};

TEST_P(LabelFitTest, EveryPageShowsItsLabelsWholeAndApart)
{
    const QString locale = QString::fromLatin1(GetParam());
    Translator::instance().setLocale(LocaleId::fromName(locale));
    backHome();
    const QRectF window(QPointF(0, 0), s_world->window.size());
    QStringList faults;
    for (const Page& page : pages()) {
        if (!page.open(*s_world, navigator())) {
            faults << QStringLiteral("%1, %2: the page could not be opened").arg(page.name, locale);
            backHome();
            continue;
        }
        ASSERT_EVENTUALLY(routesAtRest(root(), navigator()), 5000);
        const QList<ShownText> texts = textsAtRest(window, page.within);
        grab(page.name, locale);
        if (texts.isEmpty())
            faults << QStringLiteral("%1, %2: nothing is shown").arg(page.name, locale);
        for (const QString& fault : faultsOf(texts, userNames()))
            faults << QStringLiteral("%1, %2: %3").arg(page.name, locale, fault);
        for (const QString& leave : page.leaveBy)
            EXPECT_TRUE(tapOn(*s_world, navigator(), leave)) << leave.toStdString();
        if (!page.within.isEmpty()) {
            // A closing sheet still takes the taps meant for the next page.
            EXPECT_TRUE(waitUntil([&] {
                QQuickItem* open = sheetItem(page.within);
                return !open || !open->isVisible() || navigator().depth() > 1;
            }, 5000)) << page.name.toStdString();
        }
        backHome();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(TenLanguages, LabelFitTest,
                         ::testing::Values("en_US", "de_DE", "zh_CN", "ar_AE", "zh_TW", "ja_JP", "ko_KR", "fr_FR",
                                           "es_ES", "ru_RU"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
