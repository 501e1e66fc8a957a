// The effect preset page: where its draft starts, what the light plays while
// it is open, storing once, restoring on close, deleting with the fallback,
// a failed store, renaming, and the page drawn offscreen.
#include "picker_test_support.h"

#include "core/registries/registries_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/database/effect_preset_dao.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class EffectDetailTest : public ::testing::Test {
protected:
    // Order matters here. The repository must finish initialize before the picker reads its
    // presets. The navigator must be registered and sitting at "/" before a test pushes the detail
    // route, so that closing a page lands on "/".
    EffectDetailTest()
    {
        useEnglish();
        repository = EffectPresetRepository::create(database.db());
        await(repository->initialize());
        light = mockLight(QStringLiteral("mock-flame"), 5, LightMode::color);
        coordinator = std::make_unique<ColorPickerCoordinatorController>(light.get());
        picker = std::make_unique<ColorPickerController>(coordinator.get(), repository);
        picker->onInit();
        ServiceRegistry::instance().put<AppNavigator>(navigator, {}, true);
        navigator->pushNamed(QStringLiteral("/"));
    }
    // Every route is popped first, so each page controller goes while the picker and the registry
    // still exist. settle() then runs the queued work, once before the registry is reset and once
    // after.
    ~EffectDetailTest() override
    {
        while (navigator->pop()) {
        }
        settle();
        picker.reset();
        ServiceRegistry::instance().reset();
        settle();
    }

    // The library lookup is dereferenced without a check, so the id must name a shipped preset.
    static EffectPresetDefinition builtIn(const char* id) { return *EffectPresetLibrary::find(QString::fromLatin1(id)); }
    // The page's controller as the route builds it.
    EffectDetailController& open(const EffectPresetDefinition& preset)
    {
        // The registry hands back whichever EffectDetailController is registered, so a test pops
        // one page before it opens the next.
        EXPECT_TRUE(navigator->pushNamed(EffectDetailController::kRoute,
                                         EffectDetailPageArguments{picker.get(), preset}.toRouteArguments()));
        return *ServiceRegistry::instance().find<EffectDetailController>();
    }
    QStringList storedIds()
    {
        QStringList ids;
        // Reading through the DAO rather than the repository's cache shows only the rows that were
        // really written.
        for (const EffectPresetRecord& record : DriftEffectPresetDao(database.db()).fetchAllPresets())
            ids << record.id;
        return ids;
    }

    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    std::shared_ptr<EffectPresetRepository> repository;
    std::unique_ptr<BleDevice> light;
    std::unique_ptr<ColorPickerCoordinatorController> coordinator;
    std::unique_ptr<ColorPickerController> picker;
    std::shared_ptr<AppNavigator> navigator =
        std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{});
};

} // namespace

// The same preset is opened twice. While the light already plays a candle effect, the draft takes
// the light's brightness 100 and speed 3. While it plays fireplace, the draft keeps the preset's
// own 66 and 12, and opening sends the candle preset to the light.
TEST_F(EffectDetailTest, TheDraftStartsFromTheLightWhenItPlaysThatEffect)
{
    const EffectData playing{EffectType::candle, 100, 3, true, wheelColor(QPointF(0.3, 0.2))};
    BleDeviceAbilities::setEffect(*light, playing);
    EffectDetailController& page = open(builtIn("candle-orange"));
    EXPECT_EQ(page.draft().brightness, 100);
    EXPECT_EQ(page.draft().speed, 3);
    EXPECT_EQ(page.title(), QStringLiteral("Orange"));
    EXPECT_EQ(picker->selectedEffectPresetId(), QStringLiteral("candle-orange"));
    EXPECT_EQ(picker->pageMode(), ColorPickerPageMode::effect);
    navigator->pop();

    const EffectData fire{EffectType::fireplace, 100, 3, true, wheelColor(QPointF(0.3, 0.2))};
    BleDeviceAbilities::setEffect(*light, fire);
    EffectDetailController& other = open(builtIn("candle-orange"));
    EXPECT_EQ(other.draft().brightness, 66);
    EXPECT_EQ(other.draft().speed, 12);
    ASSERT_TRUE(light->effectData());
    EXPECT_EQ(light->effectData()->type, EffectType::candle) << "opening plays the preset";
}

// Brightness input is on a 0 to 255 scale, and the text is a rounded percentage that never drops
// below 1%. For example, 3/255 is 1.2%, shown as 1%. 1/255 is 0.4%, yet it also shows 1%.
// 127.4/255 is 49.96%, shown as 50%.
TEST_F(EffectDetailTest, EveryChangePlaysAndThePercentIsRounded)
{
    EffectDetailController& page = open(builtIn("fireplace-default"));
    const struct {
        double value;
        const char* text;
    } cases[] = {{1, "1%"}, {3, "1%"}, {127.4, "50%"}, {255, "100%"}};
    for (const auto& c : cases) {
        page.updateBrightness(c.value);
        EXPECT_EQ(page.brightnessText(), QString::fromLatin1(c.text)) << c.value;
        // Each update is sent to the light at once, so the light matches the draft after every
        // step.
        EXPECT_EQ(light->effectData()->brightness, page.draft().brightness);
    }
    // A speed of 11.6 reaches the light as 12, so speeds are rounded to the nearest whole number,
    // not cut off.
    page.updateSpeed(11.6);
    EXPECT_EQ(light->effectData()->speed, 12);
    // reset returns to the preset's defaults and plays them. For fireplace-default the brightness
    // is 214.
    page.reset();
    EXPECT_EQ(light->effectData()->brightness, 214);
    // Seven is the number of seeded shipped rows, so editing added none.
    EXPECT_TRUE(storedIds().size() == 7) << "nothing is stored while editing";
}

TEST_F(EffectDetailTest, ClosingTheColourSheetGivesBackTheColour)
{
    EffectDetailController& page = open(builtIn("candle-default"));
    // The colour is captured as its four Bluetooth bytes before the sheet opens. This is the value
    // that a cancelled sheet must give back.
    const QList<std::uint8_t> before = [&] {
        const auto bytes = page.draft().color.toBluetoothBytes();
        return QList<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    page.openColorSheet();
    page.pickColorAt(300, 150, 310); // right of the centre
    page.pickColorAt(900, 155, 310); // outside: pulled onto the rim
    // With a 310-pixel wheel the centre is at 155, 155. The point (900, 155) is level with the
    // centre and far outside it, so clamping it onto the rim gives a normalized x of 1.
    EXPECT_NEAR(page.sheetPoint().x(), 1.0, 1e-3);
    const auto dragged = light->effectData()->color.toBluetoothBytes();
    EXPECT_NE(QList<std::uint8_t>(dragged.begin(), dragged.end()), before) << "the light follows the finger";
    // Passing false cancels the sheet. The light gets back the colour it had before the sheet
    // opened, even after the live drags.
    page.closeColorSheet(false);
    const auto restored = light->effectData()->color.toBluetoothBytes();
    EXPECT_EQ(QList<std::uint8_t>(restored.begin(), restored.end()), before);

    page.openColorSheet();
    // The point (155, 10) lies near the top edge, far from the start colour. Closing with true
    // keeps it both in the draft and on the light.
    page.pickColorAt(155, 10, 310);
    page.closeColorSheet(true);
    const auto kept = light->effectData()->color.toBluetoothBytes();
    EXPECT_EQ(kept, page.draft().color.toBluetoothBytes());
    EXPECT_NE(QList<std::uint8_t>(kept.begin(), kept.end()), before);
}

TEST_F(EffectDetailTest, DoneStoresOnceAndANewPresetOnlyThen)
{
    // addEffectPreset pushes the detail page itself, so the controller is taken from the registry
    // rather than through open().
    picker->addEffectPreset(int(EffectType::candle));
    auto* added = ServiceRegistry::instance().find<EffectDetailController>().get();
    ASSERT_TRUE(added);
    const QString id = added->preset().id;
    EXPECT_FALSE(storedIds().contains(id));
    added->close();
    EXPECT_FALSE(storedIds().contains(id)) << "close leaves no row";
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));

    picker->addEffectPreset(int(EffectType::candle));
    EffectDetailController& page = *ServiceRegistry::instance().find<EffectDetailController>();
    // Leading and trailing spaces are trimmed, so the stored title is "Reading".
    page.updateTitle(QStringLiteral("  Reading  "));
    page.updateBrightness(200);
    const int revision = picker->effectPresetRevision();
    // The second done must not store again. For the pair of calls, the revision counter rises by
    // exactly one.
    page.done();
    page.done();
    EXPECT_EQ(picker->effectPresetRevision(), revision + 1) << "stored once";
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    const QList<EffectPresetDefinition> candles = picker->effectPresetsForType(EffectType::candle);
    // This is three shipped candle presets plus the new one.
    ASSERT_EQ(candles.size(), 4);
    EXPECT_EQ(candles.last().title, QStringLiteral("Reading"));
    EXPECT_EQ(candles.last().defaultBrightness, 200);
    EXPECT_EQ(picker->selectedEffectPresetId(), candles.last().id);
}

TEST_F(EffectDetailTest, CloseGivesTheLightBackWhatItPlayed)
{
    // The light already plays this effect. After close, it must get exactly this back: not the
    // preset's defaults and not the edits.
    const EffectData playing{EffectType::candle, 100, 3, true, wheelColor(QPointF(-0.3, 0.4))};
    BleDeviceAbilities::setEffect(*light, playing);
    EffectDetailController& page = open(builtIn("candle-default"));
    page.updateBrightness(30);
    page.updateSpeed(9);
    EXPECT_EQ(light->effectData()->brightness, 30);
    page.close();
    EXPECT_EQ(light->effectData()->type, EffectType::candle);
    EXPECT_EQ(light->effectData()->brightness, 100);
    EXPECT_EQ(light->effectData()->speed, 3);
    EXPECT_EQ(light->effectData()->color.toBluetoothBytes(), playing.color.toBluetoothBytes());
    EXPECT_EQ(storedIds().size(), 7);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
}

TEST_F(EffectDetailTest, DeletingAUserPresetPlaysTheFallback)
{
    // Giving a shipped preset a runtime-style id and a new title makes it a user preset that can
    // be renamed and deleted.
    EffectPresetDefinition mine = builtIn("fireplace-purple");
    mine.id = QStringLiteral("fireplace-runtime-1");
    mine.title = QStringLiteral("Mine");
    await(picker->saveEffectPreset(mine));
    EffectDetailController& page = open(mine);
    EXPECT_EQ(page.title(), QStringLiteral("Mine"));
    // A title of only spaces is ignored, so the title stays "Mine".
    page.updateTitle(QStringLiteral("   "));
    EXPECT_EQ(page.title(), QStringLiteral("Mine"));
    // Removing it selects and plays the type's fallback, fireplace-default, so its brightness of
    // 214 reaches the light.
    page.remove();
    EXPECT_FALSE(storedIds().contains(QStringLiteral("fireplace-runtime-1")));
    EXPECT_EQ(picker->selectedEffectPresetId(), QStringLiteral("fireplace-default"));
    EXPECT_EQ(light->effectData()->brightness, 214);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));

    // Built-in presets are neither renamed nor deleted.
    EffectDetailController& shipped = open(builtIn("fireplace-default"));
    shipped.updateTitle(QStringLiteral("Other"));
    EXPECT_EQ(shipped.title(), QStringLiteral("Default Light"));
    shipped.remove();
    EXPECT_TRUE(storedIds().contains(QStringLiteral("fireplace-default")));
}

TEST_F(EffectDetailTest, AFailedStoreIsShownAndThePageStays)
{
    // This trigger aborts every insert into effect_presets, so done's store fails with the
    // database message "disk full".
    database.exec("CREATE TRIGGER refuse_all BEFORE INSERT ON effect_presets BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EffectDetailController& page = open(builtIn("candle-default"));
    // The failure is caught and logged with the database message. The busy flag is cleared and the
    // page stays on its route.
    EXPECT_NO_THROW(page.done());
    EXPECT_TRUE(logs.contains(QStringLiteral("[EffectDetailController] store failed")));
    EXPECT_TRUE(logs.contains(QStringLiteral("disk full")));
    EXPECT_FALSE(page.isBusy());
    EXPECT_EQ(navigator->currentRoute(), EffectDetailController::kRoute);
    // The route without its arguments is refused.
    EXPECT_FALSE(navigator->pushNamed(EffectDetailController::kRoute));
}
