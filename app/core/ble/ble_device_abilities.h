#pragma once

#include "core/ble/effect_data.h"
#include "core/ble_protocol/payload_enums.h"
#include "core/ble_protocol/payload_values.h"
#include "core/color/xyy_color.h"

#include <QList>

#include <QCoroTask>

#include <vector>

namespace quorvel {

class BleDevice;

// What every page does to a light. Each operation changes the light's state
// first (pages watch it) and then writes the matching command; brightness,
// colours, temperature and effects go through the light's throttle. Live
// values stay as set when their write fails: the light's next reply corrects
// them. Settings (power-on behaviour, fade times, switch kind, strip length)
// are kept only when their write succeeded. Simulated lights ("mock-" ids)
// change their state and write nothing.
namespace BleDeviceAbilities {

// The list as given goes to the colour throttle; an authorised light is marked on.
void applyManualColors(BleDevice& device, QList<XYYColor> colors);
// The colour on every colour point of the light (one point while none is known).
void applyUniformColor(BleDevice& device, const XYYColor& color);
// Limited to the light's range, leaves any scene, switches to temperature mode.
void applyManualTemperature(BleDevice& device, int kelvin);
// Colour mode; with unbindScene the bound scene is left. Nothing is written.
void enterManualColorMode(BleDevice& device, bool unbindScene);
// Leaves any scene, switches to effect mode and hands the effect to its throttle.
void setEffect(BleDevice& device, const EffectData& effect);

QCoro::Task<> switchPowerOnOff(BleDevice& device, bool on);
QCoro::Task<> updatePowerSetting(BleDevice& device, PowerOnSettings settings);
QCoro::Task<> updateLightGradualTime(BleDevice& device, bool turnOn, int fadeTime);
// Only wall switches (device type 4) have a switch kind; others only log.
QCoro::Task<> updateSwitchType(BleDevice& device, SwitchType type);
QCoro::Task<> setLightStripTotalLength(BleDevice& device, int pixels);
// One live rhythm frame, written without response; no state changes.
QCoro::Task<> sendPhoneMicrophoneRhythmSegments(BleDevice& device, std::vector<RhythmSegmentData> segments);
// Turns the light's own microphone off; the settings follow once written to
// a light that is still connected and authorised.
QCoro::Task<> setDeviceMicrophoneDisabled(BleDevice& device);
QCoro::Task<> setFirmwareType(BleDevice& device, FirmwareType type);
QCoro::Task<> switchFirmwareDirectly(BleDevice& device);
// Factory reset; a light that is not authorised is left alone and the call
// fails with BluetoothException.
QCoro::Task<> resetDevice(BleDevice& device);

// The light's own play flag and speed (1..12), used while no scene is bound.
void setDevicePlayingState(BleDevice& device, bool playing);
void setDevicePlaySpeed(BleDevice& device, int speed);

// Leaves the bound scene (the same as binding no scene); nothing is written.
void unbindScene(BleDevice& device);
// Leaves the bound scene without the binding's log lines.
void _unbindCurrentScene(BleDevice& device);

// Scenes live above the light link. The scene binding installs how a light
// leaves its scene's view model; until then a light only drops its scene.
using SceneRelease = void (*)(BleDevice& device);
void setSceneRelease(SceneRelease release);

} // namespace BleDeviceAbilities
} // namespace quorvel
