#include "core/ble_protocol/device_info.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(DeviceInfo, ReadsTheVersionReply)
{
    // Layout traced: 5, 1 and 3 are the first three fields; 0x01 0x02 is software version 258;
    // 0x00 0x01 is hardware version 1; 0x41..0x44 is "ABCD"; the last byte, 0x01, is the matter
    // firmware type.
    const std::vector<int> payload{0x05, 0x01, 0x03, 0x01, 0x02, 0x00, 0x01, 0x41, 0x42, 0x43, 0x44, 0x01};
    const auto info = DeviceInfo::parseDeviceVersionResponse(BlePacket(CommandType::deviceVersion, payload));
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (DeviceInfo{5, 1, 3, 258, 1, QStringLiteral("ABCD"), FirmwareType::matter}));
    EXPECT_EQ(info->toString(),
              "DeviceInfo(colorPoints: 5, deviceType: 1, deviceIcon: 3, softwareVersion: 258, hardwareVersion: 1, "
              "modelNumber: ABCD, firmwareType: matter)");

    // Bytes after the firmware type are ignored.
    std::vector<int> longer = payload;
    longer.push_back(0xEE);
    EXPECT_EQ(DeviceInfo::parseDeviceVersionResponse(BlePacket(CommandType::deviceVersion, longer)), info);
}

TEST(DeviceInfo, RefusesOtherCommandsAndShortPayloads)
{
    const std::vector<int> eleven(11, 0x01);
    // Eleven bytes, one short of the layout, is refused.
    EXPECT_FALSE(DeviceInfo::parseDeviceVersionResponse(BlePacket(CommandType::deviceVersion, eleven)));
    // A packet of any other command is refused even when its payload is long enough.
    EXPECT_FALSE(DeviceInfo::parseDeviceVersionResponse(BlePacket(CommandType::getBootVer, std::vector<int>(12, 1))));
}

TEST(DeviceInfo, FallbackBeforeTheLightAnswered)
{
    // Only the icon comes from the argument; the other fields take fixed defaults, including model
    // "UNKN" and zigbee firmware.
    EXPECT_EQ(DeviceInfo::fallback(7), (DeviceInfo{5, 1, 7, 0, 0, QStringLiteral("UNKN"), FirmwareType::zigbee}));
}
