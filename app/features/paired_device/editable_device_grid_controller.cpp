/*
 * Tracks which paired lights are selected in the strip's edit mode, as a set of device ids, and
 * turns the strip's drop and delete actions into DeviceManager calls. Every read of the list goes
 * through registered(), which falls back to the singleton once the injected manager is gone. Each
 * devicesChanged runs dropMissing, which trims ids that are no longer listed so the counts stay
 * consistent with the list. Reordering and deletion are coroutines; reorder starts one without
 * waiting and turns a failure into a log line and an error snackbar.
 */
#include "features/paired_device/editable_device_grid_controller.h"

#include "core/ble/ble_exceptions.h"
#include "core/devices/device_manager.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QPointer>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(line);
}

} // namespace

EditableDeviceGridController::EditableDeviceGridController(QObject* parent)
    : EditableDeviceGridController(DeviceManager::instance(), parent)
{
}

const QList<BleDevice*>& EditableDeviceGridController::registered() const
{
    // A registry replaced since (tests): the current one.
    return m_devices ? m_devices->devices() : DeviceManager::instance().devices();
}

EditableDeviceGridController::EditableDeviceGridController(DeviceManager& devices, QObject* parent)
    : QObject(parent), m_devices(&devices)
{
    connect(&devices, &DeviceManager::devicesChanged, this, &EditableDeviceGridController::dropMissing);
}

void EditableDeviceGridController::dropMissing()
{
    QSet<QString> present;
    for (const BleDevice* device : registered())
        present.insert(device->id());
    const qsizetype before = m_selected.size();
    // Only ids still listed are kept, and the signal fires only if some were dropped: with 3
    // selected and one light gone, 2 remain.
    m_selected.intersect(present);
    if (m_selected.size() != before)
        Q_EMIT selectionChanged();
}

bool EditableDeviceGridController::isAllSelected() const
{
    // Comparing counts is enough because dropMissing keeps every selected id within the list. An
    // empty list never counts as all selected.
    return !registered().isEmpty() && m_selected.size() == registered().size();
}

void EditableDeviceGridController::toggleDeviceSelection(BleDevice* device)
{
    log(QStringLiteral("[EditableDeviceGridController] toggleDeviceSelection"));
    if (!device)
        return;
    // remove returns false when the id was absent, so this one call both deselects and selects.
    if (!m_selected.remove(device->id()))
        m_selected.insert(device->id());
    Q_EMIT selectionChanged();
}

void EditableDeviceGridController::toggleSelectAll()
{
    // When everything is already selected, select-all acts as deselect-all.
    if (isAllSelected()) {
        clearSelection();
        return;
    }
    QSet<QString> all;
    for (const BleDevice* device : registered())
        all.insert(device->id());
    m_selected = std::move(all);
    Q_EMIT selectionChanged();
}

void EditableDeviceGridController::clearSelection()
{
    log(QStringLiteral("[EditableDeviceGridController] clearSelection"));
    m_selected.clear();
    Q_EMIT selectionChanged();
}

QCoro::Task<> EditableDeviceGridController::handleReorder(int oldIndex, int newIndex)
{
    log(QStringLiteral("[EditableDeviceGridController] handleReorder oldIndex=%1, newIndex=%2").arg(oldIndex).arg(newIndex));
    QList<BleDevice*> order = registered();
    // A light moved toward the end loses one slot to its own removal. Moving B (index 1) to drop
    // position 4 in [A,B,C,D,E] moves it to 3, giving [A,C,D,B,E].
    if (oldIndex < newIndex)
        --newIndex;
    // Indices are checked after the adjustment; out-of-range ones end the task without saving.
    if (oldIndex < 0 || oldIndex >= order.size() || newIndex < 0 || newIndex >= order.size())
        co_return;
    order.move(oldIndex, newIndex);
    QCoro::Task<> saving = DeviceManager::instance().updateDeviceOrder(order);
    co_await saving;
}

void EditableDeviceGridController::reorder(int oldIndex, int newIndex)
{
    auto run = [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            // The order shown is the stored one, which did not change: the
            // user learns why the light did not move.
            const QString reason = describeError(std::current_exception());
            log(QStringLiteral("[EditableDeviceGridController] reorder failed: ") + reason);
            AppSnackbar::instance().showError(UserFailure::sentence(std::current_exception()));
        }
    };
    // Nothing awaits the wrapper task, so the call returns as soon as the save first suspends.
    run(handleReorder(oldIndex, newIndex));
}

QList<BleDevice*> EditableDeviceGridController::getSelectedDevices() const
{
    QList<BleDevice*> result;
    for (BleDevice* device : registered()) {
        if (m_selected.contains(device->id()))
            result.append(device);
    }
    return result;
}

QCoro::Task<> EditableDeviceGridController::deleteSelectedDevices()
{
    // If the controller is deleted while a removal is awaited, the guard ends the loop before any
    // member is touched.
    QPointer<EditableDeviceGridController> self(this);
    // This is a separate list, so removals that change the manager's list do not disturb the loop.
    const QList<BleDevice*> selected = getSelectedDevices();
    for (BleDevice* device : selected) {
        QCoro::Task<> removing = DeviceManager::instance().removeDevice(device);
        co_await removing;
        if (!self)
            co_return;
    }
    // The selection is cleared only after every removal; a removal that throws ends the task and
    // leaves the selection as it was.
    m_selected.clear();
    Q_EMIT selectionChanged();
}

} // namespace quorvel

#include "moc_editable_device_grid_controller.cpp"
