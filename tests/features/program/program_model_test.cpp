// The program model: the next start of a time of day across time zones and
// clock changes, the kinds and their labels, and the slot cache over a real
// database file.
#include "program_test_support.h"

#include "core/database/database_errors.h"
#include "features/program/program_function_type.h"
#include "features/program/program_next_occurrence.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A UTC instant, for writing the expected results.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

} // namespace

TEST(ProgramNextOccurrence, SameWallTimeOnTheNextCalendarDay)
{
    struct Case {
        const char* name;
        const char* zone;
        QDate nowDate;
        QTime nowTime;
        QTime time;
        QDateTime expectedUtc;
    };
    // Each case gives the zone, the local time that counts as now, and the wall time asked for. A
    // time equal to now's minute goes to tomorrow. In Berlin, 02:30 on 29 March does not exist, so
    // the result is 03:30 CEST, which is 01:30 UTC. The repeated 02:30 on 25 October takes its
    // first, CEST instant, which is 00:30 UTC.
    const Case cases[] = {
        // Berlin: clocks go forward 2026-03-29 02:00, back 2026-10-25 03:00.
        {"later today", "Europe/Berlin", {2026, 1, 5}, {9, 0}, {21, 0}, utc(2026, 1, 5, 20, 0)},
        {"earlier: tomorrow", "Europe/Berlin", {2026, 1, 5}, {22, 0}, {21, 0}, utc(2026, 1, 6, 20, 0)},
        {"the current minute: tomorrow", "Europe/Berlin", {2026, 1, 5}, {9, 0}, {9, 0}, utc(2026, 1, 6, 8, 0)},
        {"one minute on: today", "Europe/Berlin", {2026, 1, 5}, {9, 0}, {9, 1}, utc(2026, 1, 5, 8, 1)},
        {"evening before spring change", "Europe/Berlin", {2026, 3, 28}, {22, 0}, {21, 0}, utc(2026, 3, 29, 19, 0)},
        {"evening before autumn change", "Europe/Berlin", {2026, 10, 24}, {22, 0}, {21, 0}, utc(2026, 10, 25, 20, 0)},
        {"skipped hour moves on by the gap", "Europe/Berlin", {2026, 3, 28}, {22, 0}, {2, 30}, utc(2026, 3, 29, 1, 30)},
        {"repeated hour takes its first instant", "Europe/Berlin", {2026, 10, 24}, {22, 0}, {2, 30},
         utc(2026, 10, 25, 0, 30)},
        // New York: forward 2026-03-08 02:00, back 2026-11-01 02:00.
        {"later today", "America/New_York", {2026, 6, 1}, {6, 0}, {7, 15}, utc(2026, 6, 1, 11, 15)},
        {"evening before spring change", "America/New_York", {2026, 3, 7}, {20, 0}, {19, 0}, utc(2026, 3, 8, 23, 0)},
        {"evening before autumn change", "America/New_York", {2026, 10, 31}, {20, 0}, {19, 0}, utc(2026, 11, 2, 0, 0)},
        {"skipped hour", "America/New_York", {2026, 3, 7}, {20, 0}, {2, 15}, utc(2026, 3, 8, 7, 15)},
        {"repeated hour", "America/New_York", {2026, 10, 31}, {22, 0}, {1, 30}, utc(2026, 11, 1, 5, 30)},
        // Sydney: back 2026-04-05 03:00, forward 2026-10-04 02:00.
        {"earlier: tomorrow", "Australia/Sydney", {2026, 7, 1}, {23, 0}, {6, 45}, utc(2026, 7, 1, 20, 45)},
        {"evening before autumn change", "Australia/Sydney", {2026, 4, 4}, {21, 0}, {20, 0}, utc(2026, 4, 5, 10, 0)},
        {"evening before spring change", "Australia/Sydney", {2026, 10, 3}, {21, 0}, {20, 0}, utc(2026, 10, 4, 9, 0)},
        {"skipped hour", "Australia/Sydney", {2026, 10, 3}, {21, 0}, {2, 30}, utc(2026, 10, 3, 16, 30)},
        {"repeated hour", "Australia/Sydney", {2026, 4, 4}, {21, 0}, {2, 30}, utc(2026, 4, 4, 15, 30)},
    };
    for (const Case& c : cases) {
        // Holds the zone for one iteration only, so each case sees its own zone.
        const ScopedTimeZone zone(c.zone);
        // The resolver reads now from this clock, as the local date and time of the case in its
        // zone.
        ManualClock clock(QDateTime(c.nowDate, c.nowTime));
        const QDateTime next = resolveNextProgramOccurrence(c.time);
        EXPECT_EQ(next.toUTC(), c.expectedUtc) << c.zone << ": " << c.name << " got " << next.toUTC().toString(Qt::ISODate).toStdString();
        // programTimestamp must give the epoch seconds of the same instant, whatever zone the
        // value is expressed in.
        EXPECT_EQ(programTimestamp(next), c.expectedUtc.toSecsSinceEpoch()) << c.zone << ": " << c.name;
    }
}

TEST(ProgramKinds, TitlesPicturesStylesAndWakeOrSleep)
{
    // Only wake-up and go-to-sleep can be created; their first styles are sunrise and sunset.
    EXPECT_EQ(ProgramFunctionTypes::creatable(),
              (QList<ProgramFunctionType>{ProgramFunctionType::wakeUp, ProgramFunctionType::goToSleep}));
    EXPECT_EQ(ProgramFunctionTypes::wakeOrSleep(ProgramFunctionType::wakeUp), WakeOrSleep::wake);
    EXPECT_EQ(ProgramFunctionTypes::wakeOrSleep(ProgramFunctionType::goToSleep), WakeOrSleep::sleep);
    EXPECT_EQ(ProgramFunctionTypes::styles(ProgramFunctionType::wakeUp).first(), TimerStyle::sunrise);
    EXPECT_EQ(ProgramFunctionTypes::styles(ProgramFunctionType::goToSleep).first(), TimerStyle::sunset);
    // Every kind has a bundled picture and a translated title. Kinds without wake/sleep have no
    // styles, and asking their wake-or-sleep value throws.
    for (int index = 0; index < ProgramFunctionTypes::kCount; ++index) {
        const ProgramFunctionType type = ProgramFunctionTypes::fromIndex(index);
        // Every kind's picture is bundled.
        EXPECT_FALSE(QImage(QStringLiteral(":/") + ProgramFunctionTypes::image(type)).isNull())
            << ProgramFunctionTypes::name(type).toStdString();
        EXPECT_FALSE(Translator::instance().translate(ProgramFunctionTypes::titleKey(type)).isEmpty());
        if (ProgramFunctionTypes::supportsWakeSleep(type))
            continue;
        EXPECT_TRUE(ProgramFunctionTypes::styles(type).isEmpty());
        try {
            ProgramFunctionTypes::wakeOrSleep(type);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "no error for " << ProgramFunctionTypes::name(type).toStdString();
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Only wake/sleep is supported");
        }
    }
    for (TimerStyle style : {TimerStyle::sunrise, TimerStyle::transitionToBright, TimerStyle::sunset, TimerStyle::transitionToDim})
        EXPECT_FALSE(QImage(QStringLiteral(":/") + ProgramLabels::styleImage(style)).isNull());
    EXPECT_FALSE(QImage(QStringLiteral(":/assets/images/program/alarm_routine.webp")).isNull());
}

TEST(ProgramRecord, OnlyTenByteRecordsAreRead)
{
    // Nine zero bytes, one short of a record.
    const std::uint8_t nine[9] = {};
    try {
        ProgramScheduleData::fromPacketValue(nine);
        ADD_FAILURE() << "a 9-byte record was read";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "ProgramScheduleData expects 10 bytes");
    }
}

class ProgramCacheTest : public ProgramFixture {
protected:
    // Odd slots are sleep programs with transitionToDim, even slots wake programs with
    // transitionToBright. All use a 30-minute fade and reserved 3, so each slot's fields are
    // predictable.
    static ProgramScheduleData program(int slot, std::int64_t timestamp, bool enabled = true)
    {
        ProgramScheduleData data;
        data.slotIndex = slot;
        data.timestamp = timestamp;
        data.wakeOrSleep = slot % 2 ? WakeOrSleep::sleep : WakeOrSleep::wake;
        data.fadeTime = FadeTime::thirtyMinutes;
        data.style = slot % 2 ? TimerStyle::transitionToDim : TimerStyle::transitionToBright;
        data.enabled = enabled;
        data.reserved = 3;
        return data;
    }

    // Adds a light from a database record only, with no connection. It therefore never answers
    // queries, and its slots come only from the cache.
    BleDevice* offlineLight(int index)
    {
        const SimulatedLightProfile profile = SimulatedLightProfile::forIndex(index);
        DeviceRecord record;
        record.id = profile.id;
        record.name = profile.name;
        record.deviceIcon = profile.productKind;
        auto adding = runTask(DeviceManager::instance().addDevice(BleDeviceFactory::fromDbDevice(record).release()));
        settle();
        EXPECT_TRUE(adding->done && !adding->error);
        return device(profile.id);
    }

    // Unlike the other helpers, a task error is rethrown, so EXPECT_ANY_THROW can observe a failed
    // save.
    static void run(QCoro::Task<> task)
    {
        auto outcome = runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        if (outcome->error)
            std::rethrow_exception(outcome->error);
    }

    ProgramCacheRepository& cache() { return ProgramCacheRepository::instance(); }
};

TEST_F(ProgramCacheTest, SavedSlotsComeBackAfterARestartSortedAndWhole)
{
    BleDevice* light = offlineLight(1);
    const QString id = light->id();
    // Inserted out of order: rows and the memory copy are by slot.
    QMap<int, ProgramScheduleData> slotMap;
    // Inserted as 7, 2 and 5, with timestamps 1767600000 plus the slot number.
    for (int slot : {7, 2, 5})
        slotMap.insert(slot, program(slot, 1767600000 + slot));
    light->setTimerWakeSleepSlots(slotMap);
    run(cache().saveDevice(light));
    EXPECT_EQ(storedSlots(id), slotMap);
    const auto rows = scheduleDao->fetchByDeviceId(id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].slotIndex, 2);
    EXPECT_EQ(rows[2].slotIndex, 7);
    // updatedAt is the fixture clock's time in milliseconds.
    EXPECT_EQ(rows[0].updatedAt, clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(rows[0].fadeTime, 30);
    // rows[1] is slot 5, an odd slot, so a sleep program with transitionToDim. These are stored as
    // 2 and 4, and the fade as 30 minutes.
    EXPECT_EQ(rows[1].wakeOrSleep, 2);
    EXPECT_EQ(rows[1].style, 4);

    restartRegistries();
    BleDevice* again = device(id);
    ASSERT_TRUE(again);
    // A restart brings the device back with no slots until the cache hydrates it.
    EXPECT_TRUE(again->timerWakeSleepSlots().isEmpty());
    run(cache().hydrateDevices(DeviceManager::instance().devices()));
    EXPECT_EQ(again->timerWakeSleepSlots(), slotMap);
    EXPECT_TRUE(logs.contains(QStringLiteral("[ProgramCacheRepository] hydrated 3 slots for ") + id));
}

TEST_F(ProgramCacheTest, WhatTheLightReportedIsNeverReplaced)
{
    BleDevice* light = offlineLight(1);
    // The restart deletes the light object: only its id is used after it.
    const QString id = light->id();
    light->setTimerWakeSleepSlots({{0, program(0, 100)}, {1, program(1, 200)}});
    run(cache().saveDevice(light));
    restartRegistries();
    BleDevice* again = device(id);
    again->setTimerWakeSleepSlots({{4, program(4, 400)}});
    run(cache().hydrateDevice(again));
    // Slots the device already holds win over cached ones. Cached slots 0 and 1 are not merged in,
    // so only slot 4 remains.
    EXPECT_EQ(again->timerWakeSleepSlots().keys(), QList<int>{4});

    // An empty entry leaves the map alone, and the table is read once.
    BleDevice* second = offlineLight(2);
    QSignalSpy changes(second, &BleDevice::timerWakeSleepSlotsChanged);
    run(cache().hydrateDevice(second));
    // The first hydrate leaves an empty memory entry for a light with no rows.
    ASSERT_TRUE(cache().cachedEntry(second->id()));
    // A row is written straight to the table after that entry exists.
    scheduleDao->replaceDeviceSchedules(second->id(), {ProgramCacheRepository::toRecord(second->id(), program(3, 300), 0)});
    run(cache().hydrateDevice(second));
    // The second hydrate uses the memory entry, not the table, so no slots appear and no change
    // signal fires.
    EXPECT_TRUE(second->timerWakeSleepSlots().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ProgramCacheTest, BadRowsReadAsDefaultsOrAreNotShown)
{
    BleDevice* light = offlineLight(1);
    const QString id = light->id();
    ProgramScheduleRecord odd = ProgramCacheRepository::toRecord(id, program(1, 1767600000), 0);
    // Values outside their enums: the next hydrate must read them as defaults, not reject the row.
    odd.wakeOrSleep = 9;
    odd.fadeTime = 45;
    // 2^40 exceeds int. Truncated to 32 bits it would become 0, so the check proves the value is
    // not narrowed into range.
    odd.style = 1LL << 40; // beyond int: must not wrap into a valid style
    ProgramScheduleRecord allZero = ProgramCacheRepository::toRecord(id, program(2, 0, false), 0);
    allZero.reserved = 0;
    ProgramScheduleRecord outside = ProgramCacheRepository::toRecord(id, program(3, 1767600000), 0);
    // Slot 12 lies past the nine slots a light has.
    outside.slotIndex = 12;
    scheduleDao->replaceDeviceSchedules(id, {odd, allZero, outside});

    run(cache().hydrateDevice(light));
    const auto found = light->timerWakeSleepSlots();
    // Only slot 1 survives. The slot 12 row and the slot 2 row, with timestamp 0, disabled and
    // reserved 0, are not shown.
    ASSERT_EQ(found.keys(), QList<int>{1});
    EXPECT_EQ(found[1].wakeOrSleep, WakeOrSleep::wake);
    // Invalid values fall back to wake, a ten-minute fade and sunrise, while the timestamp is
    // kept.
    EXPECT_EQ(found[1].fadeTime, FadeTime::tenMinutes);
    EXPECT_EQ(found[1].style, TimerStyle::sunrise);
    EXPECT_EQ(found[1].timestamp, 1767600000);
}

TEST_F(ProgramCacheTest, SavingNothingAndClearingDeleteTheRows)
{
    BleDevice* light = offlineLight(1);
    const QString id = light->id();
    light->setTimerWakeSleepSlots({{0, program(0, 100)}});
    run(cache().saveDevice(light));
    light->setTimerWakeSleepSlots({});
    run(cache().saveDevice(light));
    // Saving an empty map deletes the rows but keeps an empty memory entry.
    EXPECT_TRUE(storedSlots(id).isEmpty());
    ASSERT_TRUE(cache().cachedEntry(id));
    EXPECT_TRUE(cache().cachedEntry(id)->isEmpty());

    light->setTimerWakeSleepSlots({{0, program(0, 100)}});
    run(cache().saveDevice(light));
    // Clearing deletes the rows and drops the memory entry too.
    run(cache().clearDevice(id));
    EXPECT_TRUE(storedSlots(id).isEmpty());
    EXPECT_FALSE(cache().cachedEntry(id));
}

TEST_F(ProgramCacheTest, AFailedWriteLeavesTheMemoryCopyAsItWas)
{
    // Reads from the real table; every write fails.
    class FailingWrites final : public ProgramScheduleRepository {
    public:
        // Reads go to the real table; writes throw, standing for a full disk.
        explicit FailingWrites(std::shared_ptr<ProgramScheduleDao> dao) : m_dao(std::move(dao)) {}
        std::vector<ProgramScheduleRecord> fetchByDeviceId(const QString& id) override { return m_dao->fetchByDeviceId(id); }
        void replaceDeviceSchedules(const QString&, const std::vector<ProgramScheduleRecord>&) override
        {
            throw std::runtime_error("disk full");
        }

    private:
        std::shared_ptr<ProgramScheduleDao> m_dao;
    };
    BleDevice* light = offlineLight(1);
    const QString id = light->id();
    light->setTimerWakeSleepSlots({{0, program(0, 100)}});
    run(cache().saveDevice(light));
    // The cache is rebuilt over the failing repository; the first light's rows stay in the table.
    ProgramCacheRepository::resetForTesting(std::make_shared<FailingWrites>(scheduleDao));
    // The second light is hydrated first, so it has an empty memory entry to compare against.
    run(cache().hydrateDevice(offlineLight(2)));
    BleDevice* other = device(SimulatedLightProfile::forIndex(2).id);
    other->setTimerWakeSleepSlots({{1, program(1, 200)}});
    EXPECT_ANY_THROW(run(cache().saveDevice(other)));
    ASSERT_TRUE(cache().cachedEntry(other->id()));
    // The failed save leaves that entry empty instead of holding the slot that was never written.
    EXPECT_TRUE(cache().cachedEntry(other->id())->isEmpty());
    EXPECT_EQ(storedSlots(id).keys(), QList<int>{0});
}

TEST_F(ProgramCacheTest, WithoutTheDatabaseTheCacheCannotBeMade)
{
    // Reset with no repository, so instance() must build one from the database bootstrap, which is
    // not initialised here.
    ProgramCacheRepository::resetForTesting();
    try {
        ProgramCacheRepository::instance();
        ADD_FAILURE() << "made without a database";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "AppDatabaseBootstrap is not initialized. Call initialize() first.");
    }
}
