/*
 * Maps the combined BleDeviceState onto a link phase and an access phase, and keeps the device's
 * fields, signals and the connection coordinator in step with them. _updateState goes through
 * phasesOf and _setConnectionPhases, which emits each phase signal only when that phase changed.
 * It then derives the combined state back from the phases and acts only when that state differs
 * from m_state. Reaching authored clears the reconnect flag, and reaching offline runs
 * _offlineCleanUp before stateChanged. completeMockConnection walks a mock device through the
 * connected states and fills in fixed device info and capabilities without any radio link.
 */
#include "core/ble/ble_device.h"

#include "core/ble/ble_device_notifications.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

struct Phases {
    BleLinkPhase link;
    BleAccessPhase access;
};

Phases phasesOf(BleDeviceState state)
{
    switch (state) {
    case BleDeviceState::offline: return {BleLinkPhase::offline, BleAccessPhase::unknown};
    case BleDeviceState::connecting: return {BleLinkPhase::connecting, BleAccessPhase::unknown};
    case BleDeviceState::connected: return {BleLinkPhase::connected, BleAccessPhase::unauthenticated};
    case BleDeviceState::pairing: return {BleLinkPhase::connected, BleAccessPhase::pairing};
    case BleDeviceState::authoring: return {BleLinkPhase::connected, BleAccessPhase::authenticating};
    case BleDeviceState::authored: return {BleLinkPhase::connected, BleAccessPhase::authorized};
    }
    // Reached only for a value outside the listed enumerators, which is treated as offline.
    return {BleLinkPhase::offline, BleAccessPhase::unknown};
}

} // namespace

void BleDevice::_updateState(BleDeviceState state)
{
    const Phases phases = phasesOf(state);
    _setConnectionPhases(phases.link, phases.access);
}

void BleDevice::_setConnectionPhases(BleLinkPhase link, BleAccessPhase access)
{
    if (m_linkPhase != link) {
        m_linkPhase = link;
        Q_EMIT linkPhaseChanged();
    }
    if (m_accessPhase != access) {
        m_accessPhase = access;
        Q_EMIT accessPhaseChanged();
    }
    // The store learns the phases before the combined state changes, so that
    // it is never behind what watchers of the state see.
    DeviceConnectionCoordinator::instance().syncLegacyPhases(this, access, link);

    // The combined state is recomputed from the phases, and the log line prints on every call,
    // even when nothing changed.
    const BleDeviceState state = BleDeviceStates::fromPhases(link, access);
    AppLog::print(QStringLiteral("[BleDevice] _updateState %1 %2").arg(enumName(state), m_id));
    if (state == m_state)
        return;
    m_state = state;

    if (state == BleDeviceState::authored) {
        clearNeedsReconnect();
        AppLog::print(QStringLiteral("[BleDevice] 设备已连接并授权: %1 (%2)").arg(AppLog::clip(m_name), m_id));
    } else if (state == BleDeviceState::offline) {
        // Before watchers hear of the change: one of them may start a new
        // connection at once, which the clean-up must not tear down.
        _offlineCleanUp();
    }
    Q_EMIT stateChanged();
}

void BleDevice::_offlineCleanUp()
{
    // Counts each transition into offline, since the clean-up runs only when m_state actually
    // changes.
    ++m_linkLosses;
    m_lastSendServiceUuid.clear();
    m_lastSendServiceCharacteristics.clear();
    // Nobody is left waiting for an answer of a link that is gone.
    if (m_authCompleter)
        m_authCompleter->complete(false);
    if (m_currentModeCompleter)
        m_currentModeCompleter->complete(m_lightMode);
    // What a light reported while connected is no longer known.
    clearCache();
    cancelConnectionSubscription();
    BleDeviceNotifications::cancelNotificationSubscription(this);
    m_postAuthInitTask.reset();
    // Power, microphone, rhythm and update info are reset, so the object keeps no values that an
    // offline light can no longer confirm.
    setPowerOnOff(false);
    setDeviceMicSettings(std::nullopt);
    setHardwareRhythmActive(false);
    setUpdateModel(std::nullopt);
}

bool BleDevice::completeMockConnection()
{
    AppLog::print(QStringLiteral("[BleDevice] 检测到模拟设备，跳过实际蓝牙连接"));
    // Stepping through connected and pairing before authored emits each phase signal in the same
    // order as a real connection.
    _updateState(BleDeviceState::connected);
    _updateState(BleDeviceState::pairing);
    _updateState(BleDeviceState::authored);
    setPowerOnOff(true);
    setBrightness(1.0);
    setLightMode(LightMode::color);
    setDeviceInfo(DeviceInfo{5, 1, m_deviceIcon, 90, 1, QStringLiteral("00S2"), FirmwareType::matter});
    // Reads the m_deviceInfo just set above; the colour-point count and device type shape the
    // capabilities.
    m_capabilities->updateDeviceProfile(m_deviceInfo->colorPoints, m_deviceInfo->deviceType);
    m_capabilities->markPowerStatsSupported();
    m_capabilities->markLightStripLengthSupported();
    m_capabilities->markColorTemperatureRangeSupported();
    m_capabilities->markDeviceMicrophoneSupported();
    m_capabilities->markPhoneMicrophoneRhythmSupported();
    m_capabilities->markMusicModeColorSupported();
    m_capabilities->updateRhythmSegmentCount(3);
    m_capabilities->updateBrightnessEncoding(BrightnessEncoding::twoBytes);
    m_capabilities->updateProtocolVersion(2);
    AppLog::print(QStringLiteral("[BleDevice] 检测到模拟设备，已启用全部 Mock 设备能力 _deviceInfo=")
                  + m_deviceInfo->toString());
    return true;
}

} // namespace quorvel
