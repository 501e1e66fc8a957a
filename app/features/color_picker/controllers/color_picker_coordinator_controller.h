#pragma once

#include "core/ble/ble_device.h"
#include "features/color_picker/controllers/palette_session_vm.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

enum class ColorPickerPageLifecycle { bootstrapping, active, closed };

// Holds what every controller of the picker page shares: the light they all
// work on (changing it re-targets all of them) and the palette sessions of
// the wheels.
class ColorPickerCoordinatorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device NOTIFY deviceChanged)

public:
    explicit ColorPickerCoordinatorController(BleDevice* device, QObject* parent = nullptr);

    BleDevice* device() const { return m_device; }
    void selectDevice(BleDevice* device);

    ColorPickerPageLifecycle lifecycle() const { return m_lifecycle; }
    PaletteSessionVM* standardSession() { return &m_standardSession; }
    PaletteSessionVM* specialSession() { return &m_specialSession; }
    PaletteSessionVM* deviceBasicSession() { return &m_deviceBasicSession; }

    void onInit();
    void onClose();

Q_SIGNALS:
    void deviceChanged();
    void lifecycleChanged();

private:
    void setLifecycle(ColorPickerPageLifecycle lifecycle);

    QPointer<BleDevice> m_device;
    ColorPickerPageLifecycle m_lifecycle = ColorPickerPageLifecycle::bootstrapping;
    PaletteSessionVM m_standardSession{PaletteSemanticKind::standard};
    PaletteSessionVM m_specialSession{PaletteSemanticKind::special};
    PaletteSessionVM m_deviceBasicSession{PaletteSemanticKind::deviceBasic};
};

} // namespace quorvel
