/*
 * Carries out what pages do to a light: most operations change the BleDevice's state first and
 * then write the matching command through the device. Some of them return before any write when
 * the light is a mock. Settings writes go through keepOnlyIfWritten, which awaits the write and,
 * on failure, puts back the previous value only while the state still holds the value this call
 * set, then rethrows. Colours and effects are handed to the device's setters or throttle manager
 * without awaiting. A scene is left through _unbindCurrentScene, which calls the hook installed
 * with setSceneRelease when there is one.
 */
#include "core/ble/ble_device_abilities.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/ble_command.h"
#include "log/app_log.h"

#include <QPointer>

#include <algorithm>
#include <functional>

namespace quorvel::BleDeviceAbilities {
namespace {

// Set by setSceneRelease; while it is null, leaving a scene only logs before the device's scene
// view model is cleared.
SceneRelease g_sceneRelease = nullptr;

// A setting is kept only when the light took it: after a failed write the
// previous value goes back (unless something newer replaced it meanwhile)
// and the failure is passed on for the page to show.
QCoro::Task<> keepOnlyIfWritten(QPointer<BleDevice> device, QCoro::Task<> write, QString what,
                                std::function<void(BleDevice&)> restore)
{
    // Held outside the catch so the restore, the log and the rethrow all run after the try, and
    // the caller still gets the write's own exception.
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The QPointer is null when the device was destroyed during the write; then there is nothing
    // to restore and only the log and the rethrow remain.
    if (device)
        restore(*device);
    AppLog::print(QStringLiteral("[BleDevice] %1 not written, previous value restored: %2").arg(what, describeError(failure)));
    std::rethrow_exception(failure);
}

} // namespace

void setSceneRelease(SceneRelease release)
{
    // Replaces any earlier hook; passing nullptr goes back to log-only release.
    g_sceneRelease = release;
}

void _unbindCurrentScene(BleDevice& device)
{
    // With no bound scene nothing is released and the playing flag is left as it is.
    if (!device.sceneViewModel())
        return;
    if (g_sceneRelease)
        g_sceneRelease(device);
    else
        AppLog::print(QStringLiteral("[BleDevice] 解绑当前场景"));
    // Cleared only after the hook has run, so the hook still sees the bound view model on the
    // device.
    device.setSceneViewModel(nullptr);
    // Leaving a scene also clears the device's own playing flag.
    device.storeDevicePlaying(false);
}

void unbindScene(BleDevice& device)
{
    AppLog::print(QStringLiteral("[BleDevice] 绑定场景: null 到设备: ") + AppLog::clip(device.name()));
    _unbindCurrentScene(device);
    AppLog::print(QStringLiteral("[BleDevice] 场景绑定完成: 无"));
}

void applyManualColors(BleDevice& device, QList<XYYColor> colors)
{
    device.setXyYColors(std::move(colors));
    device._checkPowerOn();
}

void applyUniformColor(BleDevice& device, const XYYColor& color)
{
    const int points = device.capabilities()->colorPointCount();
    // Example: a light with 5 colour points gets 5 copies of the colour; a count of 0 or less
    // gives a list of one.
    applyManualColors(device, QList<XYYColor>(points > 0 ? points : 1, color));
}

void applyManualTemperature(BleDevice& device, int kelvin)
{
    // Each setter runs only on a change, so repeating the same kelvin calls none of them. The
    // temperature is set before the scene is left, and the mode switch comes last.
    if (device.temperature() != kelvin)
        device.setTemperature(kelvin);
    if (device.sceneViewModel())
        unbindScene(device);
    if (device.lightMode() != LightMode::temperature)
        device.setLightMode(LightMode::temperature);
}

void enterManualColorMode(BleDevice& device, bool unbindSceneToo)
{
    if (device.lightMode() != LightMode::color)
        device.setLightMode(LightMode::color);
    // Scenes are left only on request and only when one is bound; the mode switch comes first
    // either way.
    if (unbindSceneToo && device.sceneViewModel())
        unbindScene(device);
}

void setEffect(BleDevice& device, const EffectData& effect)
{
    // The scene is released while the device is still in its previous mode.
    _unbindCurrentScene(device);
    device.setLightMode(LightMode::effect);
    device.setEffectData(effect);
    // The effect frame carries the brightness; nothing else is written for it.
    device.storeBrightness(std::clamp(effect.brightness / 255.0, 0.0, 1.0));
    device.setEffectSpeed(effect.speed);
    // playPause true is stored as 1, false as 0.
    device.setEffectPlayState(effect.playPause ? 1 : 0);
    device._checkPowerOn();
    // A mock light keeps all the state set above but never reaches the throttle.
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock设备效果更新: %1 -> %2").arg(AppLog::clip(device.name()), EffectTypes::name(effect.type)));
        return;
    }
    // Not awaited, so a failed write cannot reach this caller.
    device.throttleManager().setValue(BleDevice::kEffectDataKey, effect);
}

QCoro::Task<> switchPowerOnOff(BleDevice& device, bool on)
{
    // Set before the write and not restored if it fails.
    device.setPowerOnOff(on);
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock设备开关状态更新: %1 -> %2")
                .arg(AppLog::clip(device.name()), on ? QStringLiteral("开启") : QStringLiteral("关闭")));
        co_return;
    }
    QCoro::Task<> write = device.sendPowerOnOffProtocol(on);
    co_await write;
}

QCoro::Task<> updatePowerSetting(BleDevice& device, PowerOnSettings settings)
{
    // Captured before the new value is set, so a failure can put it back.
    const PowerOnSettings previous = device.powerOnSettings();
    device.setPowerOnSettings(settings);
    QCoro::Task<> write = keepOnlyIfWritten(&device, device.sendPowerReactionProtocol(settings),
                                            QStringLiteral("power-on behaviour"),
                                            [settings, previous](BleDevice& light) {
                                                // Restores only if nothing newer replaced the value
                                                // meanwhile: a second call that set other settings
                                                // during this write keeps its own value.
                                                if (light.powerOnSettings() == settings)
                                                    light.setPowerOnSettings(previous);
                                            });
    co_await write;
}

QCoro::Task<> updateLightGradualTime(BleDevice& device, bool turnOn, int fadeTime)
{
    // Only the chosen direction's fade time is read, set and restored; the other one is left
    // untouched.
    const int previous = turnOn ? device.turnOnFadeTime() : device.turnOffFadeTime();
    if (turnOn)
        device.setTurnOnFadeTime(fadeTime);
    else
        device.setTurnOffFadeTime(fadeTime);
    QCoro::Task<> write = keepOnlyIfWritten(&device, device.sendLightGradualTimeProtocol(turnOn, fadeTime),
                                            QStringLiteral("fade time"),
                                            [turnOn, fadeTime, previous](BleDevice& light) {
                                                if (turnOn && light.turnOnFadeTime() == fadeTime)
                                                    light.setTurnOnFadeTime(previous);
                                                else if (!turnOn && light.turnOffFadeTime() == fadeTime)
                                                    light.setTurnOffFadeTime(previous);
                                            });
    co_await write;
}

QCoro::Task<> updateSwitchType(BleDevice& device, SwitchType type)
{
    // Other device types return without writing or throwing, so the awaiting page sees success.
    if (device.capabilities()->deviceType() != 4) {
        AppLog::print(QStringLiteral("[BleDevice] updateSwitchType - deviceType is not 4, cannot update switch type"));
        co_return;
    }
    // May be empty; a failed write then restores the empty value.
    const std::optional<SwitchType> previous = device.switchType();
    device.setSwitchType(type);
    QCoro::Task<> write = keepOnlyIfWritten(&device, device.sendSwitchTypeProtocol(type), QStringLiteral("switch type"),
                                            [type, previous](BleDevice& light) {
                                                if (light.switchType() == type)
                                                    light.setSwitchType(previous);
                                            });
    co_await write;
    // Reached only after a successful write, since a failure rethrows from the await.
    AppLog::print(QStringLiteral("[BleDevice] updateSwitchType - updated switch type to ") + SwitchTypes::name(type));
}

QCoro::Task<> setLightStripTotalLength(BleDevice& device, int pixels)
{
    AppLog::print(QStringLiteral("[BleDevice] setLightStripTotalLength: %1 pixels").arg(pixels));
    const int previous = device.lightStripLength()->totalLength();
    device.lightStripLength()->setTotalLength(pixels);
    QCoro::Task<> write = keepOnlyIfWritten(&device, device.sendCommand(SetTotalLengthCommand(pixels)),
                                            QStringLiteral("strip length"), [pixels, previous](BleDevice& light) {
                                                if (light.lightStripLength()->totalLength() == pixels)
                                                    light.lightStripLength()->setTotalLength(previous);
                                            });
    co_await write;
}

QCoro::Task<> sendPhoneMicrophoneRhythmSegments(BleDevice& device, std::vector<RhythmSegmentData> segments)
{
    QCoro::Task<> write =
        device.sendCommand(PhoneMicrophoneRhythmCommand(std::move(segments), RhythmDataType::video), true);
    co_await write;
}

QCoro::Task<> setDeviceMicrophoneDisabled(BleDevice& device)
{
    // The device may be destroyed while the command is written; the guard is checked before it is
    // used again.
    QPointer<BleDevice> guard(&device);
    QCoro::Task<> write = device.sendCommand(DeviceMicrophoneCommand(false, {0x00}));
    co_await write;
    // A failed write throws before this point, so the settings reset to defaults only after a
    // write that succeeded.
    if (guard && guard->linkPhase() == BleLinkPhase::connected && guard->accessPhase() == BleAccessPhase::authorized)
        guard->updateDeviceMicSettings(DeviceMicSettings{});
}

QCoro::Task<> setFirmwareType(BleDevice& device, FirmwareType type)
{
    // A mock light returns before the command value is even logged.
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock设备固件类型设置: %1 -> %2").arg(AppLog::clip(device.name()), FirmwareTypes::name(type)));
        co_return;
    }
    AppLog::print(QStringLiteral("[BleDevice] setFirmwareType type=%1 value=%2")
            .arg(FirmwareTypes::name(type))
            .arg(FirmwareTypes::commandValue(type)));
    QCoro::Task<> write = device.sendSetFirmwareTypeProtocol(type);
    co_await write;
}

QCoro::Task<> switchFirmwareDirectly(BleDevice& device)
{
    QCoro::Task<> write = device.sendChangeFirmwareProtocol();
    co_await write;
}

QCoro::Task<> resetDevice(BleDevice& device)
{
    // Callers forget the light after a reset: one that was never sent must say so.
    if (device.accessPhase() != BleAccessPhase::authorized)
        throw BluetoothException(QStringLiteral("The light is not authorised; the reset was not sent"), device.id());
    // The authorisation check comes first, so an unauthorised mock light fails too.
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock设备重置: ") + AppLog::clip(device.name()));
        co_return;
    }
    AppLog::print(QStringLiteral("[BleDevice] resetDevice"));
    QCoro::Task<> write = device.sendCommand(ResetDeviceCommand());
    co_await write;
}

void setDevicePlayingState(BleDevice& device, bool playing)
{
    // Stored only; nothing is written to the light.
    device.storeDevicePlaying(playing);
    AppLog::print(QStringLiteral("[BleDevice] setDevicePlayingState: ") + (playing ? QStringLiteral("true") : QStringLiteral("false")));
}

void setDevicePlaySpeed(BleDevice& device, int speed)
{
    // Example: 0 stores 1 and 20 stores 12; the log line shows the value as passed, not the
    // clamped one.
    device.storeDevicePlaySpeed(std::clamp(speed, 1, 12));
    AppLog::print(QStringLiteral("[BleDevice] setDevicePlaySpeed: %1").arg(speed));
}

} // namespace quorvel::BleDeviceAbilities
