/*
 * Decodes the light's reply frames and applies them to a BleDevice: each handler checks the
 * payload length, parses the fields and stores the result through the device and its capabilities
 * object. installAll registers every handler with BleDeviceNotifications, each wrapped in guarded
 * so that a throwing handler only drops its own reply, and this registration runs during static
 * initialisation. Some replies start follow-up work that is never awaited: a device-version or
 * boot-version reply starts a firmware check, and a device-version reply from a light that
 * supports switch types also queries the switch type. Multi-byte values are big-endian.
 */
#include "core/ble/ble_device_responses.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_device_energy.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/device_firmware_check.h"
#include "core/ble_protocol/ble_xy_color.h"
#include "core/ble_protocol/hex_list.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::BleDeviceResponses {
namespace {

using Payload = std::vector<int>;

int be16(const Payload& p, std::size_t i)
{
    // No bounds check is made here; every caller checks the payload length first. Example: {0x0F,
    // 0xA0} gives 4000.
    return (p[i] << 8) | p[i + 1];
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The payload for a log line; pairing codes and PINs are withheld.
QString payloadText(const BlePacket& packet)
{
    return loggablePayload(packet.commandType(), packet.payload());
}

// Identity strings are sent one character per byte.
QString characters(const Payload& p)
{
    QString text;
    text.reserve(qsizetype(p.size()));
    for (int byte : p)
        text.append(QChar(char16_t(byte)));
    return text;
}

// "12 0 255": colour replies come with every colour change, so the line is
// built without a string per byte.
QString decimalBytes(const Payload& p)
{
    // A byte needs at most three digits plus a space, so 4 units per byte always suffice, and the
    // unused tail is cut off below. Example: {12, 0, 255} becomes "12 0 255", 8 of 12 units.
    QString text(qsizetype(p.size()) * 4, Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i)
            *out++ = QLatin1Char(' ');
        const int byte = p[i] & 0xFF;
        if (byte >= 100)
            *out++ = QLatin1Char(char('0' + byte / 100));
        if (byte >= 10)
            *out++ = QLatin1Char(char('0' + byte / 10 % 10));
        *out++ = QLatin1Char(char('0' + byte % 10));
    }
    text.truncate(out - text.constData());
    return text;
}

QString who(const BleDevice& device)
{
    return device.id() + QStringLiteral(" name=") + AppLog::clip(device.name());
}

QCoro::Task<> runFirmwareCheck(std::shared_ptr<DeviceFirmwareCheck> check, QString deviceId)
{
    try {
        // Named first: g++ 12 mishandles temporaries inside a co_await.
        QCoro::Task<> running = check->checkDeviceForUpdates(deviceId);
        // Only the registry keeps the checker: removed while this check
        // waits, it goes at once and the check stops at its next step.
        check.reset();
        co_await running;
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDevice] firmware check failed for %1: %2")
                .arg(deviceId, describeError(std::current_exception())));
    }
}

// Started, never awaited: the reply is handled to its end at once.
void startFirmwareCheck(const BleDevice& device, const QString& skipLine)
{
    // Looked up on each reply; when no checker is registered, the given skip line is logged
    // instead.
    std::shared_ptr<DeviceFirmwareCheck> check = ServiceRegistry::instance().find<DeviceFirmwareCheck>();
    if (!check) {
        AppLog::print(skipLine);
        return;
    }
    // The returned task is discarded: it runs on by itself and logs its own failure.
    runFirmwareCheck(std::move(check), device.id());
}

QCoro::Task<> querySwitchTypeDetached(QPointer<BleDevice> device)
{
    // Started from a reply handler without being awaited, so any failure ends here as a log line.
    try {
        QCoro::Task<> query = _querySwitchType(*device);
        co_await query;
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDevice] _querySwitchType failed: ") + describeError(std::current_exception()));
    }
}

// No reply may take the application down: a handler that fails while
// decoding drops its reply with a log line.
template <BleDeviceNotifications::Handler handle>
void guarded(BleDevice& device, const BlePacket& packet)
{
    try {
        // Catches every exception type, not only std::exception.
        handle(device, packet);
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDevice] %1 reply dropped: %2")
                .arg(CommandTypes::name(packet.commandType()), describeError(std::current_exception())));
    }
}

void installAll()
{
    using BleDeviceNotifications::setHandler;
    setHandler(CommandType::brightness, &guarded<_handleBrightnessPacket>);
    setHandler(CommandType::color, &guarded<_handleColorPacket>);
    setHandler(CommandType::colorTemperature, &guarded<_handleColorTemperaturePacket>);
    setHandler(CommandType::deviceVersion, &guarded<_handleDeviceVersionPacket>);
    setHandler(CommandType::zigbeeSN, &guarded<_handleZigbeeSnPacket>);
    setHandler(CommandType::matterPairingCode, &guarded<_handleMatterPairingCodePacket>);
    setHandler(CommandType::matterQRCode, &guarded<_handleMatterQrCodePacket>);
    setHandler(CommandType::powerOnOff, &guarded<_handlePowerOnOffPacket>);
    setHandler(CommandType::powerReaction, &guarded<_handlePowerReactionPacket>);
    setHandler(CommandType::timerWakeSleep, &guarded<_handleTimerWakeSleepPacket>);
    setHandler(CommandType::effect, &guarded<_handleEffectPacket>);
    setHandler(CommandType::currentMode, &guarded<_handleCurrentModePacket>);
    setHandler(CommandType::lightGradualTime, &guarded<_handleLightGradualTimePacket>);
    setHandler(CommandType::switchType, &guarded<_handleSwitchTypePacket>);
    setHandler(CommandType::getPinCode, &guarded<_handleGetPinCodePacket>);
    setHandler(CommandType::setFirmwareType, &guarded<_handleSetFirmwareTypePacket>);
    setHandler(CommandType::getBootVer, &guarded<_handleGetBootVerPacket>);
    setHandler(CommandType::getProtocolVersion, &guarded<_handleGetProtocolVersionPacket>);
    setHandler(CommandType::readCurrentPower, &guarded<_handleReadCurrentPowerPacket>);
    setHandler(CommandType::readTodayEnergy, &guarded<_handleReadTodayEnergyPacket>);
    setHandler(CommandType::readTotalEnergy, &guarded<_handleReadTotalEnergyPacket>);
    setHandler(CommandType::readDailyEnergy, &guarded<_handleReadDailyEnergyPacket>);
    setHandler(CommandType::clearEnergyData, &guarded<_handleClearEnergyDataPacket>);
    setHandler(CommandType::lightStripTotalLength, &guarded<_handleLightStripTotalLengthPacket>);
    setHandler(CommandType::sideLength, &guarded<_handleSideLengthPacket>);
    setHandler(CommandType::colorTemperatureRange, &guarded<_handleColorTemperatureRangePacket>);
    setHandler(CommandType::deviceMicrophone, &guarded<_handleDeviceMicrophonePacket>);
    setHandler(CommandType::phoneMicrophoneRhythm, &guarded<_handlePhoneMicrophoneRhythmPacket>);
    setHandler(CommandType::musicModeColor, &guarded<_handleMusicModeColorPacket>);
    setHandler(CommandType::getRhythmSegmentCount, &guarded<_handleGetRhythmSegmentCountPacket>);
    setHandler(CommandType::calibrateMicrophone, &guarded<_handleCalibrateMicrophonePacket>);
}

// The program hears its lights' replies from its start; the handler table is
// constant-initialised, so this runs safely during static initialisation.
[[maybe_unused]] const bool g_installedAtStart = (installHandlers(), true);

} // namespace

// Runs once at static initialisation through g_installedAtStart.
void installHandlers()
{
    installAll();
}

// ---- state ------------------------------------------------------------------

void _handleBrightnessPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // One byte is a 0..254 scale and two bytes a 0..10000 scale; the length also tells the
    // capabilities which encoding the light uses. Example: {127} gives 0.5, and {0x13, 0x88} is
    // 5000, which also gives 0.5. Values above the scale clamp to 1.0.
    if (p.size() == 1) {
        device.capabilities()->updateBrightnessEncoding(BrightnessEncoding::oneByte);
        const double brightness = std::clamp(p[0] / 254.0, 0.0, 1.0);
        device.storeBrightness(brightness);
        AppLog::print(QStringLiteral("[BleDevice] Brightness 1-byte: %1 -> %2").arg(p[0]).arg(brightness));
    } else if (p.size() == 2) {
        device.capabilities()->updateBrightnessEncoding(BrightnessEncoding::twoBytes);
        const int raw = be16(p, 0);
        const double brightness = std::clamp(raw / 10000.0, 0.0, 1.0);
        device.storeBrightness(brightness);
        AppLog::print(QStringLiteral("[BleDevice] Brightness 2-byte: %1 -> %2").arg(raw).arg(brightness));
    } else {
        AppLog::print(QStringLiteral("Invalid brightness length: %1").arg(p.size()));
    }
}

void _handleColorPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    AppLog::print(QStringLiteral("[BleDevice] _handleColorPacket: 收到数据包，长度=%1, 原始数据=").arg(p.size()) + decimalBytes(p));
    try {
        // 20 bytes carry the palette only; 23 add brightness, effect speed and play state in bytes
        // 20 to 22.
        if (p.size() != 20 && p.size() != 23) {
            AppLog::print(QStringLiteral("[BleDevice] _handleColorPacket: ⚠️ 无效的数据长度: %1").arg(p.size()));
            return;
        }
        // Only the first 20 bytes are the palette; each int is cut to a byte.
        std::array<std::uint8_t, 20> wire{};
        for (std::size_t i = 0; i < wire.size(); ++i)
            wire[i] = std::uint8_t(p[i]);
        QList<XYYColor> colors = XYYColor::fromBluetoothBytes(wire);
        const std::array<BleXyColor, 5> reported = BleXyColorCodec::decodePalette(wire);
        // A light answers every colour write with the colours it now holds.
        // Where one matches what is stored, the stored colour stays: the wire
        // carries only xy, and a wheel position recomputed from it lands
        // elsewhere (out-of-gamut points are pulled in), moving the marker.
        if (const auto& stored = device.xyYColors()) {
            for (qsizetype i = 0; i < colors.size() && i < stored->size(); ++i) {
                // Compared by the bytes each colour would send, not by its xyY values.
                if ((*stored)[i].toBluetoothBytes() == colors[i].toBluetoothBytes())
                    colors[i] = (*stored)[i];
            }
        }
        device.storeReportedXyYColors(colors, std::vector<BleXyColor>(reported.begin(), reported.end()));
        if (p.size() == 20) {
            AppLog::print(QStringLiteral("[BleDevice] _handleColorPacket: ✅ 解析成功(20字节), xyYColors=%1个颜色")
                    .arg(colors.size()));
            return;
        }
        // The byte is a coarse reading of the light's brightness: one that
        // reads the stored brightness keeps it, which may have come from the
        // light's finer brightness report.
        double brightness = device.brightness();
        // Example: a stored 0.5 reads as 127.5; a byte of 128 differs by 0.5 and keeps 0.5, while
        // a byte of 200 stores 200/255 ≈ 0.784.
        if (std::abs(brightness * 255.0 - p[20]) >= 1.0) {
            brightness = std::clamp(p[20] / 255.0, 0.0, 1.0);
            device.storeBrightness(brightness);
        }
        device.setEffectSpeed(p[21]);
        device.setEffectPlayState(p[22]);
        BleDeviceAbilities::setDevicePlaySpeed(device, p[21]);
        // The speed is also handed on as the play speed, and only a play state of 1 counts as
        // playing.
        BleDeviceAbilities::setDevicePlayingState(device, p[22] == 1);
        AppLog::print(QStringLiteral("[BleDevice] _handleColorPacket: ✅ 解析成功(23字节), xyYColors=%1个颜色, brightness=%2, "
                           "speed=%3, playPause=%4")
                .arg(colors.size())
                .arg(brightness)
                .arg(p[21])
                .arg(p[22]));
    } catch (const std::exception& error) {
        // What was stored before the failure stays.
        AppLog::print(QStringLiteral("[BleDevice] _handleColorPacket: ❌ 解析失败: ") + describeError(error));
    }
}

void _handleColorTemperaturePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // Two bytes hold the value only; six hold the value, then min and max; four hold min and max
    // only.
    switch (p.size()) {
    case 2: {
        const int kelvin = std::clamp(be16(p, 0), device.minTemperature(), device.maxTemperature());
        device.storeTemperature(kelvin);
        AppLog::print(QStringLiteral("Received colorTemperature: %1").arg(kelvin));
        break;
    }
    case 6: {
        const int min = be16(p, 2);
        const int max = be16(p, 4);
        // The range is updated before the value is clamped, so the value is clamped to the range
        // sent in the same reply. Example: {0x0F, 0xA0, 0x07, 0xD0, 0x19, 0x64} gives 4000 K
        // within 2000 to 6500 K.
        device.updateTemperatureRange(min, max);
        const int kelvin = std::clamp(be16(p, 0), device.minTemperature(), device.maxTemperature());
        device.storeTemperature(kelvin);
        AppLog::print(QStringLiteral("Received colorTemperature with range: %1 (%2 K - %3 K)").arg(kelvin).arg(min).arg(max));
        break;
    }
    case 4: {
        const int min = be16(p, 0);
        const int max = be16(p, 2);
        device.updateTemperatureRange(min, max);
        AppLog::print(QStringLiteral("Received colorTemperature range info: %1 K - %2 K").arg(min).arg(max));
        break;
    }
    default:
        AppLog::print(QStringLiteral("Invalid colorTemperature length or missing value."));
    }
}

void _handleColorTemperatureRangePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    if (p.empty()) {
        AppLog::print(QStringLiteral("[BleDevice] _handleColorTemperatureRangePacket: 空数据"));
        return;
    }
    // Only codes 0 and 1 mark range support; any other code changes nothing.
    if (p[0] == 0) {
        device.updateTemperatureRange(2000, 6500);
        device.capabilities()->markColorTemperatureRangeSupported();
        AppLog::print(QStringLiteral("[BleDevice] 色温范围更新为默认模式: 2000K - 6500K"));
    } else if (p[0] == 1) {
        device.updateTemperatureRange(1000, 20000);
        device.capabilities()->markColorTemperatureRangeSupported();
        AppLog::print(QStringLiteral("[BleDevice] 色温范围更新为扩展模式: 1000K - 20000K"));
    } else {
        AppLog::print(QStringLiteral("[BleDevice] _handleColorTemperatureRangePacket 未知范围代码: %1").arg(p[0]));
    }
}

void _handleEffectPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // Layout: effect type, brightness, speed and play state in bytes 0 to 3, then x and y as
    // 16-bit values in bytes 4 to 7.
    if (p.size() != 8) {
        AppLog::print(QStringLiteral("[BleDevice] _handleEffectPacket: invalid length=%1").arg(p.size()));
        return;
    }
    const std::optional<EffectType> type = EffectTypes::fromValue(p[0]);
    if (!type) {
        AppLog::print(QStringLiteral("[BleDevice] _handleEffectPacket: unknown effectType=%1").arg(p[0]));
        return;
    }
    // Scaled to 0..1, e.g. 32768 gives about 0.5.
    const double x = be16(p, 4) / 65535.0;
    const double y = be16(p, 6) / 65535.0;
    // Decoded before anything is stored: a colour that cannot be placed drops
    // the whole reply.
    const XYYColor color = XYYColor::fromDisplayCieXY(QPointF(x, y));
    // Brightness is forced into 1..254 and speed into 1..12; the device brightness stored below is
    // that brightness over 255.
    const int brightness = std::clamp(p[1], 1, 254);
    const int speed = std::clamp(p[2], 1, 12);
    // Only 1 means playing; any other value means paused.
    const bool playPause = p[3] == 1;

    device.setEffectData(EffectData{*type, brightness, speed, playPause, color});
    device.storeBrightness(std::clamp(brightness / 255.0, 0.0, 1.0));
    device.setEffectSpeed(speed);
    device.setEffectPlayState(playPause ? 1 : 0);
    AppLog::print(QStringLiteral("[BleDevice] _handleEffectPacket: type=%1 brightness=%2 speed=%3 playPause=%4 xy=(%5,%6)")
            .arg(EffectTypes::name(*type))
            .arg(brightness)
            .arg(speed)
            .arg(boolText(playPause))
            .arg(x)
            .arg(y));
}

void _handlePowerOnOffPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // Any other length is dropped without a log line; only 1 means on.
    if (p.size() != 1)
        return;
    device.setPowerOnOff(p[0] == 1);
    AppLog::print(QStringLiteral("power : %1 - %2").arg(p[0]).arg(boolText(device.powerOnOff())));
}

void _handlePowerReactionPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    PowerOnSettings settings;
    // The payload length selects the option: 1 byte for default or last used, 3 for brightness and
    // colour temperature, 5 for brightness and an x/y pair. Other lengths leave the settings
    // untouched.
    switch (p.size()) {
    case 1:
        // 0 is the default option; every other byte means last used.
        settings.option = p[0] == 0 ? PowerOnOption::defaultOption : PowerOnOption::lastUsed;
        break;
    case 3:
        settings.option = PowerOnOption::powerRecovery;
        settings.brightness = p[0];
        settings.colorTemp = be16(p, 1);
        break;
    case 5:
        settings.option = PowerOnOption::custom;
        settings.brightness = p[0];
        settings.x1 = be16(p, 1);
        settings.y1 = be16(p, 3);
        break;
    default:
        return;
    }
    device.setPowerOnSettings(settings);
}

void _handleCurrentModePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    if (p.size() != 1)
        return;
    const LightMode mode = LightModes::fromValue(p[0]);
    device.setLightMode(mode);
    device.completeCurrentMode(mode);
    AppLog::print(QStringLiteral("CommandType.currentMode lightMode=%1 packet.value[0]=%2").arg(LightModes::name(mode)).arg(p[0]));
}

void _handleLightGradualTimePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    AppLog::print(QStringLiteral("CommandType.lightGradualTime packet.value=") + payloadText(packet));
    if (p.size() != 2)
        return;
    // Byte 0 picks the direction (0 for turn-off, anything else for turn-on) and byte 1 is the
    // fade time. The log line below shows the turn-on time whichever one was set.
    if (p[0] == 0)
        device.setTurnOffFadeTime(p[1]);
    else
        device.setTurnOnFadeTime(p[1]);
    AppLog::print(QStringLiteral("CommandType.lightGradualTime _turnOnFadeTime=%1").arg(device.turnOnFadeTime()));
}

void _handleSwitchTypePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    AppLog::print(QStringLiteral("CommandType.switchType packet.value=") + payloadText(packet));
    if (p.size() != 1)
        return;
    const SwitchType type = SwitchTypes::fromValue(p[0]);
    device.setSwitchType(type);
    AppLog::print(QStringLiteral("CommandType.switchType switchType=") + SwitchTypes::name(type));
}

// ---- identity -----------------------------------------------------------------

void _handleDeviceVersionPacket(BleDevice& device, const BlePacket& packet)
{
    // A reply that does not parse is dropped without a log line.
    const std::optional<DeviceInfo> info = DeviceInfo::parseDeviceVersionResponse(packet);
    if (!info)
        return;
    device.setDeviceInfo(info);
    // The capabilities are updated before supportsSwitchType is asked below.
    device.capabilities()->updateDeviceProfile(info->colorPoints, info->deviceType);
    startFirmwareCheck(device, QStringLiteral("FirmwareUpdateController not initialized, skip firmware check"));
    AppLog::print(QStringLiteral("CommandType.deviceVersion info=%1, triggered firmware check").arg(info->toString()));
    if (device.capabilities()->supportsSwitchType())
        querySwitchTypeDetached(&device);
}

QCoro::Task<> _querySwitchType(BleDevice& device)
{
    // An empty switchType packet asks the light for its switch type; its reply is decoded by
    // _handleSwitchTypePacket.
    QCoro::Task<> query = device._sendPacket(BlePacket(CommandType::switchType, {}));
    co_await query;
    AppLog::print(QStringLiteral("[BleDevice] _querySwitchType - querying switch type for deviceType=4"));
}

void _handleGetBootVerPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    if (p.size() != 2) {
        AppLog::print(QStringLiteral("[BleDevice] _handleGetBootVerPacket: invalid length=%1").arg(p.size()));
        return;
    }
    const int version = be16(p, 0);
    const std::optional<DeviceInfo>& info = device.deviceInfo();
    AppLog::print(QStringLiteral("[BleDevice] _handleGetBootVerPacket: bootVer=%1 deviceInfoReady=%2 deviceInfo=%3")
            .arg(version)
            .arg(boolText(info.has_value()), info ? info->toString() : QStringLiteral("null")));
    // The boot record is a copy of the device info with only the version and firmware type
    // replaced, so it cannot be built before the device-version reply has been stored.
    if (!info) {
        AppLog::print(QStringLiteral("[BleDevice] _handleGetBootVerPacket: skipped because deviceInfo is not ready"));
        return;
    }
    DeviceInfo boot = *info;
    boot.softwareVersion = version;
    boot.firmwareType = FirmwareType::boot;
    device.setBootInfo(boot);
    AppLog::print(QStringLiteral("[BleDevice] _handleGetBootVerPacket: bootVer=%1, triggering firmware check").arg(version));
    startFirmwareCheck(device, QStringLiteral("FirmwareUpdateController not initialized, skip boot firmware check"));
}

void _handleGetProtocolVersionPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    if (p.size() != 2) {
        AppLog::print(QStringLiteral("[BleDevice] _handleGetProtocolVersionPacket: invalid length %1").arg(p.size()));
        return;
    }
    const int version = be16(p, 0);
    device.capabilities()->updateProtocolVersion(version);
    AppLog::print(QStringLiteral("[BleDevice] BLE protocolVersion=%1").arg(version));
}

void _handleZigbeeSnPacket(BleDevice& device, const BlePacket& packet)
{
    // Exact lengths only: 6 characters here, 11 for the pairing code and 22 for the QR code;
    // anything else is dropped.
    if (packet.payload().size() != 6) {
        AppLog::print(QStringLiteral("Invalid zigbeeSN length or missing value."));
        return;
    }
    device.setZigbeeSn(characters(packet.payload()));
    AppLog::print(QStringLiteral("CommandType.zigbeeSN value=") + payloadText(packet));
}

void _handleMatterPairingCodePacket(BleDevice& device, const BlePacket& packet)
{
    if (packet.payload().size() != 11) {
        AppLog::print(QStringLiteral("Invalid matterPairingCode length or missing value."));
        return;
    }
    device.setMatterPairingCode(characters(packet.payload()));
    AppLog::print(QStringLiteral("CommandType.matterPairingCode value=") + payloadText(packet));
}

void _handleMatterQrCodePacket(BleDevice& device, const BlePacket& packet)
{
    if (packet.payload().size() != 22) {
        AppLog::print(QStringLiteral("Invalid matterQRCode length or missing value."));
        return;
    }
    device.setMatterQrCode(characters(packet.payload()));
    AppLog::print(QStringLiteral("CommandType.matterQRCode value=") + payloadText(packet));
}

void _handleGetPinCodePacket(BleDevice& /*device*/, const BlePacket& packet)
{
    if (packet.payload().empty())
        return;
    // A PIN never reaches the log: only how long it was.
    AppLog::print(QStringLiteral("[BleDevice] Received Pin Code: <%1 characters withheld>").arg(packet.payload().size()));
}

void _handleSetFirmwareTypePacket(BleDevice& /*device*/, const BlePacket& packet)
{
    AppLog::print(QStringLiteral("[BleDevice] Received SetFirmwareType ACK: ") + payloadText(packet));
}

// ---- features -----------------------------------------------------------------

void _handleLightStripTotalLengthPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    if (p.empty()) {
        AppLog::print(QStringLiteral("[BleDevice] _handleLightStripTotalLengthPacket: invalid length 0"));
        return;
    }
    // Only the first byte is read, so the length tops out at 255 pixels.
    device.lightStripLength()->setTotalLength(p[0]);
    device.capabilities()->markLightStripLengthSupported();
    AppLog::print(QStringLiteral("[BleDevice] _handleLightStripTotalLengthPacket: totalLength=%1 pixels").arg(p[0]));
}

void _handleSideLengthPacket(BleDevice& /*device*/, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // Logged only; no state is stored.
    if (p.size() < 2)
        return;
    AppLog::print(QStringLiteral("[BleDevice] Received SideLength: direction=%1, length=%2").arg(p[0]).arg(p[1]));
}

void _handleDeviceMicrophonePacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    const std::size_t n = p.size();
    if (n == 0) {
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 empty response id=") + who(device));
        return;
    }
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 response id=%1 bytes=%2").arg(who(device), payloadText(packet)));
    // Support is marked and saved as soon as the mode byte is valid, before the per-mode length
    // checks. A short music or sleep reply therefore still records support but leaves the settings
    // as they were.
    const std::optional<DeviceMicMode> mode = DeviceMicModes::fromValue(p[0]);
    if (!mode) {
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 invalid mode id=%1 mode=%2").arg(who(device)).arg(p[0]));
        return;
    }
    DeviceCapabilities* capabilities = device.capabilities();
    capabilities->markDeviceMicrophoneSupported();
    capabilities->markPhoneMicrophoneRhythmSupported();
    device.persistCapabilities();
    device.clearSilentMicrophoneProbes();
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 supported id=%1 mode=%2")
            .arg(who(device), DeviceMicModes::name(*mode)));

    DeviceMicSettings settings; // disabled, sensitivity 2, off after 5 minutes, no colours
    switch (*mode) {
    case DeviceMicMode::disabled:
        break;
    case DeviceMicMode::music: {
        // Music needs the sensitivity byte; a palette is read only when at least 22 bytes came.
        if (n < 2) {
            AppLog::print(QStringLiteral("[BleDevice] _handleDeviceMicrophonePacket 无效数据长度: %1").arg(n));
            return;
        }
        settings.mode = DeviceMicMode::music;
        settings.sensitivity = p[1];
        if (n >= 22) {
            // The 20 palette bytes start at byte 2 when exactly 22 came and at byte 3 otherwise; n
            // = 23 reads bytes 3 to 22.
            const std::size_t from = n >= 23 ? 3 : 2;
            std::array<std::uint8_t, 20> wire{};
            for (std::size_t i = 0; i < wire.size(); ++i)
                wire[i] = std::uint8_t(p[from + i]);
            const std::array<BleXyColor, 5> palette = BleXyColorCodec::decodePalette(wire);
            settings.colors = QList<BleXyColor>(palette.begin(), palette.end());
        }
        break;
    }
    case DeviceMicMode::sleep:
        // Sleep needs the sensitivity and the off time in bytes 1 and 2.
        if (n < 3) {
            AppLog::print(QStringLiteral("[BleDevice] _handleDeviceMicrophonePacket 无效数据长度: %1").arg(n));
            return;
        }
        settings.mode = DeviceMicMode::sleep;
        settings.sensitivity = p[1];
        settings.offTimeMinutes = p[2];
        break;
    }
    device.updateDeviceMicSettings(settings);
}

void _handlePhoneMicrophoneRhythmPacket(BleDevice& device, const BlePacket& packet)
{
    AppLog::print(QStringLiteral("[BleDevice] Received PhoneMicrophoneRhythm ACK: ") + payloadText(packet));
    // Any reply, whatever its payload, marks the support and saves it.
    device.capabilities()->markPhoneMicrophoneRhythmSupported();
    device.persistCapabilities();
}

void _handleMusicModeColorPacket(BleDevice& device, const BlePacket& packet)
{
    AppLog::print(QStringLiteral("[BleDevice] Received MusicModeColor ACK: ") + payloadText(packet));
    device.capabilities()->markMusicModeColorSupported();
    device.persistCapabilities();
}

void _handleGetRhythmSegmentCountPacket(BleDevice& device, const BlePacket& packet)
{
    const Payload& p = packet.payload();
    // An empty reply leaves the segment count unchanged.
    if (p.empty())
        return;
    device.capabilities()->updateRhythmSegmentCount(p[0]);
    AppLog::print(QStringLiteral("[BleDevice] Received rhythm segment count: %1 for device %2").arg(p[0]).arg(who(device)));
    device.persistCapabilities();
}

void _handleCalibrateMicrophonePacket(BleDevice& device, const BlePacket& /*packet*/)
{
    AppLog::print(QStringLiteral("[BleDevice] Received microphone calibration ack for device ") + who(device));
}

} // namespace quorvel::BleDeviceResponses
