#pragma once

#include "dfu_test_support.h"
#include "firmware_test_support.h"

#include "features/firmware_update/controllers/firmware_update_controller.h"
#include "features/firmware_update/controllers/firmware_updater.h"
#include "features/firmware_update/services/firmware_archive_downloader.h"
#include "support/locale_support.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace quorvel::test {

// One simulated light on the real light link with the application's
// reconnection and update checker, the update service on 127.0.0.1 and the
// archives on a TLS server whose certificate only this program trusts.
class FirmwareUpdaterTest : public FirmwareDevicesFixture {
protected:
    using State = FirmwareUpdater::DFUState;

    FirmwareUpdaterTest()
    {
        // The failure texts as the simplified-Chinese table words them.
        useLocale(QStringLiteral("zh_CN"));
        trustLoopbackCertificate();
        server.setHandler([this](const HttpTestRequest&) { return HttpTestResponse(200, singleAnswer(offers)); });
        files.setHandler([this](const HttpTestRequest& request) {
            if (fileResponse)
                return fileResponse(request);
            return HttpTestResponse(200, archive);
        });
    }

    // The base closes the registry after this class's members are gone; its
    // servers must not reach them any more.
    ~FirmwareUpdaterTest() override
    {
        server.setHandler([](const HttpTestRequest&) { return HttpTestResponse(200, singleAnswer({})); });
        files.setHandler([](const HttpTestRequest&) { return HttpTestResponse(404, "gone"); });
        // Checks that version replies started may still wait on the service;
        // the checker must still go with its registry, before the lights do.
        QPointer<FirmwareUpdateController> checker = FirmwareUpdateController::find().get();
        ServiceRegistry::instance().reset();
        settle();
        EXPECT_FALSE(checker) << "the update checker outlived its registry";
    }

    // Publishes an archive for the light's model and offers it.
    FirmwareModel publish(const QByteArray& bytes, bool boot, int version)
    {
        archive = bytes;
        FirmwareModel firmware;
        firmware.model = model;
        firmware.version = version;
        firmware.type = boot ? FirmwareType::boot : FirmwareType::matter;
        firmware.fileSize = bytes.size();
        firmware.sha512 = sha512Hex(bytes);
        firmware.url = files.baseUrl().toString() + QStringLiteral("/fw/%1-%2.zip").arg(model).arg(version);
        firmware.minFW = 0;
        firmware.maxFW = 999999;
        offers = QJsonArray{firmware.toJson()};
        return firmware;
    }

    FirmwareUpdateModel updateFor(const FirmwareModel& firmware) const
    {
        return FirmwareUpdateModel{firmware, firmware.type == FirmwareType::boot ? FirmwareType::boot : FirmwareType::matter};
    }

    // The light paired and connected as at a start of the application;
    // `adjust` may change its profile first.
    BleDevice* connectLight(const std::function<void(SimulatedLightProfile&)>& adjust = {})
    {
        SimulatedLightProfile profile = SimulatedLightProfile::forIndex(1);
        profile.modelNumber = model;
        profile.softwareVersion = 90;
        profile.bootVersion = 3;
        profile.firmwareType = 1;
        profile.mtu = 247;
        if (adjust)
            adjust(profile);
        light = central->addLight(profile);
        QObject::connect(light, &SimulatedLight::frameReceived, light,
                         [this](CommandType type, const QByteArray&) { frames.push_back(type); });
        auto adding = runTask(DeviceManager::instance().addDevice(new BleDevice(profile.productKind, profile.id, profile.name)));
        settle();
        EXPECT_TRUE(adding->done && !adding->error);
        FirmwareUpdateController::registerLazily();
        DeviceManager::instance().notifyFirstFrameDisplayed();
        BleDevice* device = DeviceManager::instance().getDevice(profile.id);
        EXPECT_TRUE(drive([&] { return onlineWith(device, 90, 3); }))
            << int(device->accessPhase()) << " " << (device->deviceInfo() ? device->deviceInfo()->softwareVersion : -1) << " "
            << (device->bootInfo() ? device->bootInfo()->softwareVersion : -1);
        return device;
    }

    static bool onlineWith(BleDevice* device, int version, int bootVersion)
    {
        return device->accessPhase() == BleAccessPhase::authorized && device->deviceInfo() && device->deviceInfo()->softwareVersion == version
            && device->bootInfo() && device->bootInfo()->softwareVersion == bootVersion;
    }

    // Lets time pass on the clock; while a connection to the archive server
    // is open, real time passes instead, so that no time-out cuts a
    // transfer short. (The update service answers within a few rounds.)
    bool drive(const std::function<bool()>& done, std::chrono::milliseconds limit = 300s)
    {
        const auto busy = [this] {
            return FirmwareArchiveDownloader::transfersInFlight() > 0 || !files.findChildren<QTcpSocket*>().isEmpty();
        };
        QDeadlineTimer realLimit(120'000);
        for (auto passed = 0ms; passed <= limit && !realLimit.hasExpired();) {
            settle();
            if (done())
                return true;
            if (busy()) {
                waitUntil([] { return false; }, 1);
                continue;
            }
            clock.advance(100ms);
            passed += 100ms;
        }
        return done();
    }

    bool finished(const FirmwareUpdater& updater) const
    {
        return !updater.isUpdating() && !updater.isValidating() && updater.dfuState()
            && (*updater.dfuState() == State::completed || *updater.dfuState() == State::failed
                || *updater.dfuState() == State::aborted);
    }

    int framesOf(CommandType type) const { return int(std::count(frames.begin(), frames.end(), type)); }

    QStringList cachedFiles() const
    {
        return QDir(FirmwareArchiveDownloader::cacheFolder()).entryList(QDir::Files | QDir::Hidden);
    }

public:
    // The failure tables arrange the server through these.
    using FirmwareFixture::server;
    LoopbackHttpsServer files;
    QString model = QStringLiteral("00S2");
    QJsonArray offers;
    QByteArray archive;
    std::function<HttpTestResponse(const HttpTestRequest&)> fileResponse;
    SimulatedLight* light = nullptr;
    std::vector<CommandType> frames;
};

} // namespace quorvel::test
