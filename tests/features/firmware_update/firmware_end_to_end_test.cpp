#include "firmware_test_support.h"

#include "features/firmware_update/controllers/firmware_update_controller.h"

#include <QDeadlineTimer>

using namespace quorvel;
using namespace quorvel::test;

namespace firmware_end_to_end_test {

namespace {

// Simulated lights of two models, the real light link, the registry over a
// database file, the update service on 127.0.0.1 and the checker registered
// as the application registers it.
class FirmwareEndToEndTest : public FirmwareDevicesFixture {
protected:
    FirmwareEndToEndTest()
    {
        server.setHandler([this](const HttpTestRequest& request) {
            if (serviceDown)
                return HttpTestResponse(503, "maintenance");
            const QString model = request.query("model");
            QJsonArray list;
            if (model == "00S2")
                list = {entry("00S2", 95), entry("00S2", 200, 0), entry("00S2", 7, 2, 10, 20)};
            else
                list = {entry(model, 90)};
            return HttpTestResponse(200, singleAnswer(list));
        });
    }
    // The base fixture still lets requests finish while it closes the
    // registry; by then this fixture's members are gone, so its handler goes
    // first and those requests get the server's default answer.
    ~FirmwareEndToEndTest() override { server.setHandler({}); }

    SimulatedLightProfile profile(int index, const QString& model, int version)
    {
        SimulatedLightProfile p = SimulatedLightProfile::forIndex(index);
        p.modelNumber = model;
        p.softwareVersion = version;
        p.firmwareType = 1; // matter
        p.bootVersion = 3;
        return p;
    }

    void pairStoredLights()
    {
        for (const SimulatedLightProfile& p : profiles) {
            central->addLight(p);
            auto adding = runTask(DeviceManager::instance().addDevice(new BleDevice(p.productKind, p.id, p.name)));
            settle();
            ASSERT_TRUE(adding->done && !adding->error);
        }
    }

    // The application's start: the checker registered, the lights reconnect
    // after the first frame, the repository is touched.
    void startApplication()
    {
        FirmwareUpdateController::registerLazily();
        DeviceManager::instance().notifyFirstFrameDisplayed();
        FirmwareRepository::instance();
    }

    int requestsFor(const QString& model) const
    {
        int n = 0;
        for (const HttpTestRequest& request : server.requests)
            n += request.query("model") == model ? 1 : 0;
        return n;
    }

    // Lets time pass on the clock while the sockets are served. Each step
    // gives the sockets and Qt's network thread a little real time; once the
    // clock has run `limit`, it stops and the exchanges still under way may
    // finish in real time, so a slow machine cannot run the clock past them.
    bool runUntilReal(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const QDeadlineTimer realLimit(60s);
        for (auto passed = 0ms;;) {
            waitUntil(done, 5);
            settle();
            if (done())
                return true;
            if (passed < limit) {
                clock.advance(50ms);
                passed += 50ms;
            } else if (realLimit.hasExpired()) {
                return false;
            }
        }
    }

    bool serviceDown = false;
    std::vector<SimulatedLightProfile> profiles{profile(1, "00S2", 90), profile(2, "00S2", 96),
                                                profile(3, "A1B2", 80)};
};

} // namespace

TEST_F(FirmwareEndToEndTest, ConnectingLightsAreOfferedTheirUpdatesAndTheCachesServeTheNextStart)
{
    pairStoredLights();
    startApplication();
    DeviceManager& devices = DeviceManager::instance();
    const auto checked = [&] {
        for (BleDevice* device : DeviceManager::instance().devices()) {
            if (!logs.contains(QStringLiteral("[FirmwareUpdateController] Device %1 already up to date").arg(device->id()))
                && !logs.contains(QStringLiteral("[FirmwareUpdateController] ✅ Device %1 final update").arg(device->id())))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(runUntilReal(checked));

    BleDevice* old = devices.getDevice(profiles[0].id);
    BleDevice* current = devices.getDevice(profiles[1].id);
    BleDevice* other = devices.getDevice(profiles[2].id);
    ASSERT_TRUE(old->deviceInfo() && old->bootInfo());
    EXPECT_EQ(old->deviceInfo()->softwareVersion, 90);
    ASSERT_TRUE(old->updateModel());
    // Not the zigbee image (another type), not the boot image (boot loader 3 is outside 10..20).
    EXPECT_EQ(old->updateModel()->firmware.version, 95);
    EXPECT_EQ(old->updateModel()->firmwareType, FirmwareType::matter);
    EXPECT_EQ(old->updateModel()->firmware.url, "https://files.example/00S2-95.zip");
    EXPECT_FALSE(current->updateModel()) << "96 is newer than every image that applies";
    ASSERT_TRUE(other->updateModel());
    EXPECT_EQ(other->updateModel()->firmware.version, 90);
    // Every request names one model of a registered light.
    EXPECT_EQ(requestsFor("00S2") + requestsFor("A1B2"), int(server.requests.size()));
    EXPECT_GE(requestsFor("A1B2"), 1);
    EXPECT_FALSE(logs.contains("not initialized, skip firmware check"));
    EXPECT_TRUE(QFile::exists(appFile(FirmwareRepository::kCacheFileName)));
    const int firstRunRequests = int(server.requests.size());

    // The full check that the expired (absent) firmware cache started wrote it.
    ASSERT_TRUE(runUntilReal([&] { return QFile::exists(appFile(FirmwareCacheManager::kCacheFileName)); }));

    // Restarted with the service down: the caches give the same offers.
    closeRegistry();
    FirmwareRepository::resetForTesting();
    serviceDown = true;
    logs.lines.clear();
    openRegistry();
    for (BleDevice* device : DeviceManager::instance().devices())
        EXPECT_FALSE(device->updateModel());
    startApplication();
    ASSERT_TRUE(runUntilReal(checked));
    EXPECT_GT(int(server.requests.size()), firstRunRequests) << "the service was asked, and failed";
    EXPECT_TRUE(logs.contains("[FirmwareRepository] getOtaListsForModels failed: HTTP status 503"));
    DeviceManager& restarted = DeviceManager::instance();
    ASSERT_TRUE(restarted.getDevice(profiles[0].id)->updateModel());
    EXPECT_EQ(restarted.getDevice(profiles[0].id)->updateModel()->firmware.version, 95);
    EXPECT_FALSE(restarted.getDevice(profiles[1].id)->updateModel());
    ASSERT_TRUE(restarted.getDevice(profiles[2].id)->updateModel());
    EXPECT_EQ(restarted.getDevice(profiles[2].id)->updateModel()->firmware.version, 90);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Cache loaded: 2 models"));
}

} // namespace firmware_end_to_end_test
