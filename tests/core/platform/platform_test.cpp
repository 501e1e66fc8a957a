/*
 * Checks a plain value copy with overrides, and that the platform services built for this platform
 * finish at once with fixed answers.
 */
#include "core/platform/bugly_service.h"
#include "core/platform/device_info_service.h"
#include "core/platform/harmony_widget_form.h"
#include "core/platform/widget_service.h"
#include "log/app_log.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(HarmonyWidgetForm, CopyWithKeepsWhatIsLeftOut)
{
    HarmonyWidgetForm form{"form-1", "light-1", "Desk", true, QByteArray("png"), "2x2",
                           {HarmonyWidgetSceneAction{3, "Relax", "apply_scene", "", {}}}, true};
    // copyWith with no arguments returns an equal form. With some arguments, only the non-empty
    // ones replace fields (here deviceIsOn, configured and deviceName), while formId, formName and
    // actions carry over.
    EXPECT_EQ(form.copyWith(), form);
    const HarmonyWidgetForm renamed = form.copyWith(std::nullopt, false, std::nullopt, std::nullopt, false, "Sofa");
    EXPECT_EQ(renamed.deviceName, "Sofa");
    EXPECT_FALSE(renamed.deviceIsOn);
    EXPECT_FALSE(renamed.configured);
    EXPECT_EQ(renamed.formId, "form-1");
    EXPECT_EQ(renamed.formName, "2x2");
    EXPECT_EQ(renamed.actions, form.actions);
    EXPECT_EQ(HarmonyWidgetSceneAction::empty().actionType, "empty");
}

TEST(InertPlatformServices, CompleteAtOnceAndChangeNothing)
{
    QStringList printed;
    // The sink is removed right after init, so only that call's output is compared.
    const int sink = AppLog::addSink([&](const QString& line) { printed << line; });
    BuglyService::instance().init("appStore");
    AppLog::removeSink(sink);
    EXPECT_EQ(printed, QStringList{"[BuglyWrapper] Bugly 初始化跳过 (当前平台不启用 Bugly)"});

    // Each coroutine is awaited on the spot. Widget support reports false, and device info returns
    // the fixed fallback model and system name.
    EXPECT_FALSE(QCoro::waitFor(WidgetService::instance().checkWidgetSupport()));
    auto info = DeviceInfoService::create();
    EXPECT_EQ(QCoro::waitFor(info->getDeviceModel()), "Unknown Device");
    EXPECT_EQ(QCoro::waitFor(info->getSystemVersion()), "linux");
}
