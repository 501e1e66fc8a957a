#include "features/firmware_update/firmware_update_model.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(FirmwareModel, ReadsTheServiceEntry)
{
    const FirmwareModel firmware = FirmwareModel::fromJsonWithDefaults(
        parse(R"({"version": 259.9, "file_size": 1536, "manufactory": 7, "model": "00S2", "type": 1,
                  "applicable_version": [100, 258], "hash": "ab", "download_url": "https://x/f.zip",
                  "release_notes": "fixes"})"),
        QStringLiteral("fallback"));
    EXPECT_EQ(firmware.version, 259);
    EXPECT_EQ(firmware.fileSize, 1536);
    EXPECT_EQ(firmware.manufactory, 7);
    EXPECT_EQ(firmware.model, "00S2");
    EXPECT_EQ(firmware.type, FirmwareType::matter);
    EXPECT_EQ(firmware.minFW, 100);
    EXPECT_EQ(firmware.maxFW, 258);
    EXPECT_EQ(firmware.sha512, "ab");
    EXPECT_EQ(firmware.url, "https://x/f.zip");
    EXPECT_EQ(firmware.remarks, "fixes");
    EXPECT_EQ(firmware.readableFileSize(), "1.50 KB");

    // What toJson writes reads back as the same record.
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(firmware.toJson()), firmware);
    EXPECT_EQ(firmware.toJson().keys(),
              (QStringList{"applicable_version", "file_size", "manufactory", "model", "remarks", "sha512", "type",
                           "url", "version"}));
}

TEST(FirmwareModel, DefaultsForAbsentKeys)
{
    const FirmwareModel firmware =
        FirmwareModel::fromJsonWithDefaults(parse(R"({"type": "matter", "applicable_version": [42]})"), "ABCD");
    EXPECT_EQ(firmware.version, 0);
    EXPECT_EQ(firmware.manufactory, 1000);
    EXPECT_EQ(firmware.model, "ABCD");
    EXPECT_EQ(firmware.type, FirmwareType::zigbee); // not a number
    EXPECT_EQ(firmware.minFW, 42);
    EXPECT_EQ(firmware.maxFW, 42);
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(QJsonObject()).maxFW, 999999);
}

TEST(FirmwareModel, RefusesValuesOfTheWrongKind)
{
    const char* cases[] = {
        R"({"version": "3"})",
        R"({"model": 12})",
        R"({"url": false})",
        R"({"applicable_version": []})",
        R"({"applicable_version": 5})",
        R"({"applicable_version": [1, "x"]})",
    };
    for (const char* json : cases)
        EXPECT_THROW(FirmwareModel::fromJsonWithDefaults(parse(json)), FirmwareFormatError) << json;
}

TEST(FirmwareModel, ReadableSizes)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.00 KB"}, {1048575, "1024.00 KB"}, {3 * 1048576 / 2, "1.50 MB"},
    };
    for (const auto& [size, text] : cases) {
        FirmwareModel firmware;
        firmware.fileSize = size;
        EXPECT_EQ(firmware.readableFileSize(), text) << size;
    }
}

TEST(FirmwareUpdateModel, TakesTheTypeOfTheImageItReplaces)
{
    FirmwareModel firmware;
    firmware.version = 300;
    firmware.type = FirmwareType::zigbee;
    DeviceInfo boot = DeviceInfo::fallback(1);
    boot.firmwareType = FirmwareType::boot;
    const FirmwareUpdateModel update = FirmwareUpdateModel::fromDeviceInfo(boot, firmware);
    EXPECT_EQ(update.firmwareType, FirmwareType::boot);
    EXPECT_EQ(update.firmware, firmware);
    EXPECT_EQ(update.summary(), "v300 (boot)");
}
