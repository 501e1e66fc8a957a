/*
 * Holds one light's capabilities as read-only Qt properties for views. Each plain value has a
 * notify signal, and the supports* flags reuse the signal of the availability or type they derive
 * from. Writes come only through the update and mark methods, which emit only on change. Optional
 * integers reach views as a QVariant that is invalid when unset. The starting values below hold
 * until the light's first replies arrive.
 */
#pragma once

#include "core/ble/ble_enums.h"

#include <QObject>
#include <QVariant>

#include <optional>

namespace quorvel {

// What one light's protocol offers, learned from its replies and kept with the
// light in the database.
class DeviceCapabilities : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleEnums::BrightnessEncoding brightnessEncoding READ brightnessEncoding NOTIFY brightnessEncodingChanged)
    Q_PROPERTY(bool supports2ByteBrightness READ supports2ByteBrightness NOTIFY supports2ByteBrightnessChanged)
    Q_PROPERTY(int colorPointCount READ colorPointCount NOTIFY colorPointCountChanged)
    Q_PROPERTY(QVariant deviceType READ deviceTypeValue NOTIFY deviceTypeChanged)
    Q_PROPERTY(quorvel::BleEnums::DeviceKind deviceKind READ deviceKind NOTIFY deviceKindChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability powerStatsAvailability READ powerStatsAvailability NOTIFY powerStatsAvailabilityChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability lightStripLengthAvailability READ lightStripLengthAvailability NOTIFY lightStripLengthAvailabilityChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability colorTemperatureRangeAvailability READ colorTemperatureRangeAvailability NOTIFY colorTemperatureRangeAvailabilityChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability deviceMicrophoneAvailability READ deviceMicrophoneAvailability NOTIFY deviceMicrophoneAvailabilityChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability phoneMicrophoneRhythmAvailability READ phoneMicrophoneRhythmAvailability NOTIFY phoneMicrophoneRhythmAvailabilityChanged)
    Q_PROPERTY(quorvel::BleEnums::CapabilityAvailability musicModeColorAvailability READ musicModeColorAvailability NOTIFY musicModeColorAvailabilityChanged)
    Q_PROPERTY(QVariant protocolVersion READ protocolVersionValue NOTIFY protocolVersionChanged)
    Q_PROPERTY(int rhythmSegmentCount READ rhythmSegmentCount NOTIFY rhythmSegmentCountChanged)
    Q_PROPERTY(bool supportsSwitchType READ supportsSwitchType NOTIFY deviceTypeChanged)
    Q_PROPERTY(bool supportsPowerStats READ supportsPowerStats NOTIFY powerStatsAvailabilityChanged)
    Q_PROPERTY(bool supportsLightStripLength READ supportsLightStripLength NOTIFY lightStripLengthAvailabilityChanged)
    Q_PROPERTY(bool supportsDeviceMicrophone READ supportsDeviceMicrophone NOTIFY deviceMicrophoneAvailabilityChanged)
    Q_PROPERTY(bool supportsPhoneMicrophoneRhythm READ supportsPhoneMicrophoneRhythm NOTIFY phoneMicrophoneRhythmAvailabilityChanged)

public:
    explicit DeviceCapabilities(QObject* parent = nullptr);

    BrightnessEncoding brightnessEncoding() const { return m_brightnessEncoding; }
    // Derived from the encoding by updateBrightnessEncoding and never set on its own.
    bool supports2ByteBrightness() const { return m_supports2ByteBrightness; }
    int colorPointCount() const { return m_colorPointCount; }
    // Empty until updateDeviceProfile receives a type; views read it through deviceTypeValue.
    std::optional<int> deviceType() const { return m_deviceType; }
    DeviceKind deviceKind() const { return m_deviceKind; }
    // Power stats, light-strip length, colour-temperature range and music-mode colour start
    // unknown, and each capability probe resets them to unknown.
    CapabilityAvailability powerStatsAvailability() const { return m_powerStatsAvailability; }
    CapabilityAvailability lightStripLengthAvailability() const { return m_lightStripLengthAvailability; }
    CapabilityAvailability colorTemperatureRangeAvailability() const { return m_colorTemperatureRangeAvailability; }
    CapabilityAvailability deviceMicrophoneAvailability() const { return m_deviceMicrophoneAvailability; }
    CapabilityAvailability phoneMicrophoneRhythmAvailability() const { return m_phoneMicrophoneRhythmAvailability; }
    CapabilityAvailability musicModeColorAvailability() const { return m_musicModeColorAvailability; }
    std::optional<int> protocolVersion() const { return m_protocolVersion; }
    int rhythmSegmentCount() const { return m_rhythmSegmentCount; }

    // Wall switches (device type 4) have a switch kind.
    bool supportsSwitchType() const { return m_deviceType == 4; }
    // Each supports* reader is true only for supported, and both unknown and unsupported read
    // false. Views that must tell those two apart read the availability property instead.
    bool supportsLightStripLength() const { return m_lightStripLengthAvailability == CapabilityAvailability::supported; }
    bool supportsPowerStats() const { return m_powerStatsAvailability == CapabilityAvailability::supported; }
    bool supportsDeviceMicrophone() const { return m_deviceMicrophoneAvailability == CapabilityAvailability::supported; }
    bool supportsPhoneMicrophoneRhythm() const
    {
        return m_phoneMicrophoneRhythmAvailability == CapabilityAvailability::supported;
    }

    // The brightness reply tells the encoding: one byte or two.
    void updateBrightnessEncoding(BrightnessEncoding encoding);
    // Colour points limited to 1..255; the kind follows from the type:
    // 1 light, 2 socket, 3 or 4 switch, else other.
    void updateDeviceProfile(int colorPointCount, std::optional<int> deviceType);
    // An empty version clears a stored one and notifies.
    void updateProtocolVersion(std::optional<int> version);
    // A count of 0 or less is taken as 1; rhythm frames are then supported.
    void updateRhythmSegmentCount(int count);

    // Each mark sets supported and emits only if it was not supported already.
    void markPowerStatsSupported();
    void markLightStripLengthSupported();
    void markColorTemperatureRangeSupported();
    void markMusicModeColorSupported();
    // Also called by updateRhythmSegmentCount, so any segment-count reply sets this too.
    void markPhoneMicrophoneRhythmSupported();
    // A microphone answer: also over a probe that found none before (the
    // light's firmware may have been updated since).
    void markDeviceMicrophoneSupported();
    // Known to lack it (the light's silent probes on separate connections,
    // counted by the light): only while still unknown.
    void markDeviceMicrophoneUnsupported();

    // Before each capability probe: the probed features go back to unknown;
    // a supported phone-microphone rhythm and the device microphone stay.
    void resetConnectionProbeAvailability();

Q_SIGNALS:
    // Each signal fires once per actual change. When both values change,
    // supports2ByteBrightnessChanged follows brightnessEncodingChanged in the same call.
    void brightnessEncodingChanged();
    void supports2ByteBrightnessChanged();
    void colorPointCountChanged();
    // Also the notify signal of supportsSwitchType, which reads the type.
    void deviceTypeChanged();
    void deviceKindChanged();
    void powerStatsAvailabilityChanged();
    void lightStripLengthAvailabilityChanged();
    void colorTemperatureRangeAvailabilityChanged();
    void deviceMicrophoneAvailabilityChanged();
    void phoneMicrophoneRhythmAvailabilityChanged();
    void musicModeColorAvailabilityChanged();
    void protocolVersionChanged();
    void rhythmSegmentCountChanged();

private:
    // Gives an invalid QVariant when no type is known, so views can tell that apart from any
    // number.
    QVariant deviceTypeValue() const { return m_deviceType ? QVariant(*m_deviceType) : QVariant(); }
    QVariant protocolVersionValue() const { return m_protocolVersion ? QVariant(*m_protocolVersion) : QVariant(); }

    BrightnessEncoding m_brightnessEncoding = BrightnessEncoding::unknown;
    // Kept in step with m_brightnessEncoding, so it is false while the encoding is unknown.
    bool m_supports2ByteBrightness = false;
    // Starts at 1, the lowest value updateDeviceProfile ever stores.
    int m_colorPointCount = 1;
    std::optional<int> m_deviceType;
    // Stays unknown until the first updateDeviceProfile; after that, kindOf never returns unknown.
    DeviceKind m_deviceKind = DeviceKind::unknown;
    CapabilityAvailability m_powerStatsAvailability = CapabilityAvailability::unknown;
    CapabilityAvailability m_lightStripLengthAvailability = CapabilityAvailability::unknown;
    CapabilityAvailability m_colorTemperatureRangeAvailability = CapabilityAvailability::unknown;
    // Moves to unsupported only from unknown, and resetConnectionProbeAvailability leaves it
    // untouched.
    CapabilityAvailability m_deviceMicrophoneAvailability = CapabilityAvailability::unknown;
    // Kept across resetConnectionProbeAvailability when supported; otherwise that reset sets it
    // back to unknown.
    CapabilityAvailability m_phoneMicrophoneRhythmAvailability = CapabilityAvailability::unknown;
    CapabilityAvailability m_musicModeColorAvailability = CapabilityAvailability::unknown;
    // Empty until updateProtocolVersion sets it; views read it through protocolVersionValue.
    std::optional<int> m_protocolVersion;
    // Starts at 1, the same floor that updateRhythmSegmentCount applies to counts of 0 or less.
    int m_rhythmSegmentCount = 1;
};

} // namespace quorvel
