// Programs end to end over simulated lights: the tab's list, the editor's
// create, edit and delete, switching from the list, the cache across a
// restart, an offline light, a removed light and a failed write; each
// checked in the light's nine slots and in `program_schedules`.
#include "program_test_support.h"

#include "core/ble/ble_device_energy.h"
#include "core/services/app_snackbar.h"
#include "features/program/program_binding.h"
#include "features/program/program_editor_controller.h"
#include "features/program/program_next_occurrence.h"
#include "features/program/program_routes.h"
#include "features/program/program_tab_controller.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The editor is the only one of the four routes with a dependencies hook. openEditor relies on it
// to make a ProgramEditorController findable in the registry after the push.
QList<RoutePage> programRoutes()
{
    return {
        {QString::fromLatin1(AppRoutes::kInitial), {}, nullptr},
        {QString::fromLatin1(ProgramRoutes::kFunctionPicker), {}, nullptr},
        {QString::fromLatin1(ProgramRoutes::kDevicePicker), {}, nullptr},
        {QString::fromLatin1(ProgramRoutes::kEditor), {}, &ProgramEditorBinding::dependencies},
    };
}

// A sleep program with a 20-minute sunset fade, stored as epoch seconds of the given start.
// enabled and reserved default to on and 0.
ProgramScheduleData record(int slot, QDateTime start, bool enabled = true, int reserved = 0)
{
    ProgramScheduleData data;
    data.slotIndex = slot;
    data.timestamp = start.toSecsSinceEpoch();
    data.wakeOrSleep = WakeOrSleep::sleep;
    data.fadeTime = FadeTime::twentyMinutes;
    data.style = TimerStyle::sunset;
    data.enabled = enabled;
    data.reserved = reserved;
    return data;
}

// Writes the first ten values of toPacketValue into a light slot as raw bytes, each truncated to 8
// bits. toPacketValue must return at least ten values.
std::array<std::uint8_t, 10> wire(const ProgramScheduleData& data)
{
    std::array<std::uint8_t, 10> bytes{};
    const std::vector<int> values = data.toPacketValue();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(values[i]);
    return bytes;
}

class ProgramFlowTest : public ProgramFixture {
protected:
    // The navigator is registered and the main page pushed, so every test starts with "/" alone on
    // the stack.
    ProgramFlowTest()
    {
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        navigator->pushNamed(QString::fromLatin1(AppRoutes::kInitial));
    }

    ~ProgramFlowTest() override
    {
        // Pops until pop reports nothing left, so editor pages and their controllers go before the
        // fixture's own teardown. Settling then flushes their deferred deletions.
        while (navigator->pop()) {
        }
        settle();
    }

    ProgramTabController& startTab()
    {
        // Registers the tab controller. The second of running time lets its first load query the
        // connected lights.
        ProgramBinding::dependencies();
        auto controller = ServiceRegistry::instance().find<ProgramTabController>();
        runFor(1s);
        // The reference stays valid only while the registry holds the controller.
        // restartRegistries replaces it, which is why the test calls startTab again after a
        // restart.
        return *controller;
    }

    // Opens the editor as the pickers or the list do.
    ProgramEditorController& openEditor(ProgramFunctionType type, const QString& id,
                                        std::optional<ProgramScheduleData> schedule = std::nullopt)
    {
        // Without a schedule the editor creates a program; with one it edits that program's slot.
        const ProgramWakeSleepEditorArguments arguments{type, device(id), schedule};
        navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kEditor), arguments.toRouteArguments());
        return *ServiceRegistry::instance().find<ProgramEditorController>();
    }

    std::shared_ptr<TaskOutcome> run(QCoro::Task<> task)
    {
        // Runs for at most ten seconds and returns the outcome either way, so each caller decides
        // whether an error is expected.
        auto outcome = runTask(std::move(task));
        runUntil([&] { return outcome->done; }, 10s);
        return outcome;
    }

    // Frames of the timer command the light took in: writes carry a record.
    int timerFrames(SimulatedLight* light, bool writes)
    {
        // QHash::value gives 0 for a light that never received a frame of that kind.
        return writes ? m_timerWrites.value(light->id()) : m_timerQueries.value(light->id());
    }
    void countFrames(SimulatedLight* light)
    {
        // The light is the connection context, so the counter is dropped when the light is
        // destroyed. Only frames received after this call are counted.
        QObject::connect(light, &SimulatedLight::frameReceived, light, [this, id = light->id()](CommandType type, const QByteArray& payload) {
            if (type != CommandType::timerWakeSleep)
                return;
            // A ten-byte payload carries a full record, so it counts as a write; every other size
            // counts as a query.
            if (payload.size() == 10)
                ++m_timerWrites[id];
            else
                ++m_timerQueries[id];
        });
    }

    QStringList stackNames() const
    {
        QStringList names;
        for (const AppRoute& route : navigator->stack())
            names << route.name;
        return names;
    }

    // The list's rows as "light:slot".
    static QStringList rows(const ProgramTabController& tab)
    {
        QStringList list;
        for (const ProgramListItem& item : tab.entries())
            list << QStringLiteral("%1:%2").arg(item.device ? item.device->name() : QStringLiteral("?")).arg(item.schedule.slotIndex);
        return list;
    }

    // No observers are attached.
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(programRoutes(), std::vector<NavigatorObserver*>{});
    QHash<QString, int> m_timerWrites;
    QHash<QString, int> m_timerQueries;
};

} // namespace

TEST_F(ProgramFlowTest, CreateEditSwitchAndDeleteReachTheLightAndTheCache)
{
    SimulatedLight* light = addConnectedLight(1);
    const QString id = light->id();
    // Slots 0, 1 and 3 in use on the light; slot 1 reports a reserved byte.
    const QDateTime yesterdayEvening(QDate(2026, 1, 4), QTime(22, 30));
    // Local 22:30 on 4 January, a moment already in the past when the tab loads.
    light->mutableState().timerSlots[0] = wire(record(0, yesterdayEvening));
    light->mutableState().timerSlots[1] = wire(record(1, yesterdayEvening, false, 7));
    light->mutableState().timerSlots[3] = wire(record(3, yesterdayEvening));
    countFrames(light);
    ProgramTabController& tab = startTab();
    const QString name = device(id)->name();
    // Rows come out ordered by slot, and the cache already matches what the light holds.
    EXPECT_EQ(rows(tab), (QStringList{name + ":0", name + ":1", name + ":3"}));
    EXPECT_EQ(storedSlots(id), lightSlots(*light));

    // Create: the first free slot, tomorrow's 07:00 (it is 09:00), reserved 0,
    // and back on the main page past both pickers.
    navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kFunctionPicker));
    navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kDevicePicker));
    ProgramEditorController& creating = openEditor(ProgramFunctionType::wakeUp, id);
    // Defaults of a new wake-up program: a 10:00 time and the sunrise style.
    EXPECT_EQ(creating.selectedTime(), QTime(10, 0));
    EXPECT_EQ(creating.selectedStyle(), TimerStyle::sunrise);
    creating.updateTime(7, 0);
    creating.updateFadeTime(30);
    ASSERT_FALSE(run(creating.save())->error);
    // Both pickers and the editor are gone after a create, leaving only the main page.
    EXPECT_EQ(stackNames(), QStringList{"/"});
    const QMap<int, ProgramScheduleData> afterCreate = lightSlots(*light);
    ASSERT_TRUE(afterCreate.contains(2));
    // Slot 2 is the lowest one free. 07:00 local the next day is stored as 06:00 UTC, so the zone
    // in use is one hour ahead of UTC in January.
    EXPECT_EQ(afterCreate[2].timestamp, QDateTime(QDate(2026, 1, 6), QTime(6, 0), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(afterCreate[2].wakeOrSleep, WakeOrSleep::wake);
    EXPECT_EQ(afterCreate[2].fadeTime, FadeTime::thirtyMinutes);
    EXPECT_EQ(afterCreate[2].style, TimerStyle::sunrise);
    EXPECT_TRUE(afterCreate[2].enabled);
    EXPECT_EQ(afterCreate[2].reserved, 0);
    EXPECT_EQ(storedSlots(id), afterCreate);
    EXPECT_EQ(rows(tab), (QStringList{name + ":0", name + ":1", name + ":2", name + ":3"}));

    // Edit the disabled program: its slot stays, reserved becomes 0, it stays
    // off and moves to its next occurrence.
    ProgramEditorController& editing = openEditor(ProgramFunctionType::goToSleep, id, afterCreate[1]);
    // The editor shows the stored 22:30 and the disabled state of slot 1.
    EXPECT_EQ(editing.selectedTime(), QTime(22, 30));
    EXPECT_FALSE(editing.enabled());
    editing.updateStyle(int(TimerStyle::transitionToDim));
    ASSERT_FALSE(run(editing.save())->error);
    const ProgramScheduleData edited = lightSlots(*light)[1];
    EXPECT_EQ(edited.reserved, 0);
    EXPECT_FALSE(edited.enabled);
    EXPECT_EQ(edited.style, TimerStyle::transitionToDim);
    // 22:30 on 4 January has passed, so saving moves it to 22:30 local on 5 January, which is
    // 21:30 UTC. The light's reserved byte 7 is written back as 0.
    EXPECT_EQ(edited.timestamp, QDateTime(QDate(2026, 1, 5), QTime(21, 30), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(storedSlots(id)[1], edited);

    // Switching off keeps the time; switching a past program on moves it to
    // its next occurrence; the reserved byte the light reported stays.
    auto item = [&](int slot) {
        // Returns a copy of the first list entry for the slot, or a default item when the slot is
        // not listed.
        for (const ProgramListItem& entry : tab.entries()) {
            if (entry.schedule.slotIndex == slot)
                return entry;
        }
        return ProgramListItem{};
    };
    // The light now reports reserved byte 5 for slot 3. The query pulls that into the device's
    // copy, and the 200 ms let the answer arrive before the toggles.
    light->mutableState().timerSlots[3] = wire(record(3, yesterdayEvening, true, 5));
    run(BleDeviceAbilities::queryTimerWakeSleepSlot(*device(id), 3));
    runFor(200ms);
    ASSERT_FALSE(run(tab.toggleProgram(item(3), false))->error);
    EXPECT_FALSE(lightSlots(*light)[3].enabled);
    // Switching off keeps the past timestamp as it was.
    EXPECT_EQ(lightSlots(*light)[3].timestamp, yesterdayEvening.toSecsSinceEpoch());
    EXPECT_EQ(lightSlots(*light)[3].reserved, 5);
    ASSERT_FALSE(run(tab.toggleProgram(item(3), true))->error);
    EXPECT_TRUE(lightSlots(*light)[3].enabled);
    // Switching on moves the past 22:30 to its next occurrence, 21:30 UTC on 5 January, while
    // reserved 5 stays.
    EXPECT_EQ(lightSlots(*light)[3].timestamp, QDateTime(QDate(2026, 1, 5), QTime(21, 30), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(lightSlots(*light)[3].reserved, 5);
    EXPECT_EQ(storedSlots(id), lightSlots(*light));

    // Delete from the editor: back one page, the slot empty everywhere.
    navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kFunctionPicker));
    ProgramEditorController& deleting = openEditor(ProgramFunctionType::wakeUp, id, lightSlots(*light)[0]);
    ASSERT_FALSE(run(deleting.deleteProgram())->error);
    // A delete pops only the editor, unlike a create, so the function picker stays on the stack.
    EXPECT_EQ(stackNames(), (QStringList{"/", QString::fromLatin1(ProgramRoutes::kFunctionPicker)}));
    EXPECT_FALSE(lightSlots(*light).contains(0));
    EXPECT_EQ(storedSlots(id), lightSlots(*light));
    EXPECT_EQ(rows(tab), (QStringList{name + ":1", name + ":2", name + ":3"}));

    // After a restart the light is away: its programs come from the cache,
    // dimmed; once it can be controlled it is queried once and its answers win.
    const QMap<int, ProgramScheduleData> beforeRestart = lightSlots(*light);
    restartRegistries();
    // The restart replaces the registry, so the same navigator is registered again.
    ServiceRegistry::instance().put<AppNavigator>(navigator);
    // Cleared so the count below holds only the queries made after the reconnect.
    m_timerQueries.clear();
    ProgramTabController& again = startTab();
    EXPECT_EQ(rows(again), (QStringList{name + ":1", name + ":2", name + ":3"}));
    ASSERT_FALSE(again.groups().isEmpty());
    EXPECT_FALSE(again.groups()[0].toMap().value("canControl").toBool());
    EXPECT_EQ(again.groups()[0].toMap().value("statusText").toString(), QStringLiteral("Offline"));
    // The device's slots right after the restart are exactly those cached before it, since the
    // light is not yet reachable.
    EXPECT_EQ(device(id)->timerWakeSleepSlots(), beforeRestart);
    // Slot 2 is emptied on the light while it is away, so its row must disappear once the light
    // answers.
    light->mutableState().timerSlots[2].reset();
    connect(id);
    runFor(2s);
    // Nine queries, one per slot, which is a single refresh after the reconnect.
    EXPECT_EQ(timerFrames(light, false), 9);
    EXPECT_EQ(rows(again), (QStringList{name + ":1", name + ":3"}));
    EXPECT_TRUE(again.groups()[0].toMap().value("canControl").toBool());
    EXPECT_EQ(storedSlots(id), lightSlots(*light));
}

TEST_F(ProgramFlowTest, AFullLightGetsNothingAndSaysSo)
{
    SimulatedLight* light = addConnectedLight(1);
    const QString id = light->id();
    for (int slot = 0; slot < 9; ++slot)
        light->mutableState().timerSlots[std::size_t(slot)] = wire(record(slot, QDateTime(QDate(2026, 1, 6), QTime(6, slot))));
    countFrames(light);
    startTab();
    ASSERT_EQ(device(id)->timerWakeSleepSlots().size(), 9);
    const auto before = lightSlots(*light);

    QSignalSpy snackbar(&AppSnackbar::instance(), &AppSnackbar::requested);
    ProgramEditorController& editor = openEditor(ProgramFunctionType::goToSleep, id);
    // A full light is not an error for save. It reports through the snackbar instead, and sends no
    // write frame.
    ASSERT_FALSE(run(editor.save())->error);
    ASSERT_EQ(snackbar.count(), 1);
    EXPECT_EQ(snackbar[0][0].toString(), QStringLiteral("Programs"));
    EXPECT_EQ(snackbar[0][1].toString(), QStringLiteral("No free program slots on this light. Delete a program first."));
    EXPECT_EQ(timerFrames(light, true), 0);
    EXPECT_EQ(lightSlots(*light), before);
    EXPECT_FALSE(editor.isSaving());
    // The editor stays open, and isSaving is cleared, so the user can delete a program and try
    // again.
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
}

TEST_F(ProgramFlowTest, AFailedWriteLeavesLightListAndCacheAgreeing)
{
    SimulatedLight* light = addConnectedLight(1);
    const QString id = light->id();
    ProgramTabController& tab = startTab();
    ProgramEditorController& editor = openEditor(ProgramFunctionType::wakeUp, id);
    // The light goes away before the write.
    light->setReachable(false);
    // Made unreachable and disconnected; the 500 ms let the device see the loss before the save.
    light->dropConnection();
    runFor(500ms);
    const auto outcome = run(editor.save());
    // The write fails with an error, and nothing is recorded on the light, in the device's slots,
    // in the list or in the cache.
    EXPECT_TRUE(outcome->error);
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    EXPECT_TRUE(lightSlots(*light).isEmpty());
    EXPECT_TRUE(device(id)->timerWakeSleepSlots().isEmpty());
    EXPECT_TRUE(tab.entries().isEmpty());
    EXPECT_TRUE(storedSlots(id).isEmpty());
    // Switching a program of a light that cannot be controlled does nothing.
    light->mutableState().timerSlots[4] = wire(record(4, QDateTime(QDate(2026, 1, 6), QTime(6, 0))));
    // The slot is put straight into the device's copy so the list has a row to act on while the
    // light is still offline.
    device(id)->setTimerWakeSleepSlots({{4, ProgramScheduleData::fromPacketValue(*light->state().timerSlots[4])}});
    runFor(100ms);
    ASSERT_EQ(tab.entries().size(), 1);
    ASSERT_FALSE(run(tab.toggleProgram(tab.entries()[0], false))->error);
    // The toggle returns without error but changes nothing, so slot 4 stays enabled.
    EXPECT_TRUE(device(id)->timerWakeSleepSlots()[4].enabled);
}

TEST_F(ProgramFlowTest, ARemovedLightLosesItsRowsAndItsGroup)
{
    SimulatedLight* first = addConnectedLight(1);
    SimulatedLight* second = addConnectedLight(2);
    first->mutableState().timerSlots[0] = wire(record(0, QDateTime(QDate(2026, 1, 6), QTime(6, 0))));
    second->mutableState().timerSlots[5] = wire(record(5, QDateTime(QDate(2026, 1, 6), QTime(7, 0))));
    ProgramTabController& tab = startTab();
    EXPECT_EQ(tab.groups().size(), 2);
    ASSERT_FALSE(storedSlots(first->id()).isEmpty());

    // The three seconds let the removal reach the cache and the tab's groups.
    run(DeviceManager::instance().removeDevice(device(first->id())));
    runFor(3s);
    EXPECT_TRUE(storedSlots(first->id()).isEmpty());
    ASSERT_EQ(tab.groups().size(), 1);
    EXPECT_EQ(tab.groups()[0].toMap().value("id").toString(), second->id());
    // The other light's cached rows are untouched.
    EXPECT_EQ(storedSlots(second->id()).keys(), QList<int>{5});
}

TEST_F(ProgramFlowTest, OneRefreshAtATime)
{
    SimulatedLight* light = addConnectedLight(1);
    countFrames(light);
    ProgramTabController& tab = startTab();
    // Cleared after the first load, so only the refreshes below are counted.
    m_timerQueries.clear();
    auto first = runTask(tab.refreshPrograms());
    // The first refresh has started and has not finished, so the tab reports refreshing.
    EXPECT_TRUE(tab.isRefreshing());
    auto second = runTask(tab.refreshPrograms());
    // A second request made during a refresh finishes at once, without starting its own queries.
    EXPECT_TRUE(second->done);
    runUntil([&] { return first->done; });
    EXPECT_FALSE(tab.isRefreshing());
    // Nine queries in all, one per slot from the first refresh alone.
    EXPECT_EQ(timerFrames(light, false), 9);
}
