/*
 * Keeps the page's light and lifecycle, announcing each only on a real change; the three palette
 * sessions are owned by value for the coordinator's whole life.
 */
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"

#include "core/ble/ble_device.h"

namespace quorvel {

ColorPickerCoordinatorController::ColorPickerCoordinatorController(BleDevice* device, QObject* parent)
    : QObject(parent), m_device(device)
{
}

void ColorPickerCoordinatorController::selectDevice(BleDevice* device)
{
    if (m_device == device)
        return;
    m_device = device;
    Q_EMIT deviceChanged();
}

void ColorPickerCoordinatorController::onInit()
{
    setLifecycle(ColorPickerPageLifecycle::active);
}

void ColorPickerCoordinatorController::onClose()
{
    // Every session is marked closed before the page itself, so session watchers hear of it first.
    m_standardSession.markClosed();
    m_specialSession.markClosed();
    m_deviceBasicSession.markClosed();
    setLifecycle(ColorPickerPageLifecycle::closed);
}

void ColorPickerCoordinatorController::setLifecycle(ColorPickerPageLifecycle lifecycle)
{
    if (m_lifecycle == lifecycle)
        return;
    m_lifecycle = lifecycle;
    Q_EMIT lifecycleChanged();
}

} // namespace quorvel

#include "moc_color_picker_coordinator_controller.cpp"
