/*
 * Links scenes to lights. Binding leaves the old scene, records the new view model on the device,
 * sets pre-scene mode and starts the scene write without waiting for it. Play and pause resend the
 * bound scene's colours with the play flag, and only after that write succeeds do they update the
 * view model. The file also chooses the colours the screens draw for a light from its mode and
 * stored state. install() runs from a namespace-scope initialiser when this file's statics are set
 * up; it wires the release hook, the display-colour source and the scene service.
 */
#include "core/ble_scenes/ble_device_scenes.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/color/hue_temperature_mapper.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QPointer>
#include <QStringList>

#include <vector>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(line);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Scene writes of a binding are not waited for; their failures are logged
// by the sending layer and go no further.
QCoro::Task<> runDetached(QCoro::Task<> write, QString what)
{
    try {
        co_await write;
    } catch (...) {
        log(QStringLiteral("[BleDevice] %1 failed: %2").arg(what, describeError(std::current_exception())));
    }
}

// The view model's side of a light leaving its scene.
void releaseFromScene(BleDevice& device)
{
    // Precondition: the device has a bound view model, because it is dereferenced without a check.
    SceneViewModel* viewModel = device.sceneViewModel();
    log(QStringLiteral("[BleDevice] 解绑当前场景: ") + AppLog::clip(viewModel->scene().name()));
    viewModel->unbindDevice(&device);
}

std::vector<BleXyColor> wireColors(const QList<XYYColor>& colors)
{
    // Only x and y travel. The luminance of each XYYColor is dropped, because the scene command
    // carries the brightness as its own argument.
    std::vector<BleXyColor> wire;
    wire.reserve(std::size_t(colors.size()));
    for (const XYYColor& color : colors)
        wire.push_back({color.x(), color.y()});
    return wire;
}

QString wireText(const std::vector<BleXyColor>& colors)
{
    QStringList texts;
    for (const BleXyColor& color : colors)
        texts << color.toString();
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<> sendPlayState(BleDevice& device, bool play)
{
    const QString op = play ? QStringLiteral("startPlay") : QStringLiteral("stopPlay");
    log(op + (play ? QStringLiteral(": 开始播放") : QStringLiteral(": 停止播放")));
    // A QPointer, so a view model deleted during the awaited write reads as null afterwards and is
    // not touched.
    QPointer<SceneViewModel> viewModel = device.sceneViewModel();
    if (!viewModel) {
        log(op + QStringLiteral(": sceneVM is null"));
        co_return;
    }
    const SceneModel scene = viewModel->scene();
    log(QStringLiteral("%1: 场景ID: %2, 场景名称: %3").arg(op).arg(scene.id()).arg(AppLog::clip(scene.name())));
    // A failed write throws out of the co_await below, so setPlayingState is skipped and the UI
    // keeps its old play state.
    QCoro::Task<> write = device.sendCustomSceneProtocol(wireColors(scene.displayOrderedXyyColors()), scene.speed(),
                                                         play ? 1 : 0, scene.brightness());
    co_await write;
    if (viewModel)
        viewModel->setPlayingState(play);
    log(play ? QStringLiteral("startPlay: 播放命令已发送，UI状态已同步")
             : QStringLiteral("stopPlay: 停止命令已发送，UI状态已同步"));
}

QList<QColor> rgbColors(const QList<XYYColor>& colors)
{
    QList<QColor> result;
    result.reserve(colors.size());
    for (const XYYColor& color : colors)
        result.append(color.rgbColor());
    return result;
}

QList<QColor> temperatureColor(const std::optional<int>& kelvin)
{
    try {
        // A light with no stored temperature is drawn with the 4000 K colour.
        return {HueTemperatureMapper::temperatureToDisplayColor(kelvin.value_or(4000))};
    } catch (const std::exception& error) {
        // Without the colour engine there is nothing to draw; the light itself is unaffected.
        log(QStringLiteral("[BleDevice] temperature colour unavailable: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

QList<QColor> sceneColors(const BleDevice& device)
{
    // A bound light draws its scene's colours; an unbound one falls back to its stored xyY
    // colours, or draws nothing.
    if (const SceneViewModel* viewModel = device.sceneViewModel())
        return viewModel->scene().colors();
    // Its scene was deleted while it showed it: the light keeps the colours
    // it was sent, and they were kept with it.
    return device.xyYColors() ? rgbColors(*device.xyYColors()) : QList<QColor>();
}

QList<QColor> colorsByMode(const BleDevice& device)
{
    // With no known mode, the first usable source wins: stored colours, then temperature, then
    // scene. For example, no colours and 2700 K draws the 2700 K colour.
    const std::optional<LightMode>& mode = device.lightMode();
    if (!mode) {
        if (device.xyYColors() && !device.xyYColors()->isEmpty())
            return rgbColors(*device.xyYColors());
        if (device.temperature())
            return temperatureColor(device.temperature());
        return sceneColors(device);
    }
    switch (*mode) {
    case LightMode::color:
        return device.xyYColors() ? rgbColors(*device.xyYColors()) : QList<QColor>();
    case LightMode::temperature:
        return temperatureColor(device.temperature());
    case LightMode::preScene:
        return sceneColors(device);
    case LightMode::effect:
        // An effect is drawn as its one colour; getGradientColors later doubles it.
        return device.effectData() ? QList<QColor>{device.effectData()->color.rgbColor()} : QList<QColor>();
    case LightMode::sleep:
    // Sleep and wake-up programs have nothing to draw.
    case LightMode::wakeup:
        return {};
    }
    // Reached only for a mode value outside the listed enumerators.
    return {};
}

} // namespace

namespace BleDeviceScenes {

void bindScene(BleDevice& device, SceneViewModel* viewModel)
{
    const QString sceneName = viewModel ? viewModel->scene().name() : QStringLiteral("null");
    log(QStringLiteral("[BleDevice] 绑定场景: %1 到设备: %2").arg(sceneName, AppLog::clip(device.name())));
    // The current scene is always left first, even when viewModel is the one already bound.
    // Binding the same scene again therefore unbinds it, rebinds it and writes it again.
    BleDeviceAbilities::_unbindCurrentScene(device);
    if (viewModel)
        _bindNewScene(device, *viewModel);
    log(QStringLiteral("[BleDevice] 场景绑定完成: ") + (viewModel ? sceneName : QStringLiteral("无")));
}

void _bindNewScene(BleDevice& device, SceneViewModel& viewModel)
{
    log(QStringLiteral("[BleDevice] 绑定新场景: ") + AppLog::clip(viewModel.scene().name()));
    // The device gets its view model and pre-scene mode before the view model binds it and before
    // the scene is written.
    device.setSceneViewModel(&viewModel);
    device.setLightMode(LightMode::preScene);
    viewModel.bindDevice(&device);
    // A copy: binding may replace what the view model holds.
    const SceneModel scene = viewModel.scene();
    _applySceneToDevice(device, scene);
    device._checkPowerOn();
}

void _applySceneToDevice(BleDevice& device, const SceneModel& scene)
{
    log(QStringLiteral("[BleDevice] _applySceneToDevice: ") + AppLog::clip(scene.name()));
    // Only preset scenes use the preset command; every other type goes out as a custom gradient.
    if (scene.type() == SceneType::preset)
        _sendPresetScene(device, scene);
    else
        _sendGradientScene(device, scene);
    // The scene command carries the brightness; nothing else is written for it.
    device.storeBrightness(scene.brightness());
    // This runs whether or not the send above wrote anything, so a preset without an ID still
    // updates the stored brightness and speed.
    device.storeDevicePlaySpeed(scene.speed());
}

void _sendPresetScene(BleDevice& device, const SceneModel& scene)
{
    log(QStringLiteral("[BleDevice] 发送预设场景: %1 (presetID: %2)")
            .arg(AppLog::clip(scene.name()), scene.presetID() ? QString::number(*scene.presetID()) : QStringLiteral("null")));
    if (!scene.presetID())
        return;
    // The write is detached, so bindScene returns before the light answers.
    runDetached(device.sendPresetSceneProtocol(*scene.presetID(), scene.brightness()), QStringLiteral("preset scene"));
}

void _sendGradientScene(BleDevice& device, const SceneModel& scene)
{
    QStringList colors;
    for (const QColor& color : scene.colors())
        colors << color.name();
    log(QStringLiteral("[BleDevice] 发送渐变色场景: %1 (%2)").arg(AppLog::clip(scene.name()), colors.join(QStringLiteral(", "))));
    // _setCustomScene takes the scene by value, so the coroutine keeps its own copy after this
    // caller's reference is gone.
    runDetached(_setCustomScene(device, scene), QStringLiteral("custom scene"));
}

QCoro::Task<> _setCustomScene(BleDevice& device, SceneModel scene)
{
    log(QStringLiteral("setCustomScene: %1 colorLength=%2 speed=%3 autoPlay=%4")
            .arg(AppLog::clip(scene.name()))
            .arg(scene.colorDataList().size())
            .arg(scene.speed())
            .arg(boolText(scene.autoPlay())));
    QList<XYYColor> colors = scene.displayOrderedXyyColors();
    // With no colours nothing is written and the play state is left as it was.
    if (colors.isEmpty())
        co_return;
    // Fewer than five colours become five copies of the first. For example, [A, B] is sent as [A,
    // A, A, A, A], and B is not sent.
    if (colors.size() < SceneModel::kGradientColorCount)
        colors = QList<XYYColor>(SceneModel::kGradientColorCount, colors.first());
    std::vector<BleXyColor> wire = wireColors(colors);
    log(QStringLiteral("SceneColorLog: 提交场景名称: %1 %2").arg(AppLog::clip(scene.name())).arg(scene.colorTemperature()));
    log(QStringLiteral("SceneColorLog: 提交场景颜色(xy): ") + wireText(wire));

    // The play state belongs to the scene this write carries: a light bound
    // to another scene meanwhile keeps that scene's state.
    QPointer<SceneViewModel> sent = device.sceneViewModel();
    // These pointers let the code after the await see whether the device or the scene's view model
    // was destroyed meanwhile.
    QPointer<BleDevice> guard(&device);
    QCoro::Task<> write =
        device.sendCustomSceneProtocol(std::move(wire), scene.speed(), scene.autoPlay() ? 1 : 0, scene.brightness());
    co_await write;
    // The state is set only if both still exist and the device is still bound to the scene this
    // write carried.
    if (guard && sent && guard->sceneViewModel() == sent)
        sent->setPlayingState(scene.autoPlay());
}

QCoro::Task<> startPlay(BleDevice& device)
{
    return sendPlayState(device, true);
}

QCoro::Task<> stopPlay(BleDevice& device)
{
    return sendPlayState(device, false);
}

QList<QColor> getGradientColors(const BleDevice& device)
{
    // A light that is not authorised draws nothing, whatever it has stored.
    if (device.accessPhase() != BleAccessPhase::authorized)
        return {};
    QList<QColor> colors = colorsByMode(device);
    // _ensureAtLeastTwoColors: a gradient needs two stops.
    if (colors.size() == 1)
        colors.append(colors.first());
    return colors;
}

void install()
{
    // Each run sets the same hook and source again.
    BleDeviceAbilities::setSceneRelease(&releaseFromScene);
    BleDevice::setDisplayColorSource(&getGradientColors);
    ServiceRegistry::instance().put<SceneDeviceOperations>(std::make_shared<LightSceneOperations>(), {}, true);
}

} // namespace BleDeviceScenes

void LightSceneOperations::bindScene(BleDevice& device, SceneViewModel* viewModel)
{
    // Delegates to the namespace functions so the scene service reaches them through
    // SceneDeviceOperations.
    BleDeviceScenes::bindScene(device, viewModel);
}

QCoro::Task<> LightSceneOperations::startPlay(BleDevice& device)
{
    return BleDeviceScenes::startPlay(device);
}

QCoro::Task<> LightSceneOperations::stopPlay(BleDevice& device)
{
    return BleDeviceScenes::stopPlay(device);
}

namespace {
// Lights know their scenes from the program's start.
[[maybe_unused]] const bool g_installedAtStart = (BleDeviceScenes::install(), true);
} // namespace

} // namespace quorvel
