/*
 * Checks how firmware records are read from JSON and written back.
 * FirmwareModel::fromJsonWithDefaults reads one service entry, fills in fallbacks for absent keys,
 * and throws FirmwareFormatError for a value of the wrong kind or out of range.
 * OtaModelInfo::fromJson builds a model's firmware list and switch configuration from such
 * entries. FirmwareUpdateModel pairs a device's image type with an offered firmware. The round
 * trips compare the output of toJson and of the streaming JsonTextWriter with what reads back, so
 * the reader and both writers have to stay in step.
 */
#include "core/ble/firmware_update_model.h"
#include "core/utils/json_text_writer.h"
#include "features/firmware_update/models/ota_model_info.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Text that is not valid JSON, or not an object, gives an empty object here, because the null
// document from fromJson has an empty object(); the cases therefore use well-formed literals.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// An entry that is whole apart from the keys given.
QJsonObject sized(const char* json)
{
    QJsonObject object = parse(json);
    // An entry without a valid size is refused, so a case aimed at another key would otherwise
    // throw for the wrong reason; the 1024 is added only when the literal names no file_size.
    if (!object.contains(QLatin1String("file_size")))
        object.insert(QStringLiteral("file_size"), 1024);
    return object;
}

} // namespace

TEST(FirmwareModel, ReadsTheServiceEntry)
{
    // The version 259.9 reads as 259, so a fractional number is cut toward zero rather than
    // refused. Type 1 reads as matter, and the two elements of applicable_version become minFW and
    // maxFW.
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
    // 1536 bytes are 1.5 × 1024, shown in KB with two decimals.
    EXPECT_EQ(firmware.readableFileSize(), "1.50 KB");

    // What toJson writes reads back as the same record.
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(firmware.toJson()), firmware);
    // The keys come out sorted because QJsonObject keeps them that way. toJson writes hash as
    // sha512, download_url as url and release_notes as remarks, and the round trip above shows
    // that fromJsonWithDefaults reads those names as well.
    EXPECT_EQ(firmware.toJson().keys(),
              (QStringList{"applicable_version", "file_size", "manufactory", "model", "remarks", "sha512", "type",
                           "url", "version"}));
}

TEST(FirmwareModel, DefaultsForAbsentKeys)
{
    // With no version, manufactory or model, the values become 0, 1000 and the fallback passed as
    // the second argument. A one-element applicable_version sets both minFW and maxFW to that
    // element.
    const FirmwareModel firmware =
        FirmwareModel::fromJsonWithDefaults(sized(R"({"type": "matter", "applicable_version": [42]})"), "ABCD");
    EXPECT_EQ(firmware.version, 0);
    EXPECT_EQ(firmware.manufactory, 1000);
    EXPECT_EQ(firmware.model, "ABCD");
    EXPECT_EQ(firmware.type, FirmwareType::zigbee); // not a number
    EXPECT_EQ(firmware.minFW, 42);
    EXPECT_EQ(firmware.maxFW, 42);
    // Without applicable_version, maxFW defaults to 999999. A numeric type of 7 reads as zigbee,
    // while 2 reads as boot.
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(sized("{}")).maxFW, 999999);
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(sized(R"({"type": 7})")).type, FirmwareType::zigbee);
    EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(sized(R"({"type": 2})")).type, FirmwareType::boot);
    // The ends of each field's range are still read.
    const FirmwareModel ends = FirmwareModel::fromJsonWithDefaults(
        parse(R"({"version": 2147483647.9, "manufactory": -2147483648, "file_size": 67108864})"));
    // Cutting toward zero keeps 2147483647.9 inside int. Writing -2147483647 - 1 gives INT_MIN
    // without overflowing a literal. The values one past these ends throw in
    // RefusesValuesOfTheWrongKind.
    EXPECT_EQ(ends.version, 2147483647);
    EXPECT_EQ(ends.manufactory, -2147483647 - 1);
    EXPECT_EQ(ends.fileSize, FirmwareModel::kMaxFileBytes);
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
        // Numbers too large for their fields: converting them was undefined.
        R"({"version": 8.88889e40})",
        R"({"version": 2147483648})",
        R"({"manufactory": -2147483649})",
        R"({"type": 1e300})",
        R"({"applicable_version": [1, 3e12]})",
    };
    // Each literal passes through sized, so the key shown is the only faulty one. An empty
    // applicable_version, or one with a non-number element, is refused rather than defaulted.
    for (const char* json : cases)
        EXPECT_THROW(FirmwareModel::fromJsonWithDefaults(sized(json)), FirmwareFormatError) << json;
}

TEST(FirmwareModel, OnlySizesALightsArchiveCanHaveAreRead)
{
    // 1536.0 is accepted because it is a whole number. The largest accepted size is kMaxFileBytes,
    // written in the JSON as 67108864.
    const std::pair<const char*, qint64> read[] = {
        {"1", 1},
        {"1536", 1536},
        {"1536.0", 1536},
        {"67108864", FirmwareModel::kMaxFileBytes},
    };
    for (const auto& [size, bytes] : read) {
        // The JSON text is built by hand, so each size is parsed from the text just as a service
        // answer would be.
        const QByteArray json = QByteArray(R"({"file_size": )") + size + '}';
        EXPECT_EQ(FirmwareModel::fromJsonWithDefaults(parse(json.constData())).fileSize, bytes) << size;
    }
    // Each would be offered as an update no light can take, or shown as
    // "8589934592.00 MB".
    const char* refused[] = {
        R"({"file_size": 0})",
        R"({"file_size": -1})",
        R"({"file_size": 1.5})",
        R"({"file_size": 0.5})",
        R"({"file_size": 9007199254740993})",
        R"({"file_size": 1e30})",
        R"({"file_size": 67108865})",
        R"({"file_size": "1024"})",
        R"({"file_size": null})",
        R"({"version": 3})",
    };
    // These cases use parse, not sized, so {"version": 3} carries no file_size at all and shows
    // that an absent size is refused. 9007199254740993 lies beyond the range where a double holds
    // every integer exactly, and 67108865 is one past kMaxFileBytes.
    for (const char* json : refused)
        EXPECT_THROW(FirmwareModel::fromJsonWithDefaults(parse(json)), FirmwareFormatError) << json;
}

TEST(FirmwareModel, ReadableSizes)
{
    // Below 1024 the size is shown in whole bytes with no decimals. 1048575 is one byte short of
    // 1048576 and still shows as 1024.00 KB, so the unit switches to MB only at 1048576.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.00 KB"}, {1048575, "1024.00 KB"}, {3 * 1048576 / 2, "1.50 MB"},
    };
    for (const auto& [size, text] : cases) {
        FirmwareModel firmware;
        // Setting the field directly skips the parser's range check, so sizes the reader refuses,
        // such as 0, can be formatted here.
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
    // The update takes the device's image type (boot), not the firmware's own zigbee type.
    // summary() formats it as v<version> (<type>).
    const FirmwareUpdateModel update = FirmwareUpdateModel::fromDeviceInfo(boot, firmware);
    EXPECT_EQ(update.firmwareType, FirmwareType::boot);
    EXPECT_EQ(update.firmware, firmware);
    EXPECT_EQ(update.summary(), "v300 (boot)");
}

TEST(OtaModelInfo, BuildsTheListAndKeepsOnlyCompleteSwitches)
{
    struct Case {
        const char* name;
        const char* json;
        int firmwares;
        // nullopt stands for "no switch configuration at all", which is different from an empty
        // list.
        std::optional<QList<OtaSwitchConfig>> switches;
    };
    const Case cases[] = {
        {"no list", R"({})", 0, std::nullopt},
        {"null list", R"({"firmware_list": null, "switch_config": null})", 0, std::nullopt},
        {"a string among entries is skipped",
         R"({"firmware_list": [{"version": 3, "file_size": 9}, "x", 7, {"version": 4, "file_size": 9}]})", 2,
         std::nullopt},
        {"switch without a button text", R"({"switch_config": [{"button_text": "", "target_model": "00S3"}]})", 0,
         std::nullopt},
        {"switch config not an array", R"({"switch_config": {"button_text": "Z", "target_model": "00S3"}})", 0,
         std::nullopt},
        {"incomplete and non-object switches dropped",
         R"({"switch_config": [1, {"button_text": "To Zigbee", "target_model": "00Z1"}, {"target_model": "x"}]})", 0,
         QList<OtaSwitchConfig>{{"To Zigbee", "00Z1"}}},
    };
    for (const Case& c : cases) {
        // 00S2 is the fallback, so entries without a model key take it. Non-object list elements
        // and incomplete switches are dropped without a throw.
        const OtaModelInfo info = OtaModelInfo::fromJson("00S2", parse(c.json));
        EXPECT_EQ(info.firmwareList.size(), c.firmwares) << c.name;
        EXPECT_EQ(info.switchConfig, c.switches) << c.name;
        for (const FirmwareModel& firmware : info.firmwareList)
            EXPECT_EQ(firmware.model, "00S2") << c.name << ": the requested model is the fallback";
        // What toJson writes reads back as the same record.
        EXPECT_EQ(OtaModelInfo::fromJson("00S2", info.toJson()), info) << c.name;
    }
    // An info with no switches writes switch_config as JSON null, and fromJson reads that back as
    // nullopt, as the null list case shows.
    EXPECT_TRUE(OtaModelInfo{}.toJson().value("switch_config").isNull());
}

TEST(OtaModelInfo, WrittenTextReadsBackAsToJson)
{
    // awkward collects values that need escaping or sit at the ends of a range: quotes and
    // backslashes, control characters, non-ASCII and astral text, and lone surrogates in remarks.
    FirmwareModel awkward;
    awkward.version = 65535;
    awkward.fileSize = FirmwareModel::kMaxFileBytes;
    awkward.model = QStringLiteral("00\"S\\2");
    awkward.type = FirmwareType::boot;
    awkward.minFW = -1;
    awkward.maxFW = 2147483647;
    awkward.sha512 = QString(128, QLatin1Char('f'));
    awkward.url = QStringLiteral("https://files.example/a b/固件.zip?x=1&y=\u00e9");
    awkward.remarks = QString::fromUtf16(u"line 1\nline 2\t\u0001\u001f\u007f — 修复 🌈 /") + QChar(0xd800) + QChar(u'x')
        + QChar(0xdc00) + QChar(0xd83c);
    OtaModelInfo withSwitches;
    FirmwareModel plain;
    plain.fileSize = 1;
    withSwitches.firmwareList = {awkward, plain};
    withSwitches.switchConfig = QList<OtaSwitchConfig>{{QStringLiteral("切换到 \"Zigbee\""), QStringLiteral("00Z1")}};
    OtaModelInfo empty;

    // Each info is written with JsonTextWriter and compared with what Qt's own compact writer and
    // parser make of toJson, not with toJson itself. This keeps the comparison valid for strings
    // that Qt's writer does not carry through unchanged.
    for (const OtaModelInfo& info : {withSwitches, empty}) {
        JsonTextWriter out;
        info.writeJson(out);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out.text(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << out.text().constData();
        // Read back, it is what Qt's own writer makes of toJson (an unpaired
        // surrogate included).
        const QJsonObject expected =
            QJsonDocument::fromJson(QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact)).object();
        EXPECT_EQ(document.object(), expected) << out.text().constData();
        EXPECT_EQ(OtaModelInfo::fromJson("00S2", document.object()), OtaModelInfo::fromJson("00S2", expected));
    }
}

TEST(OtaModelInfo, AMalformedEntryFailsTheWholeModel)
{
    // In each case a single malformed entry, a non-array firmware_list or a non-string button_text
    // makes the whole model throw. A non-object list element or an incomplete switch, by contrast,
    // is only dropped.
    for (const char* json : {R"({"firmware_list": [{"version": 1, "file_size": 9}, {"version": "2", "file_size": 9}]})",
                             R"({"firmware_list": [{"version": 1, "file_size": 9}, {"version": 2, "file_size": -1}]})",
                             R"({"firmware_list": {"version": 1}})", R"({"firmware_list": "none"})",
                             R"({"switch_config": [{"button_text": 5, "target_model": "x"}]})"}) {
        EXPECT_THROW(OtaModelInfo::fromJson("00S2", parse(json)), FirmwareFormatError) << json;
    }
}
