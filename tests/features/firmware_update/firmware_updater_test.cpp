/*
 * Tests FirmwareUpdater against the fixture's simulated light, its loopback update service and its
 * TLS archive server. The tests cover archive naming and the cache folder, complete updates of
 * both image kinds, the validation wait, download failures, cache reuse and pruning, transfer
 * failures and a light that disappears or trickles data. Each test starts the updater's coroutine
 * with runTask. It then uses drive to move the fixture clock until a condition holds. The
 * parameterized suites take one case per situation, naming what the archive server should see,
 * what the log should contain and which text the user should be shown.
 */
#include "firmware_updater_fixture.h"

#include "core/services/service_request.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

using State = FirmwareUpdater::DFUState;

} // namespace

// Worked example for the sanitizer: in "../x/y z.zip" the leading dot, both slashes and the space
// each become an underscore, while the second dot and the extension's dot are kept. The result is
// "_._x_y_z.zip".
TEST_F(FirmwareUpdaterTest, ArchiveNamesAreTheEntrysAndReducedToSafeCharacters)
{
    FirmwareModel firmware;
    firmware.model = QStringLiteral("A1B2");
    firmware.type = FirmwareType::boot;
    firmware.version = 23;
    // An archive name is the model, the firmware type's printed name and the version, joined by
    // underscores and ending in ".zip".
    EXPECT_EQ(FirmwareUpdater::archiveFileName(firmware), QStringLiteral("A1B2_FirmwareType.boot_23.zip"));
    EXPECT_EQ(FirmwareArchiveDownloader::safeFileName(QStringLiteral("../x/y z.zip")), QStringLiteral("_._x_y_z.zip"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // The cache folder must carry no group or other permission bits, so only the owner can read or
    // replace a cached archive.
    EXPECT_FALSE(QFileInfo(FirmwareArchiveDownloader::cacheFolder()).permissions() & others);
    EXPECT_TRUE(FirmwareArchiveDownloader::cacheFolder().startsWith(dirs.cacheHome() + QStringLiteral("/quorvel/firmware")));
}

// One image kind per instance; name also becomes the test's suffix through PrintTo and the
// instantiation's name generator.
struct ImageCase {
    const char* name;
    bool boot;
    friend void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }
};

class FirmwareUpdaterImageTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(FirmwareUpdaterImageTest, TheLightRestartsOnTheNewImageAndIsOfferedNothingMore)
{
    const bool boot = GetParam().boot;
    BleDevice* device = connectLight();
    // Both versions are newer than the connected light's: boot 7 against bootVersion 3,
    // application 95 against softwareVersion 90.
    const int version = boot ? 7 : 95;
    const QByteArray image = firmwareImage(boot ? 9000 : 20000, version);
    const FirmwareModel firmware = publish(firmwareArchive(image, boot, version), boot, version);
    // The offer as the checker makes it (its list requests are not what is tested here).
    device->setUpdateModel(updateFor(firmware));

    FirmwareUpdater updater;
    std::vector<State> states;
    QObject::connect(&updater, &FirmwareUpdater::changed, &updater, [&] {
        // changed also fires without a state change, so a state is recorded only when it differs
        // from the last one recorded.
        if (updater.dfuState() && (states.empty() || states.back() != *updater.dfuState()))
            states.push_back(*updater.dfuState());
    });
    runTask(updater.updateDeviceFirmware(*device->updateModel(), device));
    // On failure the captured log is printed to show where the update stopped.
    ASSERT_TRUE(drive([&] { return finished(updater); })) << logs.lines.join('\n').toStdString();
    EXPECT_EQ(*updater.dfuState(), State::completed);
    EXPECT_FALSE(updater.dfuError());
    EXPECT_DOUBLE_EQ(updater.dfuProgress(), 1.0);
    EXPECT_DOUBLE_EQ(updater.validationProgress(), 1.0);
    // The boot loader is a new connection after the buttonless entry.
    EXPECT_EQ(states, (std::vector<State>{State::connecting, State::starting, State::enablingDfuMode, State::connecting,
                                          State::uploading, State::validating, State::disconnecting, State::completed}));
    // The firmware type is set exactly once, before the buttonless entry into the boot loader.
    EXPECT_EQ(framesOf(CommandType::setFirmwareType), 1);
    EXPECT_EQ(light->dfu().executedBytes(), 0) << "the boot loader finished and the image runs";

    // The light link takes the light back on its new version; nothing newer is offered.
    ASSERT_TRUE(drive([&] { return onlineWith(device, boot ? 90 : 95, boot ? 7 : 3); }));
    // The update checker clears the offer once the light reports the version that was offered.
    ASSERT_TRUE(drive([&] { return !device->updateModel(); }));
    EXPECT_FALSE(device->isFirmwareUpdating());
    // After the update the cache holds exactly the verified archive under its canonical name.
    EXPECT_EQ(cachedFiles(), QStringList{FirmwareUpdater::archiveFileName(firmware)});
    EXPECT_EQ(device->deviceInfo()->firmwareType, FirmwareType::matter);
}

INSTANTIATE_TEST_SUITE_P(Images, FirmwareUpdaterImageTest,
                         ::testing::Values(ImageCase{"application", false}, ImageCase{"boot", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait runs on the fixture clock. drive checks the condition before each 100 ms step, so the
// measured span is exact to that step and must equal the case's wait.
TEST_F(FirmwareUpdaterTest, TheValidationWaitIsTenSecondsForABootImageAndFortyOtherwise)
{
    struct Case {
        FirmwareType type;
        std::chrono::milliseconds wait;
    };
    for (const Case& c : {Case{FirmwareType::boot, 10s}, Case{FirmwareType::matter, 40s}}) {
        FirmwareModel firmware;
        firmware.type = c.type;
        FirmwareUpdater updater;
        // A transfer that completes at once, so that only the wait is left.
        FirmwareUpdater::setDfuServiceFactoryForTesting([] {
            struct Instant final : DfuService {
                QCoro::Task<QString> startDfu(QString address, QString, DfuEventHandlers handlers, DfuParameters) override
                {
                    handlers.onDfuCompleted(address);
                    co_return QStringLiteral("completed");
                }
            };
            return std::make_unique<Instant>();
        });
        // A standalone device that is not in the DeviceManager. It only serves to show that its
        // updating flag is cleared afterwards.
        BleDevice device(1, QStringLiteral("mock-1"), QStringLiteral("Mock"));
        firmware.model = QStringLiteral("MOCK");
        firmware.version = 2;
        const QByteArray bytes = firmwareArchive(firmwareImage(100, 2), false, 2);
        firmware.fileSize = bytes.size();
        firmware.sha512 = sha512Hex(bytes);
        firmware.url = files.baseUrl().toString() + QStringLiteral("/mock.zip");
        archive = bytes;
        runTask(updater.updateDeviceFirmware(FirmwareUpdateModel{firmware, c.type}, &device));
        // The measurement starts only once validation is seen, so download and transfer time are
        // not counted in it.
        ASSERT_TRUE(drive([&] { return updater.isValidating(); }, 30s));
        const auto start = clock.monotonic();
        ASSERT_TRUE(drive([&] { return !updater.isValidating(); }, 60s));
        EXPECT_EQ(clock.monotonic() - start, c.wait);
        EXPECT_DOUBLE_EQ(updater.validationProgress(), 1.0);
        EXPECT_FALSE(device.isFirmwareUpdating());
        // Resets the factory so that the next loop pass and later tests use the real DFU service.
        FirmwareUpdater::setDfuServiceFactoryForTesting(nullptr);
    }
}

// requests is the number of requests the archive server must receive. error must appear in the
// updater's exception log line, and shown must follow the localized failure prefix.
struct DownloadCase {
    const char* name;
    // Changes the published entry or the server's answer.
    std::function<void(FirmwareModel&, FirmwareUpdaterTest&)> arrange;
    int requests;
    const char* error; // in the log
    const char* shown; // after the page's prefix: what the user can do
    friend void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }
};

class FirmwareDownloadFailureTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<DownloadCase> {
    friend struct DownloadCase;
};

TEST_P(FirmwareDownloadFailureTest, NothingReachesTheLightAndNothingUnverifiedIsKept)
{
    BleDevice* device = connectLight();
    FirmwareModel firmware = publish(firmwareArchive(firmwareImage(6000, 95), false, 95), false, 95);
    // The case may change the offered entry after publish, so the entry the updater is given can
    // differ from what the server serves.
    GetParam().arrange(firmware, *this);

    FirmwareUpdater updater;
    runTask(updater.updateDeviceFirmware(updateFor(firmware), device));
    ASSERT_TRUE(drive([&] { return finished(updater); }, 60s));
    EXPECT_EQ(*updater.dfuState(), State::failed);
    ASSERT_TRUE(updater.dfuError());
    // Download and verification failures share one localized prefix. The case supplies only the
    // advice that follows it.
    EXPECT_EQ(*updater.dfuError(), QStringLiteral("固件更新失败: ") + QString::fromUtf8(GetParam().shown));
    // Truncated's error is empty, so any line with the exception prefix satisfies it.
    EXPECT_TRUE(std::any_of(logs.lines.cbegin(), logs.lines.cend(), [this](const QString& line) {
        return line.contains(QStringLiteral("❌ 固件更新全流程捕获异常: ")) && line.contains(QLatin1String(GetParam().error));
    })) << logs.lines.join('\n').toStdString();
    EXPECT_EQ(int(files.requests.size()), GetParam().requests);
    EXPECT_EQ(framesOf(CommandType::setFirmwareType), 0);
    // No data object reached the light, which proves nothing was sent before verification.
    EXPECT_EQ(light->dfu().dataObjectsCreated(), 0);
    EXPECT_FALSE(device->isFirmwareUpdating());
    // A failed download leaves the light connected and authorized.
    EXPECT_EQ(device->accessPhase(), BleAccessPhase::authorized);
    // Nothing that failed verification stays in the cache, not even a partial file.
    EXPECT_EQ(cachedFiles(), QStringList());
}

// Texts shared by several cases. Each follows the failure prefix.
constexpr const char* kUnverified = "下载的固件无法通过校验。请稍后重试。";
constexpr const char* kInsecure = "固件服务器提供的链接不安全。请稍后重试或联系客服。";
constexpr const char* kDamaged = "固件文件已损坏。请稍后重试。";

INSTANTIATE_TEST_SUITE_P(
    Failures, FirmwareDownloadFailureTest,
    ::testing::Values(
        DownloadCase{"WrongDigest", [](FirmwareModel& f, FirmwareUpdaterTest&) { f.sha512 = sha512Hex("other"); }, 1,
                     "SHA-512 mismatch", kUnverified},
        DownloadCase{"WrongSize", [](FirmwareModel& f, FirmwareUpdaterTest&) { f.fileSize -= 1; }, 1,
                     "the server sent more than the published", kUnverified},
        DownloadCase{"ShortFile", [](FirmwareModel& f, FirmwareUpdaterTest&) { f.fileSize += 1; }, 1, "size mismatch",
                     kUnverified},
        DownloadCase{"Truncated",
                     [](FirmwareModel&, FirmwareUpdaterTest& t) {
                         // Every answer is cut after 1000 bytes, so all three attempts fail. That
                         // accounts for the three requests and the network advice.
                         t.fileResponse = [&t](const HttpTestRequest&) { return HttpTestResponse::cut(t.archive, 1000); };
                     },
                     3, "", "无法下载固件。请检查网络连接后重试。"},
        DownloadCase{"HttpLink",
                     [](FirmwareModel& f, FirmwareUpdaterTest&) { f.url.replace(QStringLiteral("https:"), QStringLiteral("http:")); },
                     0, "refused a firmware link that is not https", kInsecure},
        DownloadCase{"RedirectToHttp",
                     [](FirmwareModel&, FirmwareUpdaterTest& t) {
                         t.fileResponse = [&t](const HttpTestRequest&) {
                             HttpTestResponse r(302, "");
                             // The redirect points at the plain-http update service. Only the
                             // redirect itself counts as an archive-server request.
                             r.headers.append({"Location", t.server.baseUrl().toString().toUtf8() + "/fw.zip"});
                             return r;
                         };
                     },
                     1, "refused a redirect to a link that is not https", kInsecure},
        DownloadCase{"NoDigest", [](FirmwareModel& f, FirmwareUpdaterTest&) { f.sha512.clear(); }, 0,
                     "no published SHA-512 digest", kUnverified},
        // The published file, but not an archive the transfer could use.
        DownloadCase{"UnreadableArchive",
                     [](FirmwareModel& f, FirmwareUpdaterTest& t) {
                         // Size and digest are recomputed for these bytes, so the download
                         // verifies and only reading the archive fails.
                         t.archive = QByteArray("PK\x03\x04 not really a zip archive");
                         f.fileSize = t.archive.size();
                         f.sha512 = sha512Hex(t.archive);
                     },
                     1, "not a readable firmware archive", kDamaged},
        DownloadCase{"NoManifest",
                     [](FirmwareModel& f, FirmwareUpdaterTest& t) {
                         // A real archive whose manifest is the empty object "{}", so it names no
                         // firmware.
                         t.archive = firmwareArchive(firmwareImage(100, 1), false, 1, "{}");
                         f.fileSize = t.archive.size();
                         f.sha512 = sha512Hex(t.archive);
                     },
                     1, "manifest.json names no firmware", kDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

// A 100-byte damaged copy sits in the cache. The first answer is cut after 500 bytes and the
// second is whole. served == 2 shows the damaged copy was not trusted and the cut transfer was
// retried once.
TEST_F(FirmwareUpdaterTest, ACachedArchiveIsUsedOnlyWhileItChecksOutAndATruncatedTransferIsRetried)
{
    BleDevice* device = connectLight();
    const QByteArray bytes = firmwareArchive(firmwareImage(6000, 95), false, 95);
    FirmwareModel firmware = publish(bytes, false, 95);
    const QString cached = FirmwareArchiveDownloader::cacheFolder() + QLatin1Char('/') + FirmwareUpdater::archiveFileName(firmware);
    // A damaged copy in the cache and a first transfer that is cut short.
    writeFile(cached, bytes.left(100));
    int served = 0;
    fileResponse = [&](const HttpTestRequest&) {
        return ++served == 1 ? HttpTestResponse::cut(archive, 500) : HttpTestResponse(200, archive);
    };
    FirmwareUpdater updater;
    auto download = runTask(updater.downloadFile(firmware, FirmwareUpdater::archiveFileName(firmware)));
    ASSERT_TRUE(drive([&] { return download->done; }, 30s));
    ASSERT_FALSE(download->error) << download->errorText().toStdString();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(readFile(cached), bytes);
    // The retry is logged with its attempt number out of three.
    EXPECT_TRUE(logs.contains(QStringLiteral("下载固件文件失败(尝试 1/3)")));

    // Still whole: used without a request.
    FirmwareUpdater again;
    // A second updater finds the complete, verified copy. It makes no request and reports full
    // progress.
    auto reuse = runTask(again.downloadFile(firmware, FirmwareUpdater::archiveFileName(firmware)));
    ASSERT_TRUE(drive([&] { return reuse->done; }, 5s));
    EXPECT_EQ(served, 2);
    EXPECT_DOUBLE_EQ(again.downloadProgress(), 1.0);
    (void)device;
}

TEST_F(FirmwareUpdaterTest, ANewerArchiveReplacesTheOlderOnesOfItsModelAndType)
{
    const FirmwareModel firmware = publish(firmwareArchive(firmwareImage(6000, 96), false, 96), false, 96);
    const auto cachedName = [](const QString& model, FirmwareType type, int version) {
        FirmwareModel entry;
        entry.model = model;
        entry.type = type;
        entry.version = version;
        return FirmwareUpdater::archiveFileName(entry);
    };
    const QString folder = FirmwareArchiveDownloader::cacheFolder() + QLatin1Char('/');
    writeFile(folder + cachedName(model, FirmwareType::matter, 95), "older");
    // Version 9 is removed although "9" sorts after "96" as text, because versions compare as
    // numbers.
    writeFile(folder + cachedName(model, FirmwareType::matter, 9), "oldest"); // versions compare as numbers
    writeFile(folder + cachedName(model, FirmwareType::matter, 100), "newer, kept"); // "100" sorts before "96" as text
    writeFile(folder + cachedName(model, FirmwareType::boot, 95), "another type");
    writeFile(folder + cachedName(QStringLiteral("00S3"), FirmwareType::matter, 95), "another model");

    FirmwareUpdater updater;
    auto download = runTask(updater.downloadFile(firmware, FirmwareUpdater::archiveFileName(firmware)));
    ASSERT_TRUE(drive([&] { return download->done; }, 30s));
    ASSERT_FALSE(download->error) << download->errorText().toStdString();
    // Only the matter archives of model 00S2 older than 96 are gone. The list is in name order,
    // where "100" comes before "96".
    EXPECT_EQ(cachedFiles(), (QStringList{cachedName(model, FirmwareType::boot, 95), cachedName(model, FirmwareType::matter, 100),
                                          cachedName(model, FirmwareType::matter, 96),
                                          cachedName(QStringLiteral("00S3"), FirmwareType::matter, 95)}));
}

// completes says whether the light recovers and finishes. error is a log line, and shown follows
// the transfer failure prefix.
struct TransferCase {
    const char* name;
    std::function<void(SimulatedLight&, QByteArray& archive)> arrange;
    bool completes;
    const char* error; // a log line
    const char* shown = ""; // after the page's prefix, when the transfer fails
    // When the light refuses the init packet, the archive is dropped from the cache so that the
    // next attempt fetches it again.
    bool keepsArchive = true; // false when the light refused the archive itself
    friend void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.name; }
};

class FirmwareTransferTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(FirmwareTransferTest, AFailedTransferLeavesTheOldImageRunningAndTheLightReconnects)
{
    BleDevice* device = connectLight();
    const QByteArray image = firmwareImage(14000, 95);
    QByteArray bytes = firmwareArchive(image, false, 95);
    GetParam().arrange(*light, bytes);
    const FirmwareModel firmware = publish(bytes, false, 95);

    FirmwareUpdater updater;
    runTask(updater.updateDeviceFirmware(updateFor(firmware), device));
    ASSERT_TRUE(drive([&] { return finished(updater); })) << logs.lines.join('\n').toStdString();
    // Expected cache contents differ only for a refused archive. Damaged or dropped transfers keep
    // the verified file.
    EXPECT_EQ(cachedFiles().contains(FirmwareUpdater::archiveFileName(firmware)), GetParam().keepsArchive) << cachedFiles().join(", ").toStdString();
    if (GetParam().completes) {
        EXPECT_EQ(*updater.dfuState(), State::completed);
        EXPECT_FALSE(updater.dfuError());
        EXPECT_TRUE(logs.contains(QString::fromUtf8(GetParam().error)));
        // Four objects, one of them sent twice.
        EXPECT_EQ(light->dfu().dataObjectsCreated(), 5);
        ASSERT_TRUE(drive([&] { return onlineWith(device, 95, 3); }));
        return;
    }
    EXPECT_EQ(*updater.dfuState(), State::failed);
    ASSERT_TRUE(updater.dfuError());
    // Transfer failures use a different localized prefix from download failures.
    EXPECT_EQ(*updater.dfuError(), QStringLiteral("更新错误: ") + QString::fromUtf8(GetParam().shown));
    EXPECT_TRUE(logs.contains(QString::fromUtf8(GetParam().error))) << logs.lines.join('\n').toStdString();
    EXPECT_FALSE(device->isFirmwareUpdating());
    // Power lost and back: the boot loader gives up and the old image runs.
    light->setReachable(false);
    light->setReachable(true);
    ASSERT_TRUE(drive([&] { return onlineWith(device, 90, 3); }));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FirmwareTransferTest,
    ::testing::Values(
        TransferCase{"BadChecksums", [](SimulatedLight& l, QByteArray&) { l.dfu().setCorruptChecksums(1000); }, false,
                     "arrived damaged", "固件传输到灯具时损坏。请让灯具靠近后重试。"},
        TransferCase{"InitRefused", [](SimulatedLight& l, QByteArray&) { l.dfu().setRefuseInit(true); }, false,
                     "init packet refused: invalid object", "灯具未接受此固件。请稍后重试或联系客服。", false},
        TransferCase{"OneBadChecksum", [](SimulatedLight& l, QByteArray&) { l.dfu().setCorruptChecksums(1); }, true,
                     "object at 0 arrived damaged (attempt 1)"},
        TransferCase{"OneDrop", [](SimulatedLight& l, QByteArray&) { l.dfu().setDropAtByte(6000); }, true,
                     "resuming at byte 4096 of 14000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdaterTest, ALightGoneForGoodFailsTheUpdateAndASecondAttemptCompletes)
{
    BleDevice* device = connectLight();
    const FirmwareModel firmware = publish(firmwareArchive(firmwareImage(14000, 95), false, 95), false, 95);
    FirmwareUpdater first;
    runTask(first.updateDeviceFirmware(updateFor(firmware), device));
    // Waits until the first 4096-byte object has been executed, so the light vanishes in the
    // middle of the transfer.
    ASSERT_TRUE(drive([&] { return light->dfu().executedBytes() >= 4096; }));
    light->setReachable(false);
    // The limit is raised to 400 s of fixture time so the updater's own time-outs can expire.
    ASSERT_TRUE(drive([&] { return finished(first); }, 400s));
    EXPECT_EQ(*first.dfuState(), State::failed);
    ASSERT_TRUE(first.dfuError());
    EXPECT_TRUE(first.dfuError()->startsWith(QStringLiteral("更新错误: "))) << first.dfuError()->toStdString();
    EXPECT_FALSE(device->isFirmwareUpdating());
    // The device is marked for reconnection, so the reconnection logic picks the light up again
    // once it is reachable.
    EXPECT_TRUE(device->needsReconnect());

    light->setReachable(true);
    ASSERT_TRUE(drive([&] { return onlineWith(device, 90, 3); })) << "reconnection resumes on the old image";

    // A fresh updater with the same offer, and the same cached archive, completes normally.
    FirmwareUpdater second;
    runTask(second.updateDeviceFirmware(updateFor(firmware), device));
    ASSERT_TRUE(drive([&] { return finished(second); }));
    EXPECT_EQ(*second.dfuState(), State::completed);
    ASSERT_TRUE(drive([&] { return onlineWith(device, 95, 3); }));
}

TEST_F(FirmwareUpdaterTest, ATricklingDownloadFailsAtItsDeadlineInsteadOfConnectingForEver)
{
    BleDevice* device = connectLight();
    FirmwareModel firmware = publish(firmwareArchive(firmwareImage(6000, 95), false, 95), false, 95);
    // dripping sends the archive a byte at a time.
    fileResponse = [this](const HttpTestRequest&) { return HttpTestResponse::dripping(archive, archive.size()); };

    FirmwareUpdater updater;
    runTask(updater.updateDeviceFirmware(updateFor(firmware), device));
    ASSERT_TRUE(waitUntil([&] { return !files.requests.isEmpty(); }));
    // The download runs while the updater reports the connecting state.
    EXPECT_EQ(*updater.dfuState(), State::connecting);
    // One byte every ten seconds never lets the receive time-out fire.
    const auto passed = dripUntil(files, clock, [&] { return finished(updater); }, 40min, 10s, &ServiceRequest::totalBytesRead);
    ASSERT_TRUE(passed);
    // The bound allows three attempts at the full deadline plus fixed slack, far below the 40
    // minutes the drip is allowed.
    EXPECT_LE(*passed, 3 * FirmwareArchiveDownloader::kDeadline + 6s + 30s);
    EXPECT_EQ(*updater.dfuState(), State::failed);
    ASSERT_TRUE(updater.dfuError());
    EXPECT_EQ(*updater.dfuError(), QStringLiteral("固件更新失败: 下载超时。请检查网络连接后重试。"));
    // The logged reason names the 600 s limit for a complete answer.
    EXPECT_TRUE(logs.contains(QStringLiteral("the download timed out: no complete answer within 600 s")));
    // All three attempts reach the server before the update fails.
    EXPECT_EQ(files.requests.size(), 3);
    EXPECT_EQ(framesOf(CommandType::setFirmwareType), 0);
    EXPECT_FALSE(device->isFirmwareUpdating());
    EXPECT_EQ(cachedFiles(), QStringList());
}
