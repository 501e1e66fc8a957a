// The light picker sheet's state on simulated lights: the preview colours,
// the limits, and closing that gives every touched light its state back.
#include "rhythm_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/color/color_space_converter.h"
#include "core/registries/scene_view_model.h"
#include "core/services/app_snackbar.h"
#include "features/rhythm/music_sync_device_picker_state.h"
#include "support/locale_support.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class RhythmPickerTest : public ::testing::Test {
protected:
    RhythmSession s{{1, 3, 5, 1}};

    // The notices as the simplified-Chinese table words them.
    RhythmPickerTest() { useLocale(QStringLiteral("zh_CN")); }
    ~RhythmPickerTest() override { useLocale(QStringLiteral("en_US")); }

    void pass(std::chrono::milliseconds t = 600ms)
    {
        RhythmSession::settle();
        s.clock.advance(t);
        RhythmSession::settle();
    }
    // The colour of the light's first point as it shows it.
    QPointF shown(int light) const
    {
        const auto& c = s.lights.lights[std::size_t(light)]->state().colors[0];
        return {((c[0] << 8) | c[1]) / 65535.0, ((c[2] << 8) | c[3]) / 65535.0};
    }
    static QPointF xyOf(const QColor& color)
    {
        return ColorSpaceConverter::rgbToXy(color.redF(), color.greenF(), color.blueF());
    }
    static bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 2e-3 && std::abs(a.y() - b.y()) < 2e-3; }
};

} // namespace

TEST_F(RhythmPickerTest, PickedLightsShowBlueOthersPinkAndClosingRestoresThem)
{
    // Before: a warm white, a colour, a light switched off; the light
    // objects know each light's power.
    for (BleDevice* d : s.devices) {
        auto on = BleDeviceAbilities::switchPowerOnOff(*d, true);
        pass();
    }
    BleDeviceAbilities::applyManualTemperature(*s.devices[0], 3000);
    BleDeviceAbilities::applyUniformColor(*s.devices[1], XYYColor::fromDisplayRgb(QColor(0, 255, 0)));
    pass();
    auto off = BleDeviceAbilities::switchPowerOnOff(*s.devices[2], false);
    pass();
    ASSERT_FALSE(s.lights.lights[2]->state().power);
    // The colour as the light object holds it is what comes back.
    const XYYColor held = s.devices[1]->xyYColors()->first();
    const QPointF green(held.x(), held.y());

    MusicSyncDevicePickerState picker;
    picker.open({s.ids()[1], "gone"});
    picker.previewDevices();
    pass();
    EXPECT_TRUE(near(shown(1), xyOf(MusicSyncDevicePickerState::kPickedColor)));
    EXPECT_TRUE(near(shown(0), xyOf(MusicSyncDevicePickerState::kOtherColor)));
    EXPECT_TRUE(near(shown(3), xyOf(MusicSyncDevicePickerState::kOtherColor)));

    // Toggling often still restores what was there before the sheet.
    for (int i = 0; i < 3; ++i) {
        picker.tap(s.ids()[0]);
        pass();
    }
    EXPECT_TRUE(near(shown(0), xyOf(MusicSyncDevicePickerState::kPickedColor)));
    picker.tap(s.ids()[2]);
    pass();
    EXPECT_EQ(picker.selectedCount(), 3);

    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    picker.tap(s.ids()[3]);  // a fourth
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][1].toString(), QStringLiteral("蓝牙直连模式最多支持选择 3 盏设备"));
    EXPECT_FALSE(picker.isSelected(s.ids()[3]));
    // Ids come back in list order.
    EXPECT_EQ(picker.finish(false), (QStringList{s.ids()[0], s.ids()[1], s.ids()[2]}));

    picker.close();
    pass();
    const auto& warm = s.lights.lights[0]->state();
    EXPECT_EQ(warm.mode, 1);
    EXPECT_EQ(warm.kelvin, 3000);
    EXPECT_TRUE(near(shown(1), green));
    EXPECT_FALSE(s.lights.lights[2]->state().power);
    EXPECT_TRUE(s.lights.lights[3]->state().power);
}

TEST_F(RhythmPickerTest, OfflineLightsCannotBePickedAndTheLayoutNeedsAConnectedOne)
{
    MusicSyncDevicePickerState picker;
    picker.open({});
    EXPECT_FALSE(picker.canSave());
    EXPECT_TRUE(picker.finish(false).isEmpty());

    s.setReady(s.devices[1], false);
    QSignalSpy notices(&AppSnackbar::instance(), &AppSnackbar::requested);
    picker.tap(s.ids()[1]);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("提示"));
    EXPECT_EQ(notices[0][1].toString(), QStringLiteral("设备当前离线，连接后即可添加到同步灯。"));
    EXPECT_EQ(picker.selectedCount(), 0);
    // In the user's language.
    useLocale(QStringLiteral("en_US"));
    picker.tap(s.ids()[1]);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("Tip"));
    EXPECT_EQ(notices[1][1].toString(), QStringLiteral("This light is offline. Connect it to add it as a sync light."));

    s.setReady(s.devices[1], true);
    picker.tap(s.ids()[1]);
    EXPECT_TRUE(picker.canEditLayout());
    s.setReady(s.devices[1], false);
    EXPECT_TRUE(picker.canSave());
    EXPECT_FALSE(picker.canEditLayout());
    EXPECT_TRUE(picker.finish(true).isEmpty());
    EXPECT_EQ(picker.finish(false), QStringList{s.ids()[1]});
    // An offline light can still be let go.
    picker.tap(s.ids()[1]);
    EXPECT_EQ(picker.selectedCount(), 0);
}

TEST_F(RhythmPickerTest, ClosingBindsTheSceneALightHadAgain)
{
    BleDeviceScenes::install();
    const QPointF forest(0.2, 0.6);
    SceneViewModel scene(SceneModel({.id = 501,
                                     .name = QStringLiteral("Forest"),
                                     .colorDataList = {XyyColorData(forest.x(), forest.y(), 0xFF20A040, 0, 0)},
                                     .brightness = 0.5,
                                     .speed = 4,
                                     .type = SceneType::gradient}));
    BleDevice* light = s.devices[0];
    BleDeviceScenes::bindScene(*light, &scene);
    pass();
    // Dimmed on the scene: the scene comes back at the brightness the light
    // had, not the scene's own (it once did).
    light->setBrightness(0.3);
    pass();
    ASSERT_TRUE(near(shown(0), forest));

    MusicSyncDevicePickerState picker;
    picker.open({});
    picker.previewDevices();
    pass();
    EXPECT_TRUE(near(shown(0), xyOf(MusicSyncDevicePickerState::kOtherColor)));
    picker.tap(light->id());
    pass();
    picker.tap(light->id());
    pass();
    s.lights.lights[0]->mutableState().brightness = 1.0;  // so the brightness shows it was sent

    picker.close();
    pass();
    EXPECT_EQ(light->sceneViewModel(), &scene);
    EXPECT_TRUE(scene.isBound(light->id()));
    EXPECT_EQ(light->lightMode(), LightMode::preScene);
    const auto& shownState = s.lights.lights[0]->state();
    EXPECT_TRUE(near(shown(0), forest));
    EXPECT_TRUE(shownState.scenePlaying);
    EXPECT_NEAR(shownState.brightness, 0.3, 0.01);
}
