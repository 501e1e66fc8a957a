#pragma once

#include "core/devices/open_previews.h"
#include "features/entertainment_space/models/entertainment_room_model.h"
#include "features/entertainment_space/services/light_stream_engine.h"
#include "features/paired_device/paired_device_grid_controller.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class BleDevice;
class DesktopRhythmLayoutRepository;
class LayoutPreviewOutput;
class LayoutSaveQueue;
class RouteBindingScope;

// The entertainment space's page controller: builds the room from the
// registry's lights and their stored places, applies the user's edits
// through the placement rules, stores the whole layout after every applied
// edit, and shows calibration colours on the real lights until it closes,
// when the lights go back to what they showed before.
class EntertainmentSpaceController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedNodeId READ selectedNodeId NOTIFY selectedNodeIdChanged)
    Q_PROPERTY(int activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged)
    Q_PROPERTY(bool isDragging READ isDragging WRITE setIsDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(int shakeTick READ shakeTick NOTIFY shakeTickChanged)

public:
    static constexpr quint32 kSelectedColor = 0xFFFF2D55;

    // Without `scopedDeviceIds` the room holds every light of the registry.
    explicit EntertainmentSpaceController(std::optional<QSet<QString>> scopedDeviceIds = std::nullopt,
                                          EntertainmentSpaceType spaceType = EntertainmentSpaceType::tv,
                                          std::shared_ptr<const DesktopRhythmLayoutRepository> repository = nullptr,
                                          QObject* parent = nullptr);
    ~EntertainmentSpaceController() override;

    // The registered controller of the route, or null.
    static EntertainmentSpaceController* to();
    // A controller as a route holds it: initialised, closed when released.
    static std::shared_ptr<EntertainmentSpaceController> create(std::optional<QSet<QString>> scopedDeviceIds = std::nullopt,
                                                                EntertainmentSpaceType spaceType = EntertainmentSpaceType::tv);

    void onInit();
    void onClose();

    const EntertainmentRoomModel& roomModel() const { return m_room; }
    const std::vector<IsometricLightNode>& nodes() const { return m_room.nodes; }
    std::optional<IsometricLightNode> nodeById(const QString& id) const;
    RoomPhysicalDimensions roomDimensions() const { return m_room.dimensions; }
    const std::optional<QSet<QString>>& scopedDeviceIds() const { return m_scopedDeviceIds; }
    EntertainmentSpaceType spaceType() const { return m_spaceType; }

    QString selectedNodeId() const { return m_selectedNodeId.value_or(QString()); }
    int activeTab() const { return m_activeTab; }
    void setActiveTab(int tab);
    bool isDragging() const { return m_isDragging; }
    void setIsDragging(bool dragging);
    int shakeTick() const { return m_shakeTick; }

    // An empty id clears the selection; an id no node has changes nothing.
    Q_INVOKABLE void selectNode(const QString& id);
    Q_INVOKABLE void updatePositionPlanarDelta(double dx, double dy, double width, double height);
    Q_INVOKABLE void updateHeightZDelta(double dy, double height);
    void updateMountingPose(const QString& id, LayoutMountingPose pose);
    void updatePlanarHeading(const QString& id, LayoutPlanarHeading heading);
    void updateCableNear(const QString& id, bool value);

    // The room as it would be stored (points clamped into the room).
    DesktopRhythmLayout layoutFromNodes() const;
    LayoutPreviewOutput& previewOutput() const { return *m_preview; }
    LayoutSaveQueue& saveQueue() const { return *m_saves; }
    // Completes when the latest requested load has ended.
    QCoro::Task<> loadInitialRoom();

signals:
    void roomModelChanged();
    void selectedNodeIdChanged();
    void activeTabChanged();
    void isDraggingChanged();
    void shakeTickChanged();
    // A load has ended (applied, failed or dropped).
    void roomLoaded();

private:
    static EntertainmentRoomModel initialRoom(EntertainmentSpaceType type);
    IsometricLightNode nodeForDevice(const BleDevice& device, int index, const LayoutDevicePlacement* placement,
                                     const IsometricLightNode* existing) const;
    void moveSelectedBy(const Vector3D& delta);
    void replaceConstrained(const QString& id, const NodeChanges& changes);
    void applyEdit(qsizetype index, const IsometricLightNode& node);
    void updateNodeAtIndex(qsizetype index, const IsometricLightNode& node);
    void syncSpatialPreviewColors();
    void saveLayout();
    qsizetype indexOf(const QString& id) const;

    std::optional<QSet<QString>> m_scopedDeviceIds;
    EntertainmentSpaceType m_spaceType;
    EntertainmentRoomModel m_room;
    std::optional<QString> m_selectedNodeId;
    int m_activeTab = 0;
    bool m_isDragging = false;
    int m_shakeTick = 0;
    std::shared_ptr<const DesktopRhythmLayoutRepository> m_repository;
    std::shared_ptr<LayoutSaveQueue> m_saves;
    LayoutPreviewOutput* m_preview;
    PairedDeviceGridController* m_lights;
    // What the lights showed before the first preview colours.
    PairedDeviceGridController::DeviceStateRecord m_lightsBefore;
    LightStreamEngine m_lightStreamEngine;
    QMetaObject::Connection m_devicesWatcher;
    bool m_closed = false;
    // A quit with the editor open closes it first.
    OpenPreviews::Entry m_openPreview{[this] { onClose(); }};
};

// Registers the route's controller (every light, TV room), built on first
// lookup and closed with the route.
namespace EntertainmentSpaceBinding {
void dependencies(RouteBindingScope& scope);
// The room of the given lights, as the rhythm page opens it.
std::function<void(RouteBindingScope&)> scoped(QSet<QString> deviceIds, EntertainmentSpaceType spaceType);
}

}  // namespace quorvel
