/*
 * Builds DeviceInfo records from a light's device-version reply and formats them for logs.
 * parseDeviceVersionResponse checks the command and payload length, then copies the int payload
 * into bytes. It pops the fields in wire order from a ByteReader and fills the record. fallback
 * supplies fixed values for a light that has not answered yet.
 */
#include "core/ble_protocol/device_info.h"

#include "core/ble_protocol/byte_reader.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

constexpr std::size_t kVersionPayloadSize = 12;

// Folds bytes most significant first: {0x01, 0x02} gives 1 × 256 + 2 = 258.
int bigEndian(const std::vector<std::uint8_t>& bytes)
{
    int value = 0;
    for (std::uint8_t byte : bytes)
        value = value * 256 + byte;
    return value;
}

} // namespace

DeviceInfo DeviceInfo::fallback(int deviceIcon)
{
    // Fixed placeholder values: five colour points, device type 1, both versions 0, model "UNKN",
    // firmware zigbee.
    return DeviceInfo{5, 1, deviceIcon, 0, 0, QStringLiteral("UNKN"), FirmwareType::zigbee};
}

std::optional<DeviceInfo> DeviceInfo::parseDeviceVersionResponse(const BlePacket& packet)
{
    if (packet.commandType() != CommandType::deviceVersion) {
        AppLog::print(QStringLiteral("Invalid command type: ") + CommandTypes::name(packet.commandType()));
        return std::nullopt;
    }
    // The fields take 1+1+1+2+2+4+1 = 12 bytes, so after this check every pop below succeeds. The
    // later check matters only if the field sizes outgrow kVersionPayloadSize.
    if (packet.payload().size() < kVersionPayloadSize) {
        AppLog::print(QStringLiteral("Invalid packet length or missing value."));
        return std::nullopt;
    }
    // Each int element is narrowed to its low 8 bits, so ByteReader works on raw bytes.
    const std::vector<std::uint8_t> payload(packet.payload().begin(), packet.payload().end());
    ByteReader reader(payload);
    const auto colorPoints = reader.pop(1);
    const auto deviceType = reader.pop(1);
    const auto deviceIcon = reader.pop(1);
    const auto softwareVersion = reader.pop(2);
    const auto hardwareVersion = reader.pop(2);
    const auto modelNumber = reader.pop(4);
    const auto firmwareType = reader.pop(1);
    if (!colorPoints || !deviceType || !deviceIcon || !softwareVersion || !hardwareVersion || !modelNumber
        || !firmwareType) {
        AppLog::print(QStringLiteral("Failed to parse device version response: insufficient data"));
        return std::nullopt;
    }
    DeviceInfo info;
    info.colorPoints = colorPoints->front();
    info.deviceType = deviceType->front();
    info.deviceIcon = deviceIcon->front();
    info.softwareVersion = bigEndian(*softwareVersion);
    info.hardwareVersion = bigEndian(*hardwareVersion);
    // Each byte becomes one character with that Latin-1 code point. The model therefore always has
    // four characters, zero bytes included.
    for (std::uint8_t byte : *modelNumber)
        info.modelNumber.append(QChar(byte));
    // An unrecognised firmware byte yields zigbee rather than failing the parse.
    info.firmwareType = FirmwareTypes::fromValue(firmwareType->front());
    return info;
}

QString DeviceInfo::toString() const
{
    return QStringLiteral("DeviceInfo(colorPoints: %1, deviceType: %2, deviceIcon: %3, softwareVersion: %4, "
                          "hardwareVersion: %5, modelNumber: %6, firmwareType: %7)")
        .arg(colorPoints)
        .arg(deviceType)
        .arg(deviceIcon)
        .arg(softwareVersion)
        .arg(hardwareVersion)
        .arg(modelNumber, FirmwareTypes::name(firmwareType));
}

} // namespace quorvel
