/*
 * Backs the two pages that start a new program: the first offers each creatable function type as a
 * QML map, the second lists every registered light with whether it can be chosen. The constructor
 * subscribes to the device registry, to each light's connection snapshot and to its slot list, and
 * turns each of their changes into devicesChanged so QML reads devices() again. chooseFunction
 * pushes the device-picker route carrying the chosen type. The page later hands those arguments
 * back through routeArguments, and chooseDevice reads them to push the editor. ProgramControllers
 * separately looks up the registered tab and editor controllers for QML.
 */
#include "features/program/program_picker_state.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_energy.h"
#include "core/ble/ble_exceptions.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/utils/service_registry.h"
#include "features/program/program_cache_repository.h"
#include "features/program/program_editor_controller.h"
#include "features/program/program_list_item.h"
#include "features/program/program_routes.h"
#include "features/program/program_tab_controller.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QQmlEngine>

namespace quorvel {
namespace {

// Loads cached programs for every registered light. startDevicePicker starts it without awaiting,
// so a failure can only be logged here and never reaches a caller.
QCoro::Task<> hydrateAll()
{
    try {
        QCoro::Task<> hydrating = ProgramCacheRepository::instance().hydrateDevices(DeviceManager::instance().devices());
        co_await hydrating;
    } catch (...) {
        AppLog::print(QStringLiteral("[ProgramDevicePicker] hydrateDevices failed: ") + describeError(std::current_exception()));
    }
}

} // namespace

ProgramPickerState::ProgramPickerState(QObject* parent) : QObject(parent)
{
    watchDevices();
    // A registry change first subscribes to any newly added lights, then tells QML the list
    // changed. The handle is kept so the destructor can drop it.
    m_watchers.append(connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this, [this] {
        watchDevices();
        Q_EMIT devicesChanged();
    }));
}

ProgramPickerState::~ProgramPickerState()
{
    // Drops every connection collected by the constructor and watchDevices: registry, snapshot and
    // slot watchers alike.
    for (const auto& watcher : std::as_const(m_watchers))
        disconnect(watcher);
}

void ProgramPickerState::watchDevices()
{
    for (BleDevice* device : DeviceManager::instance().devices()) {
        // The reference inserts an empty entry for an unseen id, so a light is watched once per
        // id. An entry whose observable has since been destroyed reads null and is watched again.
        QPointer<DeviceConnectionSnapshotObservable>& snapshot = m_snapshots[device->id()];
        if (snapshot)
            continue;
        // watchSnapshot may return null; the slot watcher below is still connected in that case.
        snapshot = ProgramListItem::connectionReader().watchSnapshot(device);
        if (snapshot)
            m_watchers.append(connect(snapshot.data(), &DeviceConnectionSnapshotObservable::changed, this,
                                      &ProgramPickerState::devicesChanged));
        // Qt::UniqueConnection keeps a light that is revisited, because its snapshot was replaced,
        // from getting a second slot watcher.
        m_watchers.append(
            connect(device, &BleDevice::timerWakeSleepSlotsChanged, this, &ProgramPickerState::devicesChanged, Qt::UniqueConnection));
    }
}

void ProgramPickerState::setRouteArguments(const QVariantMap& arguments)
{
    // Equal maps are ignored, so writing the same arguments again emits no change signal.
    if (m_routeArguments == arguments)
        return;
    m_routeArguments = arguments;
    Q_EMIT routeArgumentsChanged();
}

QVariantList ProgramPickerState::functions() const
{
    QVariantList list;
    // Only creatable types are offered. "type" is the enum's integer, which chooseFunction turns
    // back through fromIndex.
    for (ProgramFunctionType type : ProgramFunctionTypes::creatable()) {
        list.append(QVariantMap{{QStringLiteral("type"), int(type)},
                                {QStringLiteral("kind"), ProgramFunctionTypes::name(type)},
                                {QStringLiteral("titleKey"), ProgramFunctionTypes::titleKey(type)},
                                {QStringLiteral("subtitleKey"), ProgramFunctionTypes::subtitleKey(type)},
                                {QStringLiteral("image"), ProgramFunctionTypes::image(type)}});
    }
    return list;
}

QVariantList ProgramPickerState::devices() const
{
    QVariantList list;
    for (BleDevice* device : DeviceManager::instance().devices()) {
        const DeviceConnectionSnapshot snapshot = ProgramListItem::connectionReader().getSnapshot(device);
        // A light is full once its slot count reaches kTimerSlotCount. Full lights are still
        // listed but not selectable, and chooseDevice repeats the same test.
        const bool full = device->timerWakeSleepSlots().size() >= BleDeviceAbilities::kTimerSlotCount;
        list.append(QVariantMap{{QStringLiteral("id"), device->id()},
                                {QStringLiteral("name"), device->name()},
                                {QStringLiteral("icon"), device->deviceIcon()},
                                {QStringLiteral("full"), full},
                                {QStringLiteral("canControl"), snapshot.canControl},
                                {QStringLiteral("selectable"), snapshot.canControl && !full},
                                {QStringLiteral("statusText"), snapshot.statusText}});
    }
    return list;
}

void ProgramPickerState::startDevicePicker()
{
    // Returns at once; the list is not held back until the cache answers.
    hydrateAll();
}

void ProgramPickerState::chooseFunction(int type)
{
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        return;
    // The picked type travels in the route arguments, which chooseDevice later reads back from
    // routeArguments.
    navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kDevicePicker),
                         ProgramDevicePickerArguments{ProgramFunctionTypes::fromIndex(type)}.toRouteArguments());
}

bool ProgramPickerState::chooseDevice(const QString& deviceId)
{
    BleDevice* device = DeviceManager::instance().getDevice(deviceId);
    // Repeats the selectable test of devices() against current state, because the list QML shows
    // may have changed since it was drawn.
    if (!device || !ProgramListItem::connectionReader().canControl(device)
        || device->timerWakeSleepSlots().size() >= BleDeviceAbilities::kTimerSlotCount)
        return false;
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        return false;
    const ProgramDevicePickerArguments picked = ProgramDevicePickerArguments::fromRouteArguments(m_routeArguments);
    // The empty schedule marks a new program; opening an existing one passes its schedule instead.
    const ProgramWakeSleepEditorArguments arguments{picked.functionType, device, std::nullopt};
    return navigator->pushNamed(QString::fromLatin1(ProgramRoutes::kEditor), arguments.toRouteArguments());
}

ProgramControllers::ProgramControllers(QObject* parent) : QObject(parent)
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    // A failed lookup is logged and leaves the controller null instead of failing the QML object's
    // construction.
    try {
        if (auto tab = registry.find<ProgramTabController>())
            m_tab = tab.get();
        if (auto editor = registry.find<ProgramEditorController>())
            m_editor = editor.get();
    } catch (...) {
        AppLog::print(QStringLiteral("[ProgramControllers] ") + describeError(std::current_exception()));
    }
    // Marks each found controller as C++-owned so the QML engine never takes it over for garbage
    // collection.
    for (QObject* controller : {m_tab.data(), m_editor.data()}) {
        if (controller)
            QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    }
}

} // namespace quorvel

#include "moc_program_picker_state.cpp"
