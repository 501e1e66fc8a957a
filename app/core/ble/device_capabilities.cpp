/*
 * Applies what a light's replies reveal to its capability object. Every change goes through one
 * helper that stores the value and emits its signal only when the value differs. Derived values,
 * the two-byte flag and the device kind, are set in the same call as their source. Each mark and
 * reset method moves the availabilities between unknown, supported and unsupported under its own
 * rule.
 */
#include "core/ble/device_capabilities.h"

#include <algorithm>

namespace quorvel {
namespace {

template <typename T, typename Signal>
void assign(DeviceCapabilities* owner, T& field, const T& value, Signal signal)
{
    // Equality decides whether the signal fires. For the optional fields, an empty value and a set
    // value differ, and two empty values are equal.
    if (field == value)
        return;
    field = value;
    // Calls the given signal member on the owner, so each field is paired with its own signal.
    Q_EMIT(owner->*signal)();
}

DeviceKind kindOf(std::optional<int> deviceType)
{
    // No type reads as -1 and lands on other, so unknown is seen only before the first profile.
    // For example, 4 gives switchDevice and 7 gives other.
    switch (deviceType.value_or(-1)) {
    case 1: return DeviceKind::light;
    case 2: return DeviceKind::socket;
    case 3:
    case 4: return DeviceKind::switchDevice;
    default: return DeviceKind::other;
    }
}

} // namespace

DeviceCapabilities::DeviceCapabilities(QObject* parent) : QObject(parent) {}

void DeviceCapabilities::updateBrightnessEncoding(BrightnessEncoding encoding)
{
    assign(this, m_brightnessEncoding, encoding, &DeviceCapabilities::brightnessEncodingChanged);
    // The flag follows the encoding: twoBytes sets it, and oneByte or unknown clear it.
    assign(this, m_supports2ByteBrightness, encoding == BrightnessEncoding::twoBytes,
           &DeviceCapabilities::supports2ByteBrightnessChanged);
}

void DeviceCapabilities::updateDeviceProfile(int colorPointCount, std::optional<int> deviceType)
{
    // For example, 0 is stored as 1 and 300 as 255.
    assign(this, m_colorPointCount, std::clamp(colorPointCount, 1, 255), &DeviceCapabilities::colorPointCountChanged);
    assign(this, m_deviceType, deviceType, &DeviceCapabilities::deviceTypeChanged);
    assign(this, m_deviceKind, kindOf(deviceType), &DeviceCapabilities::deviceKindChanged);
}

void DeviceCapabilities::updateProtocolVersion(std::optional<int> version)
{
    assign(this, m_protocolVersion, version, &DeviceCapabilities::protocolVersionChanged);
}

void DeviceCapabilities::updateRhythmSegmentCount(int count)
{
    assign(this, m_rhythmSegmentCount, count <= 0 ? 1 : count, &DeviceCapabilities::rhythmSegmentCountChanged);
    // Any segment-count reply marks phone-microphone rhythm supported, even when the count itself
    // is unchanged.
    markPhoneMicrophoneRhythmSupported();
}

void DeviceCapabilities::markPowerStatsSupported()
{
    assign(this, m_powerStatsAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::powerStatsAvailabilityChanged);
}

void DeviceCapabilities::markLightStripLengthSupported()
{
    assign(this, m_lightStripLengthAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::lightStripLengthAvailabilityChanged);
}

void DeviceCapabilities::markColorTemperatureRangeSupported()
{
    assign(this, m_colorTemperatureRangeAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::colorTemperatureRangeAvailabilityChanged);
}

void DeviceCapabilities::markMusicModeColorSupported()
{
    assign(this, m_musicModeColorAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::musicModeColorAvailabilityChanged);
}

void DeviceCapabilities::markPhoneMicrophoneRhythmSupported()
{
    assign(this, m_phoneMicrophoneRhythmAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::phoneMicrophoneRhythmAvailabilityChanged);
}

void DeviceCapabilities::markDeviceMicrophoneSupported()
{
    assign(this, m_deviceMicrophoneAvailability, CapabilityAvailability::supported,
           &DeviceCapabilities::deviceMicrophoneAvailabilityChanged);
}

void DeviceCapabilities::markDeviceMicrophoneUnsupported()
{
    // Only an unknown state is downgraded, so a later silent probe never overwrites a supported
    // answer.
    if (m_deviceMicrophoneAvailability != CapabilityAvailability::unknown)
        return;
    assign(this, m_deviceMicrophoneAvailability, CapabilityAvailability::unsupported,
           &DeviceCapabilities::deviceMicrophoneAvailabilityChanged);
}

void DeviceCapabilities::resetConnectionProbeAvailability()
{
    // The device microphone is left as it is here; only its own mark methods change it.
    const auto unknown = CapabilityAvailability::unknown;
    assign(this, m_powerStatsAvailability, unknown, &DeviceCapabilities::powerStatsAvailabilityChanged);
    assign(this, m_lightStripLengthAvailability, unknown, &DeviceCapabilities::lightStripLengthAvailabilityChanged);
    assign(this, m_colorTemperatureRangeAvailability, unknown,
           &DeviceCapabilities::colorTemperatureRangeAvailabilityChanged);
    assign(this, m_musicModeColorAvailability, unknown, &DeviceCapabilities::musicModeColorAvailabilityChanged);
    // A supported rhythm survives the reset; any other value goes back to unknown.
    if (m_phoneMicrophoneRhythmAvailability != CapabilityAvailability::supported) {
        assign(this, m_phoneMicrophoneRhythmAvailability, unknown,
               &DeviceCapabilities::phoneMicrophoneRhythmAvailabilityChanged);
    }
}

} // namespace quorvel

#include "moc_device_capabilities.cpp"
