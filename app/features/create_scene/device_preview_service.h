#pragma once

#include "core/devices/open_previews.h"
#include "features/paired_device/paired_device_grid_controller.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class BleDevice;
class SceneViewModel;

// Shows an unsaved palette live on the controllable lights while a scene is
// created or edited, and puts the lights back afterwards. It keeps its own
// record of what the lights showed before, used once and then dropped, and
// the preview scenes alive while a light is bound to one. Every failure is
// logged and swallowed: the page never sees one.
class DevicePreviewService {
public:
    explicit DevicePreviewService(PairedDeviceGridController& grid);
    ~DevicePreviewService();
    DevicePreviewService(const DevicePreviewService&) = delete;
    DevicePreviewService& operator=(const DevicePreviewService&) = delete;

    void saveDeviceStates();
    // Nothing without a record of this service's own.
    void restoreDeviceStates();
    void setBrightness(double brightness);
    // The selected lights play the palette, the others are switched off.
    void configureScenePreview(const QList<QColor>& colors, const QSet<QString>& selectedDeviceIds, int speed,
                               double brightness);
    void applySceneToDevice(const QList<QColor>& colors, const QString& deviceId, int speed, double brightness);
    void turnOffDevice(const QString& deviceId);
    // Back to their record: the controllable lights not in the selection.
    // Those recorded on `savedSceneId` keep its colours but leave the scene.
    void restoreUnselectedDevices(const QSet<QString>& selectedDeviceIds,
                                  std::optional<int> savedSceneId = std::nullopt);

private:
    std::shared_ptr<SceneViewModel> previewViewModel(const QList<QColor>& colors, int speed, double brightness);
    BleDevice* controllableDevice(const QString& deviceId) const;
    void dropUnboundPreviews();

    PairedDeviceGridController& m_grid;
    std::optional<PairedDeviceGridController::DeviceStateRecord> m_record;
    // A light holds its scene's view model by plain pointer.
    std::vector<std::shared_ptr<SceneViewModel>> m_previews;
    // A quit while previewing leaves the page as closing it without a save.
    OpenPreviews::Entry m_openPreview{[this] { restoreDeviceStates(); }};
};

} // namespace quorvel
