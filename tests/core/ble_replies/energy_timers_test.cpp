/*
 * Tests energy statistics and the nine wake/sleep timer slots. Fake replies are fed through the
 * installed response handlers and checked against `DevicePowerStats` and the device's slot map.
 * Failed writes must leave earlier values in place, and slot indices outside 0..8 are refused. A
 * second fixture drives a simulated light over a simulated link to check whole exchanges: a shared
 * 30-day history read, its reply timeout, and timer slots written, queried one by one and cleared.
 */
#include "replies_test_support.h"

#include "core/ble/ble_device_energy.h"
#include "core/ble/fake_ble_adapter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::replies;
using test::FakeBleAdapter;

namespace energy_timers_test {

namespace {

using Bytes = std::vector<int>;

// The timestamp is a fixed base plus one hour per slot; odd slots are sleep/sunset and even slots
// are wake/sunrise, so neighbouring slots differ.
ProgramScheduleData schedule(int slot, bool enabled = true)
{
    ProgramScheduleData data;
    data.timestamp = 1767600000 + slot * 3600;
    data.wakeOrSleep = slot % 2 ? WakeOrSleep::sleep : WakeOrSleep::wake;
    data.fadeTime = FadeTime::twentyMinutes;
    data.style = slot % 2 ? TimerStyle::sunset : TimerStyle::sunrise;
    data.enabled = enabled;
    data.slotIndex = slot;
    return data;
}

// The bytes a slot is written as, and the bytes a timer reply carries for that slot.
Bytes recordOf(const ProgramScheduleData& data)
{
    return data.toPacketValue();
}

// Every day holds -1, the value a day has until it has been read.
QList<double> notRead()
{
    return QList<double>(DevicePowerStats::kDays, -1.0);
}

// Settles the event loop until `done` holds, stopping after 400 rounds so a stuck exchange fails
// the test instead of hanging it.
void settleUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 400 && !done(); ++round)
        settle();
}

class EnergyAndTimers : public test::FakeAdapterLightTest {
protected:
    EnergyAndTimers() : FakeAdapterLightTest(QStringLiteral("AA:00:00:00:02:01"))
    {
        // Replies passed to `reply` only reach the device once the response handlers are
        // installed.
        BleDeviceResponses::installHandlers();
        device._updateState(BleDeviceState::authored);
    }
};

} // namespace

TEST_F(EnergyAndTimers, EnergyRepliesAreReadInTenThousandths)
{
    struct Case {
        CommandType type;
        Bytes payload;
        std::function<double(const DevicePowerStats&)> value;
        double expected;
    };
    // Values are big-endian 32-bit counts of ten-thousandths: 0x2710 = 10000 gives 1.0, 0x1388 =
    // 5000 gives 0.5 and 0x186A0 = 100000 gives 10.0. The largest unsigned 32-bit count must read
    // back without overflow. Three or five bytes leave the value at -1.
    const Case cases[] = {
        {CommandType::readCurrentPower, {0x00, 0x00, 0x27, 0x10}, &DevicePowerStats::currentPowerW, 1.0},
        {CommandType::readTodayEnergy, {0x00, 0x00, 0x13, 0x88}, &DevicePowerStats::todayEnergyKwh, 0.5},
        {CommandType::readTotalEnergy, {0x00, 0x01, 0x86, 0xA0}, &DevicePowerStats::totalEnergyKwh, 10.0},
        {CommandType::readTotalEnergy, {0xFF, 0xFF, 0xFF, 0xFF}, &DevicePowerStats::totalEnergyKwh, 4294967295 / 10000.0},
        {CommandType::readCurrentPower, {0x00, 0x27, 0x10}, &DevicePowerStats::currentPowerW, -1.0},
        {CommandType::readTodayEnergy, {0, 0, 0, 1, 0}, &DevicePowerStats::todayEnergyKwh, -1.0},
    };
    for (const Case& c : cases) {
        // A fresh light each time, so `supportsPowerStats` shows the effect of this one reply
        // alone.
        BleDevice light(1, QStringLiteral("AA:00:00:00:02:02"), QStringLiteral("Lamp"));
        reply(light, c.type, c.payload);
        EXPECT_DOUBLE_EQ(c.value(*light.powerStats()), c.expected) << CommandTypes::name(c.type).toStdString();
        // Only a valid current-power reply marks power statistics as supported.
        EXPECT_EQ(light.capabilities()->supportsPowerStats(),
                  c.type == CommandType::readCurrentPower && c.expected >= 0.0);
    }

    LogCapture logs;
    // A daily-energy reply with no daily read pending changes nothing and is logged.
    reply(device, CommandType::readDailyEnergy, {0, 0, 0x27, 0x10});
    EXPECT_EQ(device.powerStats()->dailyEnergyKwh(), notRead());
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] readDailyEnergy ignored because no request is pending")));
}

TEST_F(EnergyAndTimers, ClearingResetsTheStatisticsOnlyOnceWritten)
{
    reply(device, CommandType::readTotalEnergy, {0x00, 0x01, 0x86, 0xA0});
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    auto failed = test::start(BleDeviceAbilities::clearEnergyStats(device));
    EXPECT_TRUE(failed->error);
    EXPECT_DOUBLE_EQ(device.powerStats()->totalEnergyKwh(), 10.0);

    adapter.writeMode = FakeBleAdapter::WriteMode::succeed;
    auto cleared = test::start(BleDeviceAbilities::clearEnergyStats(device));
    EXPECT_FALSE(cleared->error);
    // After a successful clear, the total goes back to -1, meaning not read.
    EXPECT_DOUBLE_EQ(device.powerStats()->totalEnergyKwh(), -1.0);

    // The light's acknowledgement resets them as well.
    reply(device, CommandType::readTotalEnergy, {0x00, 0x01, 0x86, 0xA0});
    reply(device, CommandType::clearEnergyData, {});
    EXPECT_DOUBLE_EQ(device.powerStats()->totalEnergyKwh(), -1.0);
}

TEST_F(EnergyAndTimers, ReadingThePresentPowerNeverFails)
{
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    LogCapture logs;
    // The write fails, but the fetch ends without error and only logs it.
    auto outcome = test::start(BleDeviceAbilities::fetchCurrentPower(device));
    EXPECT_TRUE(outcome->done && !outcome->error);
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] fetchCurrentPower error: ")));
}

TEST_F(EnergyAndTimers, TimerRepliesFillAndEmptyTheSlots)
{
    struct Case {
        const char* name;
        Bytes payload;
        // nullopt means slot 3 must be missing from the map after the reply.
        std::optional<ProgramScheduleData> slot3;
    };
    const ProgramScheduleData stored = schedule(3);
    ProgramScheduleData emptyButEnabled;
    emptyButEnabled.slotIndex = 3;
    emptyButEnabled.enabled = true;
    // The last payload byte is the slot index. A zero timestamp with the enabled byte at 0 removes
    // the slot; with it at 1, the slot holds a default record that is enabled. A 9-byte payload is
    // ignored and the preset disabled slot stays.
    const Case cases[] = {
        {"a program", recordOf(stored), stored},
        {"an empty slot", {0, 0, 0, 0, 1, 10, 1, 0, 0, 3}, std::nullopt},
        {"zero time but enabled", {0, 0, 0, 0, 1, 10, 1, 0, 1, 3}, emptyButEnabled},
        {"wrong length", {0, 0, 0, 0, 1, 10, 1, 0, 1}, schedule(3, false)},
    };
    for (const Case& c : cases) {
        // Slot 3 is reset before each case so every reply starts from the same disabled record.
        device.setTimerWakeSleepSlots({{3, schedule(3, false)}});
        reply(device, CommandType::timerWakeSleep, c.payload);
        const auto& slotMap = device.timerWakeSleepSlots();
        EXPECT_EQ(slotMap.contains(3) ? std::optional(slotMap.value(3)) : std::nullopt, c.slot3) << c.name;
    }

    // A record for a slot the light does not have is dropped.
    device.setTimerWakeSleepSlots({});
    // Slot index 12 is beyond 0..8, so this record is dropped.
    reply(device, CommandType::timerWakeSleep, {0x69, 0, 0, 0, 1, 10, 1, 0, 1, 12});
    EXPECT_TRUE(device.timerWakeSleepSlots().isEmpty());
}

TEST_F(EnergyAndTimers, TheFirstFreeSlot)
{
    device.setTimerWakeSleepSlots({{0, schedule(0)}, {1, schedule(1)}, {3, schedule(3)}});
    // The lowest missing index among 0..8 is returned: 2 here.
    EXPECT_EQ(BleDeviceAbilities::findFirstAvailableTimerWakeSleepSlot(device), 2);
    QMap<int, ProgramScheduleData> full;
    for (int slot = 0; slot < 9; ++slot)
        full.insert(slot, schedule(slot));
    device.setTimerWakeSleepSlots(full);
    EXPECT_EQ(BleDeviceAbilities::findFirstAvailableTimerWakeSleepSlot(device), std::nullopt);
}

TEST_F(EnergyAndTimers, SlotsOutsideTheLightAreRefusedBeforeAnythingChanges)
{
    device.setTimerWakeSleepSlots({{0, schedule(0)}});
    // Each operation gets one index outside 0..8, and each must fail with the same message before
    // touching the slot map or the adapter.
    const std::function<QCoro::Task<>()> operations[] = {
        [&] { return BleDeviceAbilities::deleteTimerWakeSleepSlot(device, 9); },
        [&] { return BleDeviceAbilities::queryTimerWakeSleepSlot(device, -1); },
        [&] { return BleDeviceAbilities::saveTimerWakeSleepSlot(device, schedule(9)); },
    };
    for (const auto& operation : operations) {
        auto outcome = test::start(operation());
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->errorText(), QStringLiteral("Timer wake/sleep index must be between 0 and 8"));
    }
    EXPECT_EQ(device.timerWakeSleepSlots().size(), 1);
    EXPECT_TRUE(adapter.writes.empty());
}

TEST_F(EnergyAndTimers, ASlotWhoseWriteFailedGoesBackAsItWas)
{
    device.setTimerWakeSleepSlots({{2, schedule(2)}});
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;

    // Overwriting an existing slot and failing puts the enabled record back.
    auto save = test::start(BleDeviceAbilities::saveTimerWakeSleepSlot(device, schedule(2, false)));
    EXPECT_TRUE(save->error);
    EXPECT_EQ(device.timerWakeSleepSlots().value(2), schedule(2));

    // Adding a new slot and failing removes it again.
    auto add = test::start(BleDeviceAbilities::saveTimerWakeSleepSlot(device, schedule(5)));
    EXPECT_TRUE(add->error);
    EXPECT_FALSE(device.timerWakeSleepSlots().contains(5));

    // Deleting and failing restores the deleted record.
    auto remove = test::start(BleDeviceAbilities::deleteTimerWakeSleepSlot(device, 2));
    EXPECT_TRUE(remove->error);
    EXPECT_EQ(device.timerWakeSleepSlots().value(2), schedule(2));
}

// ---- with a simulated light ----

class EnergyWithALight : public ::testing::Test {
protected:
    // The link joins a `BleDevice` to a simulated light; the raw values set here are what that
    // light sends in its energy replies.
    EnergyWithALight() : link(SimulatedLightProfile::forIndex(1))
    {
        auto& state = link.light->mutableState();
        // The daily raws 1000, 2000, … give 0.1, 0.2, … kWh once divided by 10000.
        state.currentPowerRaw = 123456; // 12.3456 W
        state.todayEnergyRaw = 5000;
        state.totalEnergyRaw = 100000;
        for (int day = 0; day < DevicePowerStats::kDays; ++day)
            state.dailyEnergyRaw[std::size_t(day)] = std::uint32_t(1000 * (day + 1));
    }

    SimulatedLightLink link;
};

TEST_F(EnergyWithALight, ThirtyDaysOfHistoryAreReadOneDayAtATime)
{
    BleDevice& device = *link.device;
    auto first = launch(BleDeviceAbilities::fetchPowerStats(device));
    // The second call must join the first read rather than start its own.
    auto second = launch(BleDeviceAbilities::fetchPowerStats(device)); // joins the running read
    settleUntil([&] { return first->done && second->done; });
    ASSERT_TRUE(first->done && second->done);

    const DevicePowerStats& stats = *device.powerStats();
    EXPECT_DOUBLE_EQ(stats.currentPowerW(), 12.3456);
    EXPECT_DOUBLE_EQ(stats.todayEnergyKwh(), 0.5);
    EXPECT_DOUBLE_EQ(stats.totalEnergyKwh(), 10.0);
    QList<double> expected;
    for (int day = 0; day < DevicePowerStats::kDays; ++day)
        expected << (day + 1) / 10.0;
    EXPECT_EQ(stats.dailyEnergyKwh(), expected);
    EXPECT_TRUE(device.capabilities()->supportsPowerStats());
    // 33 frames = the single reads for current power, today's energy and total energy, plus 30
    // daily reads, sent once for both callers.
    EXPECT_EQ(link.received.size(), 33u) << "both callers share one read";
    EXPECT_EQ(link.framesOf(CommandType::readDailyEnergy), 30);
}

TEST_F(EnergyWithALight, ASilentDayEndsTheHistoryAfterTwoSeconds)
{
    BleDevice& device = *link.device;
    QObject::connect(link.light, &SimulatedLight::frameReceived, link.light,
                     [this](CommandType type, const QByteArray& payload) {
                         // The payload is the day index; once day 4 is asked, the light stops
                         // answering after that day.
                         if (type == CommandType::readDailyEnergy && payload == QByteArray(1, 4))
                             link.light->setSilent(true); // answers day 4, then nothing more
                     });
    QSignalSpy historyChanged(device.powerStats(), &DevicePowerStats::dailyEnergyKwhChanged);
    auto read = launch(BleDeviceAbilities::fetchPowerStats(device));
    settle();
    // Days 0..5 have been asked: day 4 was answered and day 5 is left waiting.
    EXPECT_EQ(link.framesOf(CommandType::readDailyEnergy), 6);
    EXPECT_EQ(historyChanged.count(), 0) << "the history is published once, at the end";

    // One millisecond before the timeout the read is still waiting; the last millisecond ends it.
    link.clock.advance(BleDeviceAbilities::kDailyEnergyReplyTimeout - 1ms);
    settle();
    EXPECT_FALSE(read->done);
    link.clock.advance(1ms);
    settleUntil([&] { return read->done; });
    ASSERT_TRUE(read->done);
    // A timed-out day ends the history without an error.
    EXPECT_FALSE(read->error);

    // Days 0..4 hold values and every later day stays at -1.
    QList<double> expected = notRead();
    for (int day = 0; day < 5; ++day)
        expected[day] = (day + 1) / 10.0;
    EXPECT_EQ(device.powerStats()->dailyEnergyKwh(), expected);
    EXPECT_EQ(historyChanged.count(), 1);
    EXPECT_EQ(link.framesOf(CommandType::readDailyEnergy), 6) << "days after the silent one are not asked";

    // The abandoned day's reply, arriving late, finds no request.
    LogCapture logs;
    // 0x1770 = 6000 would be 0.6 kWh for day 5, but it must be ignored.
    reply(device, CommandType::readDailyEnergy, {0, 0, 0x17, 0x70});
    EXPECT_EQ(device.powerStats()->dailyEnergyKwh(), expected);
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] readDailyEnergy ignored because no request is pending")));
}

TEST_F(EnergyWithALight, NineSlotsAreWrittenReadAndCleared)
{
    BleDevice& device = *link.device;
    // `launch` runs each save over the simulated link, and each must be done at once with no
    // error.
    for (int slot = 0; slot < 9; ++slot) {
        auto save = launch(BleDeviceAbilities::saveTimerWakeSleepSlot(device, schedule(slot)));
        ASSERT_TRUE(save->done && !save->error);
    }
    for (int slot = 0; slot < 9; ++slot) {
        ASSERT_TRUE(link.light->state().timerSlots[std::size_t(slot)]) << slot;
        // The light must hold exactly the record bytes each slot was saved with.
        EXPECT_EQ(Bytes(link.light->state().timerSlots[std::size_t(slot)]->begin(),
                        link.light->state().timerSlots[std::size_t(slot)]->end()),
                  recordOf(schedule(slot)));
    }

    // Read back from the light alone: 9 queries, 40 ms apart.
    device.setTimerWakeSleepSlots({});
    link.received.clear();
    auto query = launch(BleDeviceAbilities::queryAllTimerWakeSleepSlots(device));
    // Only the first query is sent at once; each later one waits for `kTimerQuerySpacing` to pass.
    EXPECT_EQ(link.framesOf(CommandType::timerWakeSleep), 1);
    for (int step = 0; step < 9; ++step) {
        link.clock.advance(BleDeviceAbilities::kTimerQuerySpacing);
        settle();
    }
    ASSERT_TRUE(query->done && !query->error);
    EXPECT_EQ(link.framesOf(CommandType::timerWakeSleep), 9);
    ASSERT_EQ(device.timerWakeSleepSlots().size(), 9);
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(device.timerWakeSleepSlots().value(slot), schedule(slot)) << slot;
    // With all nine slots filled, no slot is free.
    EXPECT_EQ(BleDeviceAbilities::findFirstAvailableTimerWakeSleepSlot(device), std::nullopt);

    for (int slot = 0; slot < 9; ++slot) {
        auto remove = launch(BleDeviceAbilities::deleteTimerWakeSleepSlot(device, slot));
        ASSERT_TRUE(remove->done && !remove->error);
    }
    EXPECT_TRUE(device.timerWakeSleepSlots().isEmpty());
    // Deleting must clear each slot on the light as well as locally, which makes slot 0 free
    // again.
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_FALSE(link.light->state().timerSlots[std::size_t(slot)]) << slot;
    EXPECT_EQ(BleDeviceAbilities::findFirstAvailableTimerWakeSleepSlot(device), 0);
}

} // namespace energy_timers_test
