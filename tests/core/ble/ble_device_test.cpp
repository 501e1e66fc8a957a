/*
 * Exercises the light model, its capability record, its errors and its factory through their
 * public behaviour only. The LightTest fixture builds one non-simulated light and re-registers its
 * throttle keys with recorders, so each test can see what a setter handed on for writing without
 * any Bluetooth traffic. A ManualClock drives time: advancing it between writes lets a throttled
 * key pass again, and the diagnostic timestamps are read from it. Free-standing tests build their
 * own lights or capability objects and leave no shared state behind, except the display colour
 * source, which is static and must be reset.
 */
#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/ble/ble_exceptions.h"
#include "core/utils/manual_clock.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// A light with its throttle observed: what each key handed on, and when.
class LightTest : public ::testing::Test {
protected:
    // Registering an already registered key replaces the writer the device installed, so only the
    // recorders run; the effect data key keeps its own writer.
    LightTest()
    {
        // Replace the writers by recorders; the write path has its own tests.
        device.throttleManager().registerKey(BleDevice::kBrightnessKey, BleDevice::kThrottleWindow,
                                             [this](const std::any& v) { brightnessSent.push_back(std::any_cast<double>(v)); });
        device.throttleManager().registerKey(BleDevice::kTemperatureKey, BleDevice::kThrottleWindow,
                                             [this](const std::any&) { kelvinSent.push_back(*device.temperature()); });
        device.throttleManager().registerKey(BleDevice::kXyYColorsKey, BleDevice::kThrottleWindow,
                                             [this](const std::any& v) {
                                                 // Only the list length is kept, enough to tell sends
                                                 // apart and to see that an empty list is never sent.
                                                 colorListsSent.push_back(int(std::any_cast<const QList<XYYColor>&>(v).size()));
                                             });
    }

    // Declared before the device, so it is built first and destroyed last, outliving every read
    // the device makes of the time.
    ManualClock clock;
    // An id without a mock prefix gives a real, offline light with icon kind 3.
    BleDevice device{3, QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Desk")};
    std::vector<double> brightnessSent;
    std::vector<int> kelvinSent;
    std::vector<int> colorListsSent;
};

// Only the x and y chromaticity vary; the other arguments are fixed, so two colours differ only by
// those two values.
XYYColor colour(double x, double y)
{
    return XYYColor::fromComponents({x, y}, {0, 0}, QColor(Qt::white));
}

} // namespace

// Defaults seen before any reply: an empty temperature range still reports 1000 to 6500, power
// statistics hold thirty -1 entries and the strip length is -1.
TEST_F(LightTest, StartsWithTheDocumentedValues)
{
    EXPECT_EQ(device.brightness(), 1.0);
    EXPECT_EQ(device.state(), BleDeviceState::offline);
    EXPECT_EQ(device.linkPhase(), BleLinkPhase::offline);
    EXPECT_EQ(device.accessPhase(), BleAccessPhase::unknown);
    EXPECT_EQ(device.powerOnSettings(), (PowerOnSettings{PowerOnOption::defaultOption, 255, 6500}));
    EXPECT_EQ(device.turnOnFadeTime(), 2);
    EXPECT_EQ(device.turnOffFadeTime(), 2);
    EXPECT_EQ(device.minTemperature(), 1000);
    EXPECT_EQ(device.maxTemperature(), 6500);
    EXPECT_EQ(device.devicePlaySpeed(), 6);
    EXPECT_EQ(device.effectSpeed(), 6);
    EXPECT_EQ(device.powerStats()->dailyEnergyKwh(), QList<double>(30, -1.0));
    EXPECT_EQ(device.lightStripLength()->totalLength(), -1);
    EXPECT_TRUE(device.autoReconnectEnabled());
    EXPECT_FALSE(device.isMock());
    // The seed must stay below the largest 32-bit unsigned value.
    EXPECT_LT(device.appSeed(), 4294967295u);
    EXPECT_EQ(device.effectiveDeviceInfo(), DeviceInfo::fallback(3));
    EXPECT_EQ(device.toString(), "BleDevice id=AA:BB:CC:DD:EE:01 name=Desk state=offline");
    // All four throttle keys exist right after construction, including the one the fixture did not
    // replace.
    for (const QString& key : {BleDevice::kBrightnessKey, BleDevice::kXyYColorsKey, BleDevice::kTemperatureKey,
                               BleDevice::kEffectDataKey})
        EXPECT_TRUE(device.throttleManager().isRegistered(key)) << key.toStdString();
}

TEST_F(LightTest, BrightnessWritesThroughOnlyWhenItChanges)
{
    // Authorised state is needed, because only an authorised light is marked on by a brightness
    // change (see the next test).
    device._updateState(BleDeviceState::authored);
    // Brightness already starts at 1.0, so this call is a no-op: no send, no signal, no power
    // change.
    device.setBrightness(1.0);
    EXPECT_TRUE(brightnessSent.empty());
    EXPECT_FALSE(device.powerOnOff()) << "an unchanged value does not touch the power state";

    QSignalSpy changed(&device, &BleDevice::brightnessChanged);
    device.setBrightness(0.4);
    EXPECT_EQ(brightnessSent, std::vector<double>{0.4});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(device.powerOnOff()) << "an authorised light is marked on";

    // A stored reply updates the value without scheduling any write, so even after the clock moves
    // past the window nothing more is sent.
    device.storeBrightness(0.8); // a reply: stored only
    clock.advance(200ms);
    EXPECT_EQ(brightnessSent, std::vector<double>{0.4});
    EXPECT_EQ(device.brightness(), 0.8);
}

TEST_F(LightTest, PowerIsMarkedOnOnlyForAnAuthorisedLight)
{
    // Connected but not authorised: the brightness is set and sent, yet the power state stays off.
    device._updateState(BleDeviceState::connected);
    device.setBrightness(0.3);
    EXPECT_FALSE(device.powerOnOff());
}

TEST_F(LightTest, TemperatureIsLimitedToTheLightsRange)
{
    // With the range 2700 to 6500, 9000 is clamped down to 6500 and 1500 up to 2700, and the
    // clamped value is what gets written.
    device.updateTemperatureRange(2700, 6500);
    device.setTemperature(9000);
    EXPECT_EQ(device.temperature(), 6500);
    EXPECT_EQ(kelvinSent, std::vector<int>{6500});

    // The clock moves on so the second write is not held back by the throttle window of the first.
    clock.advance(200ms);
    device.setTemperature(1500);
    EXPECT_EQ(device.temperature(), 2700);
    EXPECT_EQ(kelvinSent, (std::vector<int>{6500, 2700}));

    clock.advance(200ms);
    // 2700 equals the stored value after clamping, so no write follows even though the window has
    // passed.
    device.setTemperature(2700);
    EXPECT_EQ(kelvinSent.size(), 2u) << "an equal value writes nothing";
}

TEST_F(LightTest, TemperatureRangeNeedsAPositiveOrderedPair)
{
    // A zero minimum and a reversed pair are both rejected, leaving the stored minimum empty while
    // the getter still falls back to 1000.
    device.updateTemperatureRange(0, 6500);
    device.updateTemperatureRange(5000, 4000);
    EXPECT_FALSE(device.minTemperatureValue());
    // A valid wider range lifts the old 6500 ceiling, so 9000 is kept as given.
    device.updateTemperatureRange(1000, 20000);
    EXPECT_EQ(device.minTemperature(), 1000);
    EXPECT_EQ(device.maxTemperature(), 20000);
    device.setTemperature(9000);
    EXPECT_EQ(device.temperature(), 9000);
}

TEST_F(LightTest, ColourListsAreSentEveryTime)
{
    // Every call emits the change signal, whether the list is equal or empty: three calls, three
    // signals.
    QSignalSpy changed(&device, &BleDevice::xyYColorsChanged);
    const QList<XYYColor> colours{colour(0.3, 0.3), colour(0.2, 0.6)};
    device.setXyYColors(colours);
    clock.advance(200ms);
    // The same list again is still sent once the window has passed; colour lists skip the equality
    // check that brightness and temperature use.
    device.setXyYColors(colours);
    EXPECT_EQ(colorListsSent, (std::vector<int>{2, 2}));
    device.setXyYColors(std::nullopt);
    EXPECT_EQ(colorListsSent.size(), 2u) << "no colours, nothing to send";
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(LightTest, OnlineMeansExactlyConnected)
{
    // Only connected counts as online; every access stage beyond it, authored included, reports
    // offline for this check.
    const std::pair<BleDeviceState, bool> cases[] = {
        {BleDeviceState::offline, false}, {BleDeviceState::connecting, false}, {BleDeviceState::connected, true},
        {BleDeviceState::pairing, false}, {BleDeviceState::authoring, false},  {BleDeviceState::authored, false},
    };
    for (const auto& [state, online] : cases) {
        device._updateState(state);
        EXPECT_EQ(device.state(), state);
        EXPECT_EQ(device.isOnline(), online) << enumName(state).toStdString();
    }
}

TEST(BleDeviceState, CombinedFromPhases)
{
    using L = BleLinkPhase;
    using A = BleAccessPhase;
    using S = BleDeviceState;
    // An offline link wins over any access phase; connecting and disconnecting both map to
    // connecting; a connected link takes its state from the access phase, with unknown and
    // unauthenticated both giving connected.
    const std::tuple<L, A, S> cases[] = {
        {L::offline, A::authorized, S::offline},         {L::connecting, A::unknown, S::connecting},
        {L::disconnecting, A::authorized, S::connecting}, {L::connected, A::unknown, S::connected},
        {L::connected, A::unauthenticated, S::connected}, {L::connected, A::pairing, S::pairing},
        {L::connected, A::authenticating, S::authoring}, {L::connected, A::authorized, S::authored},
    };
    for (const auto& [link, access, state] : cases)
        EXPECT_EQ(BleDeviceStates::fromPhases(link, access), state) << enumName(link).toStdString() << "/"
                                                                    << enumName(access).toStdString();
}

TEST_F(LightTest, GoingOfflineForgetsWhatTheLightReported)
{
    // Power, music microphone mode and an update model together make hardware rhythm active before
    // the drop.
    device._updateState(BleDeviceState::authored);
    device.setPowerOnOff(true);
    device.updateDeviceMicSettings({DeviceMicMode::music});
    device.setUpdateModel(FirmwareUpdateModel{});
    EXPECT_TRUE(device.isHardwareRhythmActive());

    // Dropping to offline clears power, microphone settings, rhythm activity and the pending
    // update model in one step.
    device._updateState(BleDeviceState::offline);
    EXPECT_FALSE(device.powerOnOff());
    EXPECT_FALSE(device.deviceMicSettings());
    EXPECT_FALSE(device.isHardwareRhythmActive());
    EXPECT_FALSE(device.updateModel());
}

TEST_F(LightTest, EffectiveColourPoints)
{
    // Before any device info arrives, five points are assumed.
    EXPECT_EQ(device.effectiveColorPoints(), 5) << "fallback before the light answered";
    // Reported 5 or 7 give 5, 1 or 3 give 1, and 0 or -2 give 0; each pair is checked against a
    // fresh fallback info with only the point count changed.
    const std::pair<int, int> cases[] = {{3, 1}, {1, 1}, {7, 5}, {5, 5}, {0, 0}, {-2, 0}};
    for (const auto& [reported, effective] : cases) {
        DeviceInfo info = DeviceInfo::fallback(3);
        info.colorPoints = reported;
        device.setDeviceInfo(info);
        EXPECT_EQ(device.effectiveColorPoints(), effective) << reported;
    }
}

TEST_F(LightTest, DiagnosticsKeepTheLast40Lines)
{
    for (int i = 1; i <= 41; ++i)
        device._appendConnectionDiagnostic(QStringLiteral("line %1").arg(i));
    const QStringList& lines = device.connectionDiagnostics();
    ASSERT_EQ(lines.size(), 40);
    EXPECT_TRUE(lines.first().endsWith(" line 2")) << lines.first().toStdString();
    // Each line is stored as the clock's ISO time with milliseconds, a space, then the text.
    EXPECT_TRUE(lines.last().startsWith(clock.now().toString(Qt::ISODateWithMs) + " line 41"));

    // With diagnostics present, the reason is the message, " | diagnostics=", then the logged
    // lines, ending with the newest.
    device._setLastConnectionFailure(QStringLiteral("Connection failed"));
    EXPECT_TRUE(device.lastConnectionFailureReason()->startsWith("Connection failed | diagnostics="));
    EXPECT_TRUE(device.lastConnectionFailureReason()->endsWith(" line 41"));
    // Clearing leaves no reason at all, not an empty string.
    device._clearLastConnectionFailure();
    EXPECT_FALSE(device.lastConnectionFailureReason());
}

TEST(BleDeviceDiagnostics, FailureReasonAloneWithoutDiagnostics)
{
    // A new light has no diagnostics, so the reason is exactly the message with no suffix.
    BleDevice device(1, QStringLiteral("id"), QStringLiteral("n"));
    device._setLastConnectionFailure(QStringLiteral("Authentication rejected by device"));
    EXPECT_EQ(device.lastConnectionFailureReason(), QStringLiteral("Authentication rejected by device"));
}

TEST_F(LightTest, FirmwareUpdateMarker)
{
    FirmwareUpdateModel update;
    update.firmware.version = 300;
    // A stored reconnect request is masked while the update runs, not discarded.
    device.storeNeedsReconnect(true);
    device.beginFirmwareUpdate(update);
    EXPECT_TRUE(device.isFirmwareUpdating());
    EXPECT_FALSE(device.needsReconnect()) << "no reconnection while the update runs";

    QSignalSpy stateNotified(&device, &BleDevice::stateChanged);
    // Ending the update restores the stored request and emits one state change.
    device.endFirmwareUpdate();
    EXPECT_FALSE(device.isFirmwareUpdating());
    EXPECT_TRUE(device.needsReconnect()) << "an offline light may reconnect again";
    EXPECT_EQ(stateNotified.count(), 1);

    // With false stored, ending again reveals nothing, since nothing is pending.
    device.storeNeedsReconnect(false);
    device.endFirmwareUpdate(); // nothing stored: nothing happens
    EXPECT_FALSE(device.needsReconnect());
}

TEST_F(LightTest, DisplayColoursAreReplacedOnlyWhenTheyDiffer)
{
    int computed = 0;
    // The source is static and shared by every light; it is called on each relevant change and
    // counted here.
    BleDevice::setDisplayColorSource([&computed](const BleDevice& light) {
        ++computed;
        return light.powerOnOff() ? QList<QColor>{Qt::red, Qt::red} : QList<QColor>{};
    });
    QSignalSpy changed(&device, &BleDevice::displayColorsChanged);
    // Power on, a mode change and a stored temperature each recompute the colours, three calls,
    // but only the first result differs from what was held, so one signal.
    device.setPowerOnOff(true);
    EXPECT_EQ(device.displayColors(), (QList<QColor>{Qt::red, Qt::red}));
    device.setLightMode(LightMode::color); // recomputed, same colours
    device.storeTemperature(3000);
    EXPECT_EQ(computed, 3);
    EXPECT_EQ(changed.count(), 1);
    // Reset so the static source does not leak into later tests.
    BleDevice::setDisplayColorSource(nullptr);
}

TEST(BleDeviceMock, ASimulatedLightConnectsAtOnce)
{
    // An id like mock-1 gives a simulated light that is already authorised, powered on, in colour
    // mode and filled with fixed device info and capabilities.
    BleDevice device(2, QStringLiteral("mock-1"), QStringLiteral("Demo"));
    EXPECT_TRUE(device.isMock());
    EXPECT_EQ(device.state(), BleDeviceState::authored);
    EXPECT_TRUE(device.powerOnOff());
    EXPECT_EQ(device.lightMode(), LightMode::color);
    EXPECT_EQ(device.deviceInfo(), (DeviceInfo{5, 1, 2, 90, 1, QStringLiteral("00S2"), FirmwareType::matter}));
    const DeviceCapabilities& caps = *device.capabilities();
    EXPECT_TRUE(caps.supportsPowerStats());
    EXPECT_TRUE(caps.supportsDeviceMicrophone());
    EXPECT_EQ(caps.rhythmSegmentCount(), 3);
    EXPECT_TRUE(caps.supports2ByteBrightness());
    EXPECT_EQ(caps.protocolVersion(), 2);
    EXPECT_EQ(caps.deviceKind(), DeviceKind::light);
}

TEST(DeviceCapabilities, ProfileAndAvailabilityRules)
{
    DeviceCapabilities caps;
    // Each row is reported point count, device type, stored point count and kind: counts are
    // raised to at least 1 and capped at 255; type 1 is a light, 2 a socket, 3 and 4 switches, 9
    // or none other.
    const std::tuple<int, std::optional<int>, int, DeviceKind> profiles[] = {
        {0, 1, 1, DeviceKind::light},          {5, 2, 5, DeviceKind::socket},  {300, 3, 255, DeviceKind::switchDevice},
        {1, 4, 1, DeviceKind::switchDevice},   {1, 9, 1, DeviceKind::other},   {1, std::nullopt, 1, DeviceKind::other},
    };
    for (const auto& [points, type, storedPoints, kind] : profiles) {
        caps.updateDeviceProfile(points, type);
        EXPECT_EQ(caps.colorPointCount(), storedPoints);
        EXPECT_EQ(caps.deviceKind(), kind);
        // Only type 4 supports the switch type, though type 3 is also a switch.
        EXPECT_EQ(caps.supportsSwitchType(), type == 4);
    }

    caps.updateBrightnessEncoding(BrightnessEncoding::twoBytes);
    EXPECT_TRUE(caps.supports2ByteBrightness());
    caps.updateBrightnessEncoding(BrightnessEncoding::oneByte);
    EXPECT_FALSE(caps.supports2ByteBrightness());

    // A zero segment count is raised to 1, and phone microphone rhythm stays supported.
    caps.updateRhythmSegmentCount(0);
    EXPECT_EQ(caps.rhythmSegmentCount(), 1);
    EXPECT_TRUE(caps.supportsPhoneMicrophoneRhythm());

    caps.markPowerStatsSupported();
    caps.markLightStripLengthSupported();
    caps.markColorTemperatureRangeSupported();
    caps.markMusicModeColorSupported();
    caps.markDeviceMicrophoneSupported();
    // A reset returns the four probed features to unknown, but keeps phone microphone rhythm and
    // the device microphone as supported.
    caps.resetConnectionProbeAvailability();
    EXPECT_EQ(caps.powerStatsAvailability(), CapabilityAvailability::unknown);
    EXPECT_EQ(caps.lightStripLengthAvailability(), CapabilityAvailability::unknown);
    EXPECT_EQ(caps.colorTemperatureRangeAvailability(), CapabilityAvailability::unknown);
    EXPECT_EQ(caps.musicModeColorAvailability(), CapabilityAvailability::unknown);
    EXPECT_EQ(caps.phoneMicrophoneRhythmAvailability(), CapabilityAvailability::supported);
    EXPECT_EQ(caps.deviceMicrophoneAvailability(), CapabilityAvailability::supported);
}

// A probe that heard no microphone answer marks it missing only while
// nothing is known; an answer, also a later one (the firmware updated), wins.
TEST(DeviceCapabilities, AMicrophoneAnswerOutweighsAProbeThatHeardNone)
{
    DeviceCapabilities caps;
    QSignalSpy changed(&caps, &DeviceCapabilities::deviceMicrophoneAvailabilityChanged);
    // Unknown becomes unsupported, and a probe reset leaves that verdict in place.
    caps.markDeviceMicrophoneUnsupported();
    EXPECT_EQ(caps.deviceMicrophoneAvailability(), CapabilityAvailability::unsupported);
    EXPECT_FALSE(caps.supportsDeviceMicrophone());
    caps.resetConnectionProbeAvailability();
    EXPECT_EQ(caps.deviceMicrophoneAvailability(), CapabilityAvailability::unsupported) << "kept across probes";
    // Unsupported becomes supported; the later unsupported mark is ignored, so only two changes
    // are signalled.
    caps.markDeviceMicrophoneSupported();
    EXPECT_TRUE(caps.supportsDeviceMicrophone());
    caps.markDeviceMicrophoneUnsupported();
    EXPECT_TRUE(caps.supportsDeviceMicrophone()) << "a silence after an answer changes nothing";
    EXPECT_EQ(changed.count(), 2);
}

TEST(BleErrors, TextsAndInferredTypes)
{
    // Inference ignores letter case: "off" and "OFF" both match; a mention of permission gives
    // permissionDenied, of scan gives scanFailed, anything else unknown.
    const std::pair<const char*, BleErrorType> cases[] = {
        {"Bluetooth is OFF", BleErrorType::bluetoothOff},
        {"BLUETOOTH MUST BE TURNED ON first", BleErrorType::bluetoothOff},
        {"Permission to scan denied", BleErrorType::permissionDenied},
        {"scan window closed", BleErrorType::scanFailed},
        {"something else", BleErrorType::unknown},
    };
    for (const auto& [message, type] : cases)
        EXPECT_EQ(BleException(message).inferredErrorType(), type) << message;
    // A type passed explicitly wins over what the text would infer.
    EXPECT_EQ(BleException("Bluetooth is off", BleErrorType::scanFailed).inferredErrorType(), BleErrorType::scanFailed);

    // The plain exception prefixes "BleException: "; the Bluetooth and auth variants put the id in
    // brackets under the Bluetooth prefix; the timeout variant uses "TimeoutException: ".
    EXPECT_EQ(BleException("x").toString(), "BleException: x");
    EXPECT_EQ(BluetoothException("BLE adapter not initialized", "id-1").toString(),
              "BluetoothException(id-1): BLE adapter not initialized");
    // what() returns the same text as toString(), and a non-ASCII message passes through
    // unchanged.
    EXPECT_STREQ(AuthException("鉴权失败", "id-2").what(), "BluetoothException(id-2): 鉴权失败");
    EXPECT_EQ(BleTimeoutException("Ble write timeout").toString(), "TimeoutException: Ble write timeout");
}

TEST(ScanResults, OnlyLightsWithTheProductKindAndAName)
{
    // One scan advertisement and the light it should or should not yield.
    struct Case {
        const char* label;
        QMap<QString, QByteArray> serviceData;
        QString localName;
        QMap<QString, QByteArray> manufacturerData;
        QString advertisedName;
        QString name;
        std::optional<std::pair<int, QString>> light; // icon, name
    };
    // The full-length form of the product kind key; the short "DDCC" form is accepted too.
    const QString fullKey = QStringLiteral("0000ddcc-0000-1000-8000-00805f9b34fb");
    // Service data under the product kind key must be exactly one byte, which becomes the icon.
    // For the name, localName comes first, then a manufacturer data key, then advertisedName, then
    // name; with none, no light is made.
    const Case cases[] = {
        {"128-bit key, lower case", {{fullKey, QByteArray("\x03", 1)}}, "Strip", {}, {}, {}, {{3, "Strip"}}},
        {"two bytes of kind", {{fullKey, QByteArray("\x03\x04", 2)}}, "Strip", {}, {}, {}, std::nullopt},
        {"no product kind", {{"180A", QByteArray("\x03", 1)}}, "Strip", {}, {}, {}, std::nullopt},
        {"short key", {{"DDCC", QByteArray("\x07", 1)}}, "Bulb", {}, {}, {}, {{7, "Bulb"}}},
        {"name only", {{"DDCC", QByteArray("\x01", 1)}}, "", {}, "", "Lamp", {{1, "Lamp"}}},
        {"manufacturer data names it 0", {{"DDCC", QByteArray("\x01", 1)}}, "", {{"0", "xy"}}, "Adv", "Lamp", {{1, "0"}}},
        {"advertised name", {{"DDCC", QByteArray("\x01", 1)}}, "", {}, "Adv", "Lamp", {{1, "Adv"}}},
        {"no name at all", {{"DDCC", QByteArray("\x01", 1)}}, "", {}, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        AdapterScanResult result;
        result.id = QStringLiteral("AA:BB");
        result.serviceData = c.serviceData;
        result.localName = c.localName;
        result.manufacturerData = c.manufacturerData;
        result.advertisedName = c.advertisedName;
        result.name = c.name;
        // Only the fields under test are set; the id is copied through unchanged in every accepted
        // case.
        const auto device = BleDeviceFactory::fromAdapterScanResult(result);
        ASSERT_EQ(bool(device), bool(c.light)) << c.label;
        if (device) {
            EXPECT_EQ(device->deviceIcon(), c.light->first) << c.label;
            EXPECT_EQ(device->name(), c.light->second) << c.label;
            EXPECT_EQ(device->id(), "AA:BB");
        }
    }
}

TEST(StoredLights, KeepTheirProtocolVersion)
{
    // A stored record with a protocol version hands it to the light's capabilities.
    DeviceRecord record;
    record.id = QStringLiteral("AA:01");
    record.name = QStringLiteral("Hall");
    record.deviceIcon = 2;
    record.protocolVersion = 3;
    const auto device = BleDeviceFactory::fromDbDevice(record);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "Hall");
    EXPECT_EQ(device->deviceIcon(), 2);
    EXPECT_EQ(device->capabilities()->protocolVersion(), 3);

    // Without a stored version, the capabilities report none rather than a default.
    record.protocolVersion.reset();
    EXPECT_FALSE(BleDeviceFactory::fromDbDevice(record)->capabilities()->protocolVersion());
}

TEST(LightIcon, DecodedWhenTheLightIsMadeAndNoJobOutlivesIt)
{
    // Icons for kinds 1 to 3 are decoded by the time construction returns and are at least 32
    // pixels wide.
    for (const int icon : {1, 2, 3}) {
        const BleDevice device(icon, QStringLiteral("AA:00"), QStringLiteral("Light"));
        EXPECT_FALSE(device.iconImage().isNull()) << icon;
        EXPECT_GE(device.iconImage().width(), 32) << icon;
    }
    EXPECT_TRUE(BleDevice(77, QStringLiteral("AA:00"), QStringLiteral("Light")).iconImage().isNull())
        << "a kind without a picture has none";
    // Lights made and destroyed in a burst leave nothing running behind them.
    for (int i = 0; i < 200; ++i)
        delete new BleDevice(1 + i % 3, QStringLiteral("AA:%1").arg(i), QStringLiteral("Light"));
    // No thread of the global pool may still be busy once the burst ends.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}
