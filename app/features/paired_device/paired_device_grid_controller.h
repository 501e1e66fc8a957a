#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/effect_data.h"
#include "core/registries/scene_view_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QString>

#include <optional>

namespace quorvel {

class DeviceConnectionReader;
class DeviceManager;

// The paired lights as every strip and live preview sees them: the list,
// the controllable ones, and a record of what each controllable light shows
// so that a preview can be undone (restored in order: colours, scene,
// brightness, the mode with its temperature or effect, and power last, so
// that a light recorded off ends off).
class PairedDeviceGridController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList devices READ devicesValue NOTIFY devicesChanged)
public:
    explicit PairedDeviceGridController(QObject* parent = nullptr);
    PairedDeviceGridController(DeviceManager& devices, DeviceConnectionReader& reader, QObject* parent = nullptr);

    const QList<BleDevice*>& devices() const;
    // A new list: the lights that can be controlled now, in display order.
    QList<BleDevice*> connectedDevices() const;

    void setBrightnessToAllDevices(double value);
    // Nothing without a controllable light.
    void setPreviewSceneToAllDevices(SceneViewModel* viewModel);

    // One light's recorded state: copies, never the light's own lists.
    struct DeviceState {
        std::optional<QList<XYYColor>> colors;
        double brightness = 1.0;
        QPointer<SceneViewModel> scene;
        // The bound scene's colours as they were recorded: the view model
        // takes a saved edit.
        QList<XYYColor> sceneColors;
        bool scenePlaying = false;
        bool power = false;
        std::optional<LightMode> mode;
        std::optional<int> temperature;
        std::optional<EffectData> effect;
    };
    // What the controllable lights showed at one moment.
    struct DeviceStateRecord {
        QHash<QString, DeviceState> states;
        // The scene Home showed selected then.
        std::optional<int> homeSceneId;
    };

    // A preview keeps the record it took and gives it back itself: a record
    // shared between pages would let one page's close put back what another
    // page recorded long before.
    DeviceStateRecord recordCurrentDeviceStates() const;
    void restoreDeviceStates(const DeviceStateRecord& record);
    // A light recorded on the scene `leftSceneId` was taken out of it: it is
    // not bound to it again but shows the scene's colours, as it did.
    void restoreSpecificDeviceStates(const DeviceStateRecord& record, const QSet<QString>& deviceIds,
                                     std::optional<int> leftSceneId = std::nullopt);

Q_SIGNALS:
    void devicesChanged();

private:
    QVariantList devicesValue() const;
    void _restoreSingleDevice(BleDevice& device, const DeviceState& state, std::optional<int> leftSceneId);

    // Tests replace the registry while a page may still hold this controller.
    const QList<BleDevice*>& registered() const;
    QPointer<DeviceManager> m_devices;
    DeviceConnectionReader& m_reader;
};

} // namespace quorvel
