// The settings sheet's controllers on a simulated light over the real light
// link: the firmware-family switches offered, reset and switch with their
// clean-up, the sheet's return home, the power-on choice and the energy reads.
#include "firmware_updater_fixture.h"

#include "core/ble/device_power_stats.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/services/app_snackbar.h"
#include "features/settings/device_pow_setting_controller.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/device_settings_binding.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/device_settings_qml.h"
#include "features/settings/settings_routes.h"
#include "l10n/app_translations.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "shared/widgets/widgets_qml.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds one firmware record. The remarks only tell apart entries that share model, family and
// version, such as zigbee7a and zigbee7b below.
FirmwareModel entry(const QString& model, FirmwareType type, int version, const QString& remarks = {})
{
    FirmwareModel f;
    f.model = model;
    f.type = type;
    f.version = version;
    f.remarks = remarks;
    return f;
}

// Every light built here has the same five leading numeric fields. Only the model and the firmware
// family vary.
DeviceInfo lightInfo(const QString& model, FirmwareType type)
{
    return DeviceInfo{5, 1, 1, 90, 1, model, type};
}

// OTA records as the repository would give them: cached ones, and the
// service's fresher ones.
struct ScriptedOta {
    QHash<QString, OtaModelInfo> cached;
    QHash<QString, OtaModelInfo> fresh;

    // The returned coroutine captures this, so the ScriptedOta must outlive every call to it. The
    // fixture holds one as a member and uninstalls the lookup in its destructor.
    DeviceSettingsController::OtaLookup lookup()
    {
        return [this](QString model, bool forceRefresh) -> QCoro::Task<std::optional<OtaModelInfo>> {
            // forceRefresh picks the service's map over the cached one. A model missing from the
            // chosen map yields nullopt, which is how a test says "no record".
            const QHash<QString, OtaModelInfo>& source = forceRefresh ? fresh : cached;
            const auto it = source.constFind(model);
            if (it == source.cend())
                co_return std::nullopt;
            co_return *it;
        };
    }
};

// Runs the builder to completion synchronously. On an error or an unfinished task it returns an
// empty list, so the caller's comparison fails with a readable diff instead of crashing.
QList<ForceFirmwareSwitchOption> build(const OtaModelInfo& info, const DeviceInfo& device, ScriptedOta& ota)
{
    auto outcome = runTask(DeviceSettingsController::_buildForceSwitchOptions(info, device, ota.lookup()));
    EXPECT_TRUE(outcome->done && !outcome->error);
    return outcome->value.value_or(QList<ForceFirmwareSwitchOption>{});
}

} // namespace

// Light 00S2 runs matter throughout. Each case names the option list that _buildForceSwitchOptions
// must produce from the OTA record and the cached switch targets. The own-model option is labelled
// with the translated forceSwitchToZigbeeFirmware text. Switch-list options keep their configured
// label.
TEST(ForceSwitchOptions, OfferedPerFirmwareListAndSwitchTargets)
{
    const QString key = Translator::instance().translate(QStringLiteral("forceSwitchToZigbeeFirmware"));
    const DeviceInfo light = lightInfo(QStringLiteral("00S2"), FirmwareType::matter);
    struct Case {
        const char* name;
        OtaModelInfo info;
        QHash<QString, OtaModelInfo> targets;
        QList<ForceFirmwareSwitchOption> options;
    };
    const FirmwareModel zigbee5 = entry("00S2", FirmwareType::zigbee, 5, "first");
    const FirmwareModel zigbee7a = entry("00S2", FirmwareType::zigbee, 7, "a");
    const FirmwareModel zigbee7b = entry("00S2", FirmwareType::zigbee, 7, "b");
    const FirmwareModel targetMatter3 = entry("00T1", FirmwareType::matter, 3);
    const FirmwareModel targetMatter4 = entry("00T1", FirmwareType::matter, 4);
    const FirmwareModel targetZigbee9 = entry("00T1", FirmwareType::zigbee, 9);
    // Tracing case two: matter 99 is the light's own family and 00X9 is another model, so only
    // zigbee 5, 7a and 7b compete. Version 7 wins and the later entry, 7b, is kept. Case three
    // picks matter 4 over the higher zigbee 9 because the light is matter. In the last case 00O1's
    // list only holds a 00T1 entry, so it yields nothing, like the missing and empty targets.
    const std::vector<Case> cases{
        {"own type only, no switch list", {{entry("00S2", FirmwareType::matter, 95)}, std::nullopt}, {}, {}},
        {"highest of the other type; the last of equal versions",
         {{zigbee5, zigbee7a, entry("00S2", FirmwareType::matter, 99), zigbee7b, entry("00X9", FirmwareType::zigbee, 50)},
          std::nullopt},
         {},
         {{key, {zigbee7b, FirmwareType::matter}}}},
        {"a target keeps the light's family when it can",
         {{}, QList<OtaSwitchConfig>{{QStringLiteral("To T1"), QStringLiteral("00T1")}}},
         {{QStringLiteral("00T1"), {{targetMatter4, targetZigbee9, targetMatter3}, std::nullopt}}},
         {{QStringLiteral("To T1"), {targetMatter4, FirmwareType::matter}}}},
        {"else the highest of any family",
         {{}, QList<OtaSwitchConfig>{{QStringLiteral("To T1"), QStringLiteral("00T1")}}},
         {{QStringLiteral("00T1"), {{targetZigbee9}, std::nullopt}}},
         {{QStringLiteral("To T1"), {targetZigbee9, FirmwareType::matter}}}},
        {"a target not cached, one with an empty list, one without its model",
         {{},
          QList<OtaSwitchConfig>{{QStringLiteral("Missing"), QStringLiteral("00M1")},
                                 {QStringLiteral("Empty"), QStringLiteral("00E1")},
                                 {QStringLiteral("Other"), QStringLiteral("00O1")}}},
         {{QStringLiteral("00E1"), {{}, std::nullopt}}, {QStringLiteral("00O1"), {{targetZigbee9}, std::nullopt}}},
         {}},
    };
    // Each case gets a fresh ScriptedOta whose cached map holds only that case's targets. Its
    // fresh map stays empty.
    for (const Case& c : cases) {
        ScriptedOta ota;
        ota.cached = c.targets;
        EXPECT_EQ(build(c.info, light, ota), c.options) << c.name;
    }
}

// ---- on a simulated light ----

namespace {

class DeviceSettingsTest : public FirmwareUpdaterTest {
protected:
    DeviceSettingsTest()
    {
        // "/" and "/home" have no page. Each settings route keeps its name and arguments but loses
        // its page URL, so pushing it creates the controllers without loading QML.
        QList<RoutePage> routes{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/home"), {}, nullptr}};
        for (RoutePage route : SettingsRoutes::routes()) {
            route.page = QUrl(); // the controllers only
            routes.append(route);
        }
        // A plain route that tests push above the sheet to see where a forced return lands.
        routes.append({QStringLiteral("/sub"), {}, nullptr});
        navigator = std::make_shared<AppNavigator>(routes, std::vector<NavigatorObserver*>{});
        // The stack starts at "/" then "/home", so any return home is seen as currentRoute() ==
        // "/home".
        navigator->pushNamed(QStringLiteral("/"));
        navigator->pushNamed(QStringLiteral("/home"));
        // Installed before any sheet opens, so every sheet in these tests reads ScriptedOta
        // instead of the repository.
        DeviceSettingsController::setOtaLookupForTesting(ota.lookup());
        device = connectLight();
        // The navigator is shared through ServiceRegistry as well as held by the fixture.
        ServiceRegistry::instance().put<AppNavigator>(navigator);
    }
    ~DeviceSettingsTest() override { DeviceSettingsController::setOtaLookupForTesting(nullptr); }

    // settle() lets the sheet's start-up work run before the controller is looked up. find() can
    // come back empty when the push was refused, so callers assert on the result.
    std::shared_ptr<DeviceSettingsController> openSheet(const QString& id)
    {
        EXPECT_TRUE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                                         {{QStringLiteral("deviceId"), id}}));
        settle();
        return DeviceSettingsController::find();
    }

    ScriptedOta ota;
    std::shared_ptr<AppNavigator> navigator;
    BleDevice* device = nullptr;
};

} // namespace

TEST_F(DeviceSettingsTest, TheSheetNeedsAKnownLightAndAsksForTheBootVersion)
{
    // Both a push without a deviceId and one naming an unknown light are refused. The stack stays
    // on "/home" and the binding logs why.
    EXPECT_FALSE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting)));
    EXPECT_FALSE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                                      {{QStringLiteral("deviceId"), QStringLiteral("nobody")}}));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/home"));
    EXPECT_TRUE(logs.contains("[DeviceSettingsBinding] no light in the route arguments; not opened"));

    // The count is taken before opening, so the drive below only succeeds if opening the sheet
    // sends a new getBootVer frame.
    const int bootQueries = framesOf(CommandType::getBootVer);
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->device(), device);
    ASSERT_TRUE(drive([&] { return framesOf(CommandType::getBootVer) > bootQueries; }));
}

TEST_F(DeviceSettingsTest, OptionsComeFromTheCacheThenTheServiceAndFollowTheVersionRecord)
{
    const FirmwareModel zigbee5 = entry(model, FirmwareType::zigbee, 5);
    const FirmwareModel zigbee6 = entry(model, FirmwareType::zigbee, 6);
    // Only the cached map has a record at first. The sheet's first pass therefore yields zigbee 5
    // and nothing fresher replaces it.
    ota.cached.insert(model, {{zigbee5}, std::nullopt});
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->forceSwitchOptions().size(), 1) << "the cached record, with no fresher one";
    EXPECT_EQ(sheet->forceSwitchOptions()[0].updateModel.firmware, zigbee5);

    ota.fresh.insert(model, {{zigbee6}, std::nullopt});
    QSignalSpy changes(sheet.get(), &DeviceSettingsController::forceSwitchOptionsChanged);
    // A new version record on the light, 90 to 91, makes the sheet rebuild its options. It emits
    // once for the cached pass and once more when the service's zigbee 6 arrives.
    device->setDeviceInfo(DeviceInfo{5, 1, 1, 91, 1, model, FirmwareType::matter});
    settle();
    EXPECT_EQ(changes.size(), 2) << "cached pass, then the service's";
    ASSERT_EQ(sheet->forceSwitchOptions().size(), 1);
    EXPECT_EQ(sheet->forceSwitchOptions()[0].updateModel.firmware, zigbee6);
    // forceSwitchUpdate returns the option's update wrapped in a QVariant. The update must unwrap
    // to the same zigbee 6 firmware.
    EXPECT_EQ(sheet->forceSwitchUpdate(0).value<FirmwareUpdateModel>().firmware, zigbee6);

    ota.cached.clear();
    ota.fresh.clear();
    // With both maps empty, a further version change, 91 to 92, must clear the options rather than
    // keep the old ones.
    device->setDeviceInfo(DeviceInfo{5, 1, 1, 92, 1, model, FirmwareType::matter});
    settle();
    EXPECT_TRUE(sheet->forceSwitchOptions().isEmpty()) << "no record for the model: cleared";
}

TEST_F(DeviceSettingsTest, OnlyThisLightsRemovalClosesTheSheet)
{
    BleDevice* other = addKnownLight(QStringLiteral("L-other"), QStringLiteral("00S9"), 10);
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    ASSERT_TRUE(sheet);
    // The sheet is no longer on top, yet removing its own light must still unwind past "/sub".
    navigator->pushNamed(QStringLiteral("/sub"));
    sheet.reset();
    runTask(DeviceManager::instance().removeDevice(other));
    settle();
    // Removing a different light leaves the stack untouched.
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/sub"));
    runTask(DeviceManager::instance().removeDevice(device));
    settle();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/home"));
    // The controller's own log line for the removal must be present.
    EXPECT_TRUE(logs.contains("[DeviceSettingsController] 设备已被删除，自动退回首页"));
}

TEST_F(DeviceSettingsTest, AResetForgetsTheLightOnlyOnceItWasSent)
{
    // Sets the reset guard from the environment; reload() makes ProtocolSettings pick it up.
    qputenv("QUORVEL_RESET_GUARD", "0a0b0c0d");
    ProtocolSettings::reload();
    // A light that is known but not authorised: nothing is sent, it stays.
    BleDevice* offline = addKnownLight(QStringLiteral("L-offline"), QStringLiteral("00S9"), 10);
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(offline->id());
    auto refused = runTask(sheet->resetAndForget());
    settle();
    // resetAndForget yields an optional error text: a value means failure. Here the light is not
    // authorised, so the error comes back, the light stays known and the sheet stays open.
    ASSERT_TRUE(refused->done && refused->value);
    EXPECT_TRUE(refused->value->has_value()) << "the error comes back";
    EXPECT_TRUE(DeviceManager::instance().hasDevice(QStringLiteral("L-offline")));
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(SettingsRoutes::kDeviceSetting));
    // Closes this sheet and drops the test's copy before opening one for the connected light.
    navigator->pop();
    sheet.reset();
    settle();

    sheet = openSheet(device->id());
    const int resets = framesOf(CommandType::resetDevice);
    auto done = runTask(sheet->resetAndForget());
    sheet.reset();
    ASSERT_TRUE(drive([&] { return done->done; }));
    // The guard is removed and reloaded once the reset has finished, so it does not carry into
    // later tests.
    qunsetenv("QUORVEL_RESET_GUARD");
    ProtocolSettings::reload();
    // The streamed text shows the error, if any, when the expectation fails.
    EXPECT_FALSE(done->value->has_value()) << done->value->value_or(QString()).toStdString();
    // Exactly one reset frame is sent. After it the light is forgotten and the stack is back at
    // "/home".
    EXPECT_EQ(framesOf(CommandType::resetDevice), resets + 1);
    EXPECT_FALSE(DeviceManager::instance().hasDevice(light->id()));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/home"));
}

TEST_F(DeviceSettingsTest, ADirectSwitchNotSentKeepsTheLightAndASentOneRestartsItInTheOtherFamily)
{
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    QSignalSpy failures(sheet.get(), &DeviceSettingsController::firmwareSwitchFailed);
    // startFirmwareSwitch answers false at once. The failure arrives later through
    // firmwareSwitchFailed, and the light and its firmwareType of 1 are left as they were.
    EXPECT_FALSE(sheet->startFirmwareSwitch()) << "refused at once: the page must not wait for the switch";
    ASSERT_TRUE(drive([&] { return failures.size() == 1; })) << "no guard configured: nothing can be sent";
    EXPECT_TRUE(DeviceManager::instance().hasDevice(device->id()));
    EXPECT_EQ(light->state().firmwareType, 1);

    // With a guard configured the command switch can be written. The link dropping after the write
    // counts as success, so the optional error stays empty.
    qputenv("QUORVEL_CHANGE_FIRMWARE_GUARD", "01020304");
    ProtocolSettings::reload();
    auto switching = runTask(sheet->startCommandFirmwareSwitch());
    ASSERT_TRUE(drive([&] { return switching->done; }));
    qunsetenv("QUORVEL_CHANGE_FIRMWARE_GUARD");
    ProtocolSettings::reload();
    EXPECT_FALSE(switching->value->has_value()) << "a drop after the write is the switch itself";
    EXPECT_EQ(light->state().firmwareType, 0) << "restarted into zigbee";

    // Clean-up after a switch forgets the light and sends the stack home. The drive waits because
    // the return happens asynchronously.
    sheet->cleanupDeviceAfterFirmwareSwitch();
    sheet.reset();
    ASSERT_TRUE(drive([&] { return navigator->currentRoute() == QStringLiteral("/home"); }));
    EXPECT_FALSE(DeviceManager::instance().hasDevice(light->id()));
}

TEST_F(DeviceSettingsTest, PowerOnChoiceIsSentOnlyWhenChangedAndReadBack)
{
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    ASSERT_TRUE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDevicePowSetting),
                                     {{QStringLiteral("deviceId"), device->id()}}));
    // Pushing the power-on route creates its controller. The test reaches it through
    // ServiceRegistry.
    auto page = ServiceRegistry::instance().find<DevicePowSettingController>();
    ASSERT_TRUE(page);
    device->setPowerOnSettings(PowerOnSettings{PowerOnOption::powerRecovery, 40, 3000});
    // onInit reads the light's current choice, so it must run after setPowerOnSettings.
    page->onInit();
    EXPECT_EQ(page->selectedOption(), int(PowerOnOption::powerRecovery));
    EXPECT_FALSE(page->hasChanged());
    page->updateOption(int(PowerOnOption::lastUsed));
    EXPECT_TRUE(page->hasChanged());
    // hasChanged compares with the light's option, not the last pick. Going back clears it even
    // though the light held 40 and 3000 rather than the 255 and 6500 the page fills in.
    page->updateOption(int(PowerOnOption::powerRecovery));
    EXPECT_FALSE(page->hasChanged()) << "back on the light's option";
    EXPECT_EQ(page->selectedSettings(), (PowerOnSettings{PowerOnOption::powerRecovery, 255, 6500}));

    // Sent as chosen: 255 and 6500 K whatever the light held.
    device->setPowerOnSettings(PowerOnSettings{PowerOnOption::defaultOption});
    // The light now holds defaultOption, so choosing powerRecovery counts as a change and is sent.
    page->updateOption(int(PowerOnOption::powerRecovery));
    auto saving = runTask(page->saveSettings());
    ASSERT_TRUE(drive([&] { return saving->done; }));
    // The light receives brightness 255, then 6500 as the two bytes 0x19 0x64, high byte first.
    // The device's record follows and the page pops back to the sheet.
    EXPECT_EQ(light->state().powerReaction, (std::vector<std::uint8_t>{255, 0x19, 0x64}));
    EXPECT_EQ(device->powerOnSettings().option, PowerOnOption::powerRecovery);
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(SettingsRoutes::kDeviceSetting)) << "the page closed";

    // A light gone away: the write fails, the light's choice goes back, "done" stays.
    ASSERT_TRUE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDevicePowSetting),
                                     {{QStringLiteral("deviceId"), device->id()}}));
    page = ServiceRegistry::instance().find<DevicePowSettingController>();
    // The light becomes unreachable and settle() lets the link notice before the save is tried.
    light->setReachable(false);
    settle();
    QSignalSpy shown(&AppSnackbar::instance(), &AppSnackbar::requested);
    page->updateOption(int(PowerOnOption::lastUsed));
    saving = runTask(page->saveSettings());
    ASSERT_TRUE(drive([&] { return saving->done; }));
    // A failed save keeps the device's recorded option at powerRecovery and leaves the page marked
    // changed. It shows one snackbar and stays open, and the light's stored bytes are untouched.
    EXPECT_EQ(device->powerOnSettings().option, PowerOnOption::powerRecovery);
    EXPECT_TRUE(page->hasChanged());
    EXPECT_EQ(shown.size(), 1) << "the error is shown";
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(SettingsRoutes::kDevicePowSetting));
    EXPECT_EQ(light->state().powerReaction, (std::vector<std::uint8_t>{255, 0x19, 0x64}));
    light->setReachable(true);
}

TEST_F(DeviceSettingsTest, EnergyReadsStopAtASilentDayPollWhileIdleAndKeepValuesOnAFailedClear)
{
    // Day d holds raw 1000 × (d + 1). The total's 123456 reads as 12.3456 kWh, so raw values are
    // tenths of a watt-hour. Day 0 reads 0.1 kWh and day 29 reads 3.0 kWh.
    for (int day = 0; day < SimulatedLight::kEnergyDays; ++day)
        light->mutableState().dailyEnergyRaw[std::size_t(day)] = std::uint32_t(1000 * (day + 1));
    light->mutableState().totalEnergyRaw = 123456;
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    DevicePowerStatsController stats;
    // onInit starts a full read at once, so loading is true before any event runs.
    stats.onInit();
    EXPECT_TRUE(stats.isLoading());
    ASSERT_TRUE(drive([&] { return !stats.isLoading(); }));
    const QList<double> daily = device->powerStats()->dailyEnergyKwh();
    ASSERT_EQ(daily.size(), 30);
    EXPECT_DOUBLE_EQ(daily[29], 3.0);
    EXPECT_DOUBLE_EQ(device->powerStats()->totalEnergyKwh(), 12.3456);
    // The seven-day average covers days 1 to 7: (0.2 + … + 0.8) / 7 = 0.5. The maximum is day 29's
    // 3.0.
    EXPECT_DOUBLE_EQ(*stats.sevenDayAverage(), 0.5) << "days 1-7: 0.2 .. 0.8 kWh";
    EXPECT_DOUBLE_EQ(stats.maxDailyEnergy(), 3.0);

    // Polling reads only the present power, every 5 s.
    runFor(5s, 100ms);
    // The first 5 s let polling settle. The next 5 s must add exactly one present-power read.
    const int polls = framesOf(CommandType::readCurrentPower);
    runFor(5s, 100ms);
    EXPECT_EQ(framesOf(CommandType::readCurrentPower), polls + 1);

    // A light silent after answering day 3: the read stops at the first 2 s silence.
    const int dailyReads = framesOf(CommandType::readDailyEnergy);
    // The hook runs as each frame reaches the light. The answer to day 3 still goes out, and every
    // later request goes unanswered.
    QObject::connect(light, &SimulatedLight::frameReceived, light, [this](CommandType type, const QByteArray& payload) {
        if (type == CommandType::readDailyEnergy && !payload.isEmpty() && payload[0] == 3)
            light->setSilent(true);
    });
    stats.refresh();
    // Waits for the refresh to start loading before counting polls, so the window covers only the
    // full read.
    ASSERT_TRUE(drive([&] { return stats.isLoading(); }));
    const int whileLoading = framesOf(CommandType::readCurrentPower);
    ASSERT_TRUE(drive([&] { return !stats.isLoading(); }));
    EXPECT_EQ(framesOf(CommandType::readCurrentPower) - whileLoading, 0) << "no polling during a full read";
    // Requests go out for days 0 to 4. The read stops at day 4's silence and sends no more.
    EXPECT_EQ(framesOf(CommandType::readDailyEnergy) - dailyReads, 5) << "days 0-4, none after the silence";
    // Day 3 keeps its fresh 0.4 kWh. Day 4 and day 29, which read 3.0 before, are now negative, so
    // the refresh resets unread days to unknown.
    EXPECT_DOUBLE_EQ(device->powerStats()->dailyEnergyKwh()[3], 0.4);
    EXPECT_LT(device->powerStats()->dailyEnergyKwh()[4], 0) << "the silent day stays unknown";
    EXPECT_LT(device->powerStats()->dailyEnergyKwh()[29], 0);

    // A light gone away: the clear fails and the values stay.
    light->setSilent(false);
    light->setReachable(false);
    settle();
    // A day is selected before the clear so the test can check that a failed clear leaves the
    // selection alone.
    stats.selectDay(5);
    const double total = device->powerStats()->totalEnergyKwh();
    auto clearing = runTask(stats.clearData());
    ASSERT_TRUE(drive([&] { return clearing->done; }));
    // The clear's task ends with an error, and both the selected day and the total stay as they
    // were.
    EXPECT_TRUE(clearing->error);
    EXPECT_EQ(stats.selectedDay(), 5);
    EXPECT_DOUBLE_EQ(device->powerStats()->totalEnergyKwh(), total);
    light->setReachable(true);
    // onClose ends the controller's work, after reachability is restored for later tests.
    stats.onClose();
}

TEST_F(DeviceSettingsTest, ThePowerOnPageChecksTheLightsOptionAndOffersDoneOnlyForAnother)
{
    // Restores the locale when the test ends, since the loop below switches it three times.
    const test::LocaleGuard restoreEnglish;
    L10nQml::registerQmlTypes();
    registerWidgetQmlTypes();
    registerDeviceSettingsQmlTypes();
    Translator& translator = Translator::instance();
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
    translator.setLocale(LocaleId::fromName(u"en_US"));
    std::shared_ptr<DeviceSettingsController> sheet = openSheet(device->id());
    device->setPowerOnSettings(PowerOnSettings{PowerOnOption::powerRecovery, 40, 3000});
    ASSERT_TRUE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDevicePowSetting),
                                     {{QStringLiteral("deviceId"), device->id()}}));
    QQmlEngine engine;
    // Exposes the fixture's navigator to the page's QML as appNavigator.
    engine.rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(420, 780);
    // The page's bar takes its title from a shared widget: both folders side by side.
    const QTemporaryDir viewDir;
    const QString views = test::flatQmlViews(viewDir, {QUORVEL_SETTINGS_VIEWS, QUORVEL_WIDGET_VIEWS});
    view.setSource(QUrl::fromLocalFile(views + QStringLiteral("/DevicePowSettingPage.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    const auto shown = [&](const QString& name) {
        QQuickItem* item = findItem(view.rootObject(), name);
        return item && item->isVisible();
    };
    // The light holds powerRecovery, which the page marks as powCheck:2. Done stays hidden while
    // the pick matches the light's option.
    EXPECT_TRUE(shown(QStringLiteral("powCheck:2")));
    EXPECT_FALSE(shown(QStringLiteral("powCheck:0")));
    EXPECT_FALSE(shown(QStringLiteral("powDone")));
    QQuickItem* first = findItem(view.rootObject(), QStringLiteral("powOption:0"));
    ASSERT_TRUE(first);
    // Clicks inside the first option's row, mapped into scene coordinates. Picking another option
    // moves the check and reveals Done.
    QTest::mouseClick(&view, Qt::LeftButton, {}, first->mapToScene(QPointF(200, 36)).toPoint());
    settle();
    EXPECT_TRUE(shown(QStringLiteral("powCheck:0")));
    EXPECT_FALSE(shown(QStringLiteral("powCheck:2")));
    EXPECT_TRUE(shown(QStringLiteral("powDone")));
    const QString grabs = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    // Each locale is applied and settled, including right-to-left ar_AE. A screenshot is saved
    // only when QUORVEL_GRAB_DIR is set.
    for (const char* locale : {"en_US", "zh_CN", "ar_AE"}) {
        translator.setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
        settle();
        if (!grabs.isEmpty())
            view.grabWindow().save(grabs + QStringLiteral("/power_on_page_") + QLatin1String(locale) + QStringLiteral(".png"));
    }
}
