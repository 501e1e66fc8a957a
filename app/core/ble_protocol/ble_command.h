/*
 * Declares the commands the application sends to a light, each a value object whose commandType
 * and payload feed BlePacket through toPacket. Subclasses hold plain public fields and rebuild
 * their payload on every call, so changing a field after construction changes the next packet.
 * Many carry an isQuery flag that turns the same command type into a read, mostly with an empty
 * payload. Plain queries are stamped out by a macro over ReadCommand. Reset and firmware change
 * take their bytes from protocol settings.
 */
#pragma once

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/ble_xy_color.h"
#include "core/ble_protocol/command_type.h"
#include "core/ble_protocol/payload_enums.h"
#include "core/ble_protocol/payload_values.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// A command the application sends to a light: an immutable value that knows
// its frame. Building the payload throws InvalidPayloadError for a value that
// does not fit its field (nothing is cut to its low bits) and
// ProtocolSettingMissingError when a guard payload is not configured.
class BleCommand {
public:
    // Virtual, so a command can be owned and deleted through a BleCommand pointer.
    virtual ~BleCommand() = default;

    virtual CommandType commandType() const = 0;
    // Built fresh on each call from the current fields, and it may throw.
    virtual std::vector<int> payload() const = 0;
    // Any exception from payload(), or from the packet's own length and 0..255 checks, propagates
    // to the caller.
    BlePacket toPacket() const { return BlePacket(commandType(), payload()); }
    // The default names only the command type; subclasses with many fields override it to print
    // them.
    virtual QString toString() const;
};

// A query (or any frame) with a given payload, empty by default.
class ReadCommand : public BleCommand {
public:
    // Defaults to no payload, which payload() sends as an empty one.
    explicit ReadCommand(CommandType type, std::optional<std::vector<int>> payload = std::nullopt)
        : m_type(type), m_payload(std::move(payload))
    {
    }
    CommandType commandType() const override { return m_type; }
    std::vector<int> payload() const override;

private:
    CommandType m_type;
    // nullopt means no payload was given.
    std::optional<std::vector<int>> m_payload;
};

class WriteCommand : public BleCommand {
public:
    // The payload is sent as given; each value must fit 0..255 when the packet is framed.
    WriteCommand(CommandType type, std::vector<int> payload) : m_type(type), m_payload(std::move(payload)) {}
    CommandType commandType() const override { return m_type; }
    std::vector<int> payload() const override;

private:
    CommandType m_type;
    std::vector<int> m_payload;
};

// Plain queries: the command type and an empty payload.
#define QUORVEL_QUERY_COMMAND(Name, Type)                                                                       \
    class Name : public ReadCommand {                                                                          \
    public:                                                                                                    \
        Name() : ReadCommand(CommandType::Type) {}                                                             \
    };
// Each line makes a class whose default constructor passes its command type and no payload.
// ReadTotalLengthCommand shares the lightStripTotalLength type with SetTotalLengthCommand, which
// differs only by carrying a length byte.
QUORVEL_QUERY_COMMAND(DeviceVersionCommand, deviceVersion)
QUORVEL_QUERY_COMMAND(ZigbeeSnCommand, zigbeeSN)
QUORVEL_QUERY_COMMAND(MatterPairingCodeCommand, matterPairingCode)
QUORVEL_QUERY_COMMAND(MatterQrCodeCommand, matterQRCode)
QUORVEL_QUERY_COMMAND(CurrentModeCommand, currentMode)
QUORVEL_QUERY_COMMAND(GetBootVerCommand, getBootVer)
QUORVEL_QUERY_COMMAND(GetProtocolVersionCommand, getProtocolVersion)
QUORVEL_QUERY_COMMAND(GetRhythmSegmentCountCommand, getRhythmSegmentCount)
QUORVEL_QUERY_COMMAND(ReadCurrentPowerCommand, readCurrentPower)
QUORVEL_QUERY_COMMAND(ReadTodayEnergyCommand, readTodayEnergy)
QUORVEL_QUERY_COMMAND(ReadTotalEnergyCommand, readTotalEnergy)
QUORVEL_QUERY_COMMAND(ReadTotalLengthCommand, lightStripTotalLength)
QUORVEL_QUERY_COMMAND(ColorTemperatureRangeCommand, colorTemperatureRange)
QUORVEL_QUERY_COMMAND(MusicModeColorCommand, musicModeColor)
#undef QUORVEL_QUERY_COMMAND

// Brightness 0..1, one byte (1..254) or, for lights that answered with two
// bytes, two bytes (1..10000).
class BrightnessCommand : public BleCommand {
public:
    // isQuery wins over supports2Byte: a query sends no bytes whatever the width.
    explicit BrightnessCommand(double brightness, bool isQuery = false, bool supports2Byte = false)
        : brightness(brightness), isQuery(isQuery), supports2Byte(supports2Byte)
    {
    }
    CommandType commandType() const override { return CommandType::brightness; }
    std::vector<int> payload() const override;

    double brightness;
    bool isQuery;
    // When true the payload is two bytes, high byte first; when false it is one byte.
    bool supports2Byte;
};

// The light's point colours as xy, four bytes each, in order.
class ColorCommand : public BleCommand {
public:
    // isQuery drops all colours from the payload.
    explicit ColorCommand(std::vector<BleXyColor> colors, bool isQuery = false)
        : colors(std::move(colors)), isQuery(isQuery)
    {
    }
    CommandType commandType() const override { return CommandType::color; }
    std::vector<int> payload() const override;

    std::vector<BleXyColor> colors;
    bool isQuery;
};

class ColorTemperatureCommand : public BleCommand {
public:
    // kelvin may be empty only for a query; writing without it throws InvalidPayloadError.
    explicit ColorTemperatureCommand(std::optional<int> kelvin, bool isQuery = false)
        : kelvin(kelvin), isQuery(isQuery)
    {
    }
    CommandType commandType() const override { return CommandType::colorTemperature; }
    std::vector<int> payload() const override;

    std::optional<int> kelvin;
    bool isQuery;
};

class PowerCommand : public BleCommand {
public:
    // on is ignored when isQuery is true.
    explicit PowerCommand(bool on, bool isQuery = false) : on(on), isQuery(isQuery) {}
    CommandType commandType() const override { return CommandType::powerOnOff; }
    std::vector<int> payload() const override;

    bool on;
    bool isQuery;
};

// Factory reset; its payload is the configured reset guard.
class ResetDeviceCommand : public BleCommand {
public:
    // Has no fields: the payload is fetched from ProtocolSettings each time it is built, and it
    // throws ProtocolSettingMissingError if the reset guard is unset.
    CommandType commandType() const override { return CommandType::resetDevice; }
    std::vector<int> payload() const override;
};

class PowerReactionCommand : public BleCommand {
public:
    // settings encodes itself through convertToBytes unless this is a query.
    explicit PowerReactionCommand(PowerOnSettings settings, bool isQuery = false)
        : settings(std::move(settings)), isQuery(isQuery)
    {
    }
    CommandType commandType() const override { return CommandType::powerReaction; }
    std::vector<int> payload() const override;

    PowerOnSettings settings;
    bool isQuery;
};

class PresetSceneCommand : public BleCommand {
public:
    // brightness is a double converted to one byte; sceneId is written as the second byte.
    PresetSceneCommand(int sceneId, double brightness) : sceneId(sceneId), brightness(brightness) {}
    CommandType commandType() const override { return CommandType::presetScene; }
    std::vector<int> payload() const override;

    int sceneId;
    double brightness;
};

class CustomSceneCommand : public BleCommand {
public:
    // Colours come first, then brightness, speed and playPause, each of the last three a single
    // byte.
    CustomSceneCommand(std::vector<BleXyColor> colors, double brightness, int speed, int playPause)
        : colors(std::move(colors)), brightness(brightness), speed(speed), playPause(playPause)
    {
    }
    CommandType commandType() const override { return CommandType::customScene; }
    std::vector<int> payload() const override;
    QString toString() const override;

    std::vector<BleXyColor> colors;
    double brightness;
    int speed;
    int playPause;
};

// Sets, removes or queries one wake/sleep slot.
class TimerWakeSleepCommand : public BleCommand {
public:
    // schedule is used only by the set action's payload, though toString always prints it. index
    // is used by remove and query.
    TimerWakeSleepCommand(TimerWakeSleepAction action, ProgramScheduleData schedule, int index)
        : action(action), schedule(std::move(schedule)), index(index)
    {
    }
    CommandType commandType() const override { return CommandType::timerWakeSleep; }
    std::vector<int> payload() const override;
    QString toString() const override;

    TimerWakeSleepAction action;
    ProgramScheduleData schedule;
    int index;
};

class SyncTimestampCommand : public BleCommand {
public:
    // Written as a four-byte u32 field even though it is held in 64 bits.
    explicit SyncTimestampCommand(std::int64_t timestamp) : timestamp(timestamp) {}
    CommandType commandType() const override { return CommandType::syncTimestamp; }
    std::vector<int> payload() const override;

    std::int64_t timestamp; // Unix seconds, UTC
};

// An effect in its wire form. Brightness is clamped to 1..254 and speed to
// 1..12 on the wire.
class EffectCommand : public BleCommand {
public:
    // brightness and speed are ints already on the wire's scale, unlike the double brightness of
    // other commands; only clamping is applied.
    EffectCommand(EffectType type, int brightness, int speed, bool playPause, BleXyColor color, bool isQuery = false)
        : type(type), brightness(brightness), speed(speed), playPause(playPause), color(color), isQuery(isQuery)
    {
    }
    CommandType commandType() const override { return CommandType::effect; }
    std::vector<int> payload() const override;

    EffectType type;
    int brightness;
    int speed;
    bool playPause;
    BleXyColor color;
    // A query sends nothing and ignores every other field.
    bool isQuery;
};

class LightGradualTimeCommand : public BleCommand {
public:
    // turnOn is sent even in the query form; fadeTime is sent only when writing.
    LightGradualTimeCommand(bool turnOn, int fadeTime, bool isQuery = false)
        : turnOn(turnOn), fadeTime(fadeTime), isQuery(isQuery)
    {
    }
    CommandType commandType() const override { return CommandType::lightGradualTime; }
    std::vector<int> payload() const override;

    bool turnOn;
    int fadeTime;
    bool isQuery;
};

class SwitchTypeCommand : public BleCommand {
public:
    explicit SwitchTypeCommand(SwitchType switchType) : switchType(switchType) {}
    CommandType commandType() const override { return CommandType::switchType; }
    std::vector<int> payload() const override;

    SwitchType switchType;
};

// Switches the running firmware image; its payload is the configured guard.
class ChangeFirmwareCommand : public BleCommand {
public:
    // Has no fields: the payload is the change-firmware guard from ProtocolSettings, and building
    // it throws when that guard is unset.
    CommandType commandType() const override { return CommandType::changeFirmware; }
    std::vector<int> payload() const override;
};

class SetFirmwareTypeCommand : public BleCommand {
public:
    explicit SetFirmwareTypeCommand(FirmwareType firmwareType) : firmwareType(firmwareType) {}
    CommandType commandType() const override { return CommandType::setFirmwareType; }
    std::vector<int> payload() const override;

    FirmwareType firmwareType;
};

class ReadDailyEnergyCommand : public BleCommand {
public:
    // day is sent as one byte.
    explicit ReadDailyEnergyCommand(int day) : day(day) {}
    CommandType commandType() const override { return CommandType::readDailyEnergy; }
    std::vector<int> payload() const override;

    int day;
};

class ClearEnergyDataCommand : public BleCommand {
public:
    CommandType commandType() const override { return CommandType::clearEnergyData; }
    // Always an empty payload; the class has no fields.
    std::vector<int> payload() const override { return {}; }
};

class SetTotalLengthCommand : public BleCommand {
public:
    // Same command type as ReadTotalLengthCommand; it differs from that query only by its one
    // length byte.
    explicit SetTotalLengthCommand(int length) : length(length) {}
    CommandType commandType() const override { return CommandType::lightStripTotalLength; }
    std::vector<int> payload() const override;

    int length;
};

class DeviceMicrophoneCommand : public BleCommand {
public:
    // The payload argument is stored as bytes because payload is the virtual method's name; it is
    // ignored when isQuery is true.
    explicit DeviceMicrophoneCommand(bool isQuery, std::vector<int> payload = {})
        : isQuery(isQuery), bytes(std::move(payload))
    {
    }
    CommandType commandType() const override { return CommandType::deviceMicrophone; }
    std::vector<int> payload() const override;

    bool isQuery;
    std::vector<int> bytes;
};

// Six bytes per segment (brightness, level, xy), then the data type.
class PhoneMicrophoneRhythmCommand : public BleCommand {
public:
    // dataType defaults to video and is written after all segments.
    explicit PhoneMicrophoneRhythmCommand(std::vector<RhythmSegmentData> segments,
                                          RhythmDataType dataType = RhythmDataType::video)
        : segments(std::move(segments)), dataType(dataType)
    {
    }
    CommandType commandType() const override { return CommandType::phoneMicrophoneRhythm; }
    std::vector<int> payload() const override;

    std::vector<RhythmSegmentData> segments;
    RhythmDataType dataType;
};

} // namespace quorvel
