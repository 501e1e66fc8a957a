/*
 * Drives the entertainment space editor. It builds one light node per device (only the scoped ids,
 * when given) and merges each with the stored layout and any node already in memory. It applies
 * the page's edits and saves the whole room through a save queue after each one, and it pushes
 * preview colours to the lights. create() constructs the controller and calls onInit, which
 * records the device states, loads the room and starts watching devices. The shared pointer's
 * deleter calls onClose, which stops the preview and restores the recorded states before
 * deleteLater. Edits go through applyEdit in a fixed order: the node is replaced, the room is
 * saved, then the preview is resynchronised. m_room is replaced whole on each change, followed by
 * roomModelChanged.
 */
#include "features/entertainment_space/controllers/entertainment_space_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble/device_power_stats.h"
#include "core/database/database_errors.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/entertainment_space/models/isometric_projection.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_preview_output.h"
#include "features/entertainment_space/services/layout_save_queue.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/route_binding_scope.h"

#include <QHash>

#include <algorithm>

namespace quorvel {

namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[EntertainmentSpaceController] ") + line);
}

Vector3D vectorFrom(const LayoutRoomPosition& p)
{
    return {p.x, p.y, p.z};
}

// The layout accepts only points inside the room: a point outside is pulled
// in rather than losing the whole save.
LayoutRoomPosition roomPosition(const Vector3D& v, bool& clamped)
{
    // Each axis is clamped to [-1, 1]. The flag only ever turns on across calls, so one clamped
    // point marks the whole node. Example: (1.3, 0, -0.2) becomes (1.0, 0, -0.2) and sets the
    // flag.
    const LayoutRoomPosition p{std::clamp(v.x, -1.0, 1.0), std::clamp(v.y, -1.0, 1.0), std::clamp(v.z, -1.0, 1.0)};
    clamped = clamped || p.x != v.x || p.y != v.y || p.z != v.z;
    return p;
}

Vector3D positionFromPlacement(const LayoutDevicePlacement& p)
{
    // A stored geometry wins over the stored position: the node sits at the segment's midpoint, so
    // start (-0.6, 0, 0) and end (0.2, 0, 0) give (-0.2, 0, 0).
    if (p.serviceGeometry)
        return (vectorFrom(p.serviceGeometry->start) + vectorFrom(p.serviceGeometry->end)).scale(0.5);
    return vectorFrom(p.position);
}

std::optional<LightSegment> geometryFromPlacement(const LayoutDevicePlacement& p)
{
    if (!p.serviceGeometry)
        return std::nullopt;
    return LightSegment{vectorFrom(p.serviceGeometry->start), vectorFrom(p.serviceGeometry->end)};
}

std::vector<SpatialLightChannel> channelsFromPlacement(const QString& deviceId, const LayoutDevicePlacement& p)
{
    std::vector<SpatialLightChannel> channels;
    for (const LayoutChannelLocation& c : p.channels)
        channels.push_back({deviceId, c.channelId, c.channelIndex, vectorFrom(c.mixerPosition), c.logicalChannelId});
    return channels;
}

std::vector<PhysicalSegmentDescriptor> segmentsFromPlacement(const LayoutDevicePlacement& p)
{
    std::vector<PhysicalSegmentDescriptor> segments;
    // Physical segments are stored only inside the geometry, so a placement without one yields
    // none.
    if (p.serviceGeometry) {
        for (const LayoutPhysicalSegment& s : p.serviceGeometry->physicalSegments)
            segments.push_back({s.start, s.length});
    }
    return segments;
}

PlacedDevice placedDevice(const BleDevice& device)
{
    // A device without a strip length counts as length 0.
    return {device.id(), device.name(), device.capabilities()->rhythmSegmentCount(),
            device.lightStripLength() ? device.lightStripLength()->totalLength() : 0};
}

bool isStripLike(const BleDevice& device)
{
    return device.capabilities()->supportsLightStripLength() || device.deviceIcon() == 2;
}

}  // namespace

EntertainmentSpaceController::EntertainmentSpaceController(std::optional<QSet<QString>> scopedDeviceIds,
                                                           EntertainmentSpaceType spaceType,
                                                           std::shared_ptr<const DesktopRhythmLayoutRepository> repository,
                                                           QObject* parent)
    : QObject(parent),
      m_scopedDeviceIds(std::move(scopedDeviceIds)),
      m_spaceType(spaceType),
      m_room(initialRoom(spaceType)),
      m_repository(repository ? std::move(repository) : std::make_shared<const DesktopRhythmLayoutRepository>()),
      m_saves(LayoutSaveQueue::create(m_repository)),
      m_preview(new LayoutPreviewOutput(this)),
      m_lights(new PairedDeviceGridController(DeviceManager::instance(), DeviceConnectionReader::instance(), this))
{
}

EntertainmentSpaceController::~EntertainmentSpaceController() = default;

EntertainmentSpaceController* EntertainmentSpaceController::to()
{
    // Returns a raw pointer to whatever controller the registry holds; the caller does not own it.
    return ServiceRegistry::instance().find<EntertainmentSpaceController>().get();
}

EntertainmentRoomModel EntertainmentSpaceController::initialRoom(EntertainmentSpaceType type)
{
    EntertainmentRoomModel room;
    room.spaceType = type;
    // Any type other than tv gets the music room.
    if (type == EntertainmentSpaceType::tv) {
        room.id = QStringLiteral("living_room_1");
        room.name = quorvel::tr(QStringLiteral("spatial_living_entertainment_area"));
        room.backgroundAsset = QStringLiteral("assets/images/entertainment_tv-isometric-horizontal.svg");
    } else {
        room.id = QStringLiteral("music_room_1");
        room.name = quorvel::tr(QStringLiteral("spatial_music_entertainment_area"));
        room.backgroundAsset = QStringLiteral("assets/images/entertainment_music-isometric.svg");
    }
    return room;
}

void EntertainmentSpaceController::onInit()
{
    // Recorded before anything is previewed, so onClose can put the lights back as they were when
    // the page opened.
    m_lightsBefore = m_lights->recordCurrentDeviceStates();
    loadInitialRoom();
    // Any change in the device list rebuilds the room. The connection is kept so onClose can cut
    // it.
    m_devicesWatcher = connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this,
                               [this] { loadInitialRoom(); });
    connect(this, &EntertainmentSpaceController::activeTabChanged, this, &EntertainmentSpaceController::syncSpatialPreviewColors);
    connect(this, &EntertainmentSpaceController::selectedNodeIdChanged, this,
            &EntertainmentSpaceController::syncSpatialPreviewColors);
    connect(this, &EntertainmentSpaceController::isDraggingChanged, this,
            &EntertainmentSpaceController::syncSpatialPreviewColors);
}

void EntertainmentSpaceController::onClose()
{
    // The closed flag makes onClose run once and also stops a room load that resumes after
    // closing.
    if (m_closed)
        return;
    m_closed = true;
    disconnect(m_devicesWatcher);
    // No preview may land after the lights are put back.
    m_preview->stop();
    // Only the devices the preview actually touched are restored.
    m_lights->restoreSpecificDeviceStates(m_lightsBefore, m_preview->touchedDeviceIds());
}

QCoro::Task<> EntertainmentSpaceController::loadInitialRoom()
{
    const QPointer<EntertainmentSpaceController> self(this);
    // The store first takes every edit asked for so far.
    const std::shared_ptr<LayoutSaveQueue> saves = m_saves;
    auto settled = saves->whenIdle();
    co_await settled;
    if (!self || m_closed)
        co_return;

    QList<BleDevice*> lights;
    for (BleDevice* device : DeviceManager::instance().devices()) {
        // Null entries are skipped; without a scope every device is included.
        if (device && (!m_scopedDeviceIds || m_scopedDeviceIds->contains(device->id())))
            lights.append(device);
    }
    std::optional<DesktopRhythmLayout> stored;
    try {
        stored = m_repository->load();
    } catch (const StateError&) {
        stored.emplace(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), std::vector<LayoutDevicePlacement>{},
                       std::vector<LayoutLogicalChannel>{});
    } catch (const std::exception& error) {
        // Any other failure keeps the current room, but roomLoaded is still emitted so the page
        // does not wait forever.
        log(QStringLiteral("Unable to load the stored layout: ") + QString::fromUtf8(error.what()));
        emit roomLoaded();
        co_return;
    }

    QHash<QString, qsizetype> current;
    // Nodes already in memory are indexed by id so each device's node can be updated instead of
    // rebuilt.
    for (qsizetype i = 0; i < qsizetype(m_room.nodes.size()); ++i)
        current.insert(m_room.nodes[i].id(), i);
    std::vector<IsometricLightNode> nodes;
    bool changed = false;
    // The room is rebuilt from the current devices only, so nodes of devices that disappeared are
    // dropped.
    for (qsizetype i = 0; i < lights.size(); ++i) {
        const BleDevice& light = *lights[i];
        const auto found = current.constFind(light.id());
        IsometricLightNode node = nodeForDevice(light, int(i), stored->placementFor(light.id()),
                                                found == current.constEnd() ? nullptr : &m_room.nodes[*found]);
        // Each repair marks the room as changed, so the repaired nodes are written back by the
        // save below.
        if (!node.hasRequiredChannelLocations()) {
            node = node.copyWith({.channelLocations = node.generateDefaultChannels()});
            changed = true;
        }
        if (!node.serviceGeometry()) {
            node = node.copyWith({.serviceGeometry = node.segmentEndpoints()});
            changed = true;
        }
        if (node.kind() == LightDeviceKind::floorLamp && !node.hasHueF2PhysicalProfile())
            changed = true;
        // Every node passes through the profile step, but only a floor lamp lacking the profile
        // counts as a change.
        nodes.push_back(node.withHueF2PhysicalProfile());
    }
    m_room = m_room.copyWith(std::move(nodes));
    emit roomModelChanged();
    if (changed)
        saveLayout();
    const QString previous = selectedNodeId();
    // The selection is kept if its node still exists and cleared otherwise; selectNode
    // resynchronises the preview in both cases.
    selectNode(indexOf(previous) >= 0 ? previous : QString());
    emit roomLoaded();
}

IsometricLightNode EntertainmentSpaceController::nodeForDevice(const BleDevice& device, int index,
                                                               const LayoutDevicePlacement* p,
                                                               const IsometricLightNode* existing) const
{
    const PlacedDevice placed = placedDevice(device);
    if (existing) {
        // Without a stored placement an existing node only has its device details refreshed and
        // keeps its edited state.
        if (!p)
            return existing->copyWith({.device = placed});
        NodeChanges changes{.device = placed,
                            .position = positionFromPlacement(*p),
                            .channelLocations = channelsFromPlacement(device.id(), *p),
                            .physicalSegments = segmentsFromPlacement(*p),
                            .mountingPose = p->mountingPose,
                            .planarHeading = p->planarHeading,
                            .isCableNear = p->isCableNear};
        // The geometry is overwritten only when the placement has one; an empty stored service id
        // keeps the node's existing one.
        if (p->serviceGeometry) {
            changes.serviceGeometry = geometryFromPlacement(*p);
            if (!p->serviceGeometry->serviceId.isEmpty())
                changes.serviceId = p->serviceGeometry->serviceId;
        }
        return existing->copyWith(changes);
    }
    IsometricLightNode::Fields f;
    f.device = placed;
    const auto& info = device.deviceInfo();
    // The model-number check ignores case, so "P1" and "p1" both mark a TV strip.
    if (info && info->modelNumber.toLower().contains(QLatin1String("p1")))
        f.kind = LightDeviceKind::tvLightstrip;
    else
        f.kind = isStripLike(device) ? LightDeviceKind::lightstrip : LightDeviceKind::floorLamp;
    // The TV strip always starts at its fixed anchor, whatever position was stored.
    if (f.kind == LightDeviceKind::tvLightstrip)
        f.position = IsometricLightNode::kTvStripAnchor;
    else if (p)
        f.position = positionFromPlacement(*p);
    else
        f.position = {std::clamp(-0.4 + 0.4 * index, -1.8, 1.8), index % 2 == 0 ? -0.2 : 0.2, 0};
    f.mountingPose = p ? p->mountingPose : isStripLike(device) ? LayoutMountingPose::planar : LayoutMountingPose::upright;
    f.planarHeading = p ? p->planarHeading : LayoutPlanarHeading::xAxis;
    f.isCableNear = p ? p->isCableNear : true;
    if (p) {
        f.channelLocations = channelsFromPlacement(device.id(), *p);
        f.serviceGeometry = geometryFromPlacement(*p);
        if (p->serviceGeometry && !p->serviceGeometry->serviceId.isEmpty())
            f.serviceId = p->serviceGeometry->serviceId;
        f.physicalSegments = segmentsFromPlacement(*p);
    }
    return IsometricLightNode(std::move(f));
}

qsizetype EntertainmentSpaceController::indexOf(const QString& id) const
{
    // The search is linear and the first match wins; an empty id never matches.
    if (id.isEmpty())
        return -1;
    for (qsizetype i = 0; i < qsizetype(m_room.nodes.size()); ++i) {
        if (m_room.nodes[i].id() == id)
            return i;
    }
    return -1;
}

std::optional<IsometricLightNode> EntertainmentSpaceController::nodeById(const QString& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_room.nodes[i];
}

void EntertainmentSpaceController::setActiveTab(int tab)
{
    if (m_activeTab == tab)
        return;
    m_activeTab = tab;
    emit activeTabChanged();
}

void EntertainmentSpaceController::setIsDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    emit isDraggingChanged();
}

void EntertainmentSpaceController::selectNode(const QString& id)
{
    // An unknown non-empty id is ignored; an empty id clears the selection.
    if (!id.isEmpty() && indexOf(id) < 0)
        return;
    const std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    if (next != m_selectedNodeId) {
        m_selectedNodeId = next;
        emit selectedNodeIdChanged();  // its watcher synchronises the preview
        return;
    }
    // Reselecting the same node emits no signal, so the preview is resynchronised directly.
    syncSpatialPreviewColors();
}

void EntertainmentSpaceController::updatePositionPlanarDelta(double dx, double dy, double width, double height)
{
    // Converts a screen drag in the item's width and height into a move on the room's floor plane.
    moveSelectedBy(IsometricProjection::unprojectPlanarDelta(dx, dy, width, height));
}

void EntertainmentSpaceController::updateHeightZDelta(double dy, double height)
{
    // A vertical drag changes only the height (z).
    moveSelectedBy({0, 0, IsometricProjection::unprojectHeightDelta(dy, height)});
}

void EntertainmentSpaceController::moveSelectedBy(const Vector3D& delta)
{
    const qsizetype i = indexOf(selectedNodeId());
    if (i < 0)
        return;
    const IsometricLightNode& node = m_room.nodes[i];
    // The TV strip has a fixed place: the page shakes it instead.
    if (node.kind() == LightDeviceKind::tvLightstrip) {
        ++m_shakeTick;
        emit shakeTickChanged();
        return;
    }
    // The node decides where the move may land; if it yields no node the move is dropped and
    // nothing is saved.
    const PlacementResult placed = node.constrainTo(node.position() + delta);
    if (placed.node)
        applyEdit(i, *placed.node);
}

void EntertainmentSpaceController::updateMountingPose(const QString& id, LayoutMountingPose pose)
{
    replaceConstrained(id, {.mountingPose = pose});
}

void EntertainmentSpaceController::updatePlanarHeading(const QString& id, LayoutPlanarHeading heading)
{
    replaceConstrained(id, {.planarHeading = heading});
}

void EntertainmentSpaceController::replaceConstrained(const QString& id, const NodeChanges& changes)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    const IsometricLightNode& node = m_room.nodes[i];
    IsometricLightNode changed = node.copyWith(changes);
    // A strip's channels and segment run along the axis it had: turned
    // upright or to the other heading, it is laid out along its new one
    // (kept as they were, the choice would change neither the room nor the
    // colours the strip's segments receive).
    const bool turned = changed.kind() == LightDeviceKind::lightstrip &&
                        (changed.mountingPose() != node.mountingPose() || changed.planarHeading() != node.planarHeading());
    // Example: a planar strip switched from the x heading to the other heading has its channels
    // and segment laid out again along the new axis.
    if (turned)
        changed = changed.laidOutOnItsAxis();
    // Moved back into the room, its channels go along with its geometry.
    const PlacementResult placed = changed.constrainTo();
    if (placed.node)
        applyEdit(i, *placed.node);
}

void EntertainmentSpaceController::updateCableNear(const QString& id, bool value)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    // The cable flag is set without constraining the node, since it does not change any position.
    applyEdit(i, m_room.nodes[i].copyWith({.isCableNear = value}));
}

void EntertainmentSpaceController::applyEdit(qsizetype index, const IsometricLightNode& node)
{
    updateNodeAtIndex(index, node);
    // Must follow updateNodeAtIndex, because layoutFromNodes reads the room that was just
    // replaced.
    saveLayout();
    syncSpatialPreviewColors();
}

void EntertainmentSpaceController::updateNodeAtIndex(qsizetype index, const IsometricLightNode& node)
{
    // The index must be valid; every caller passes a result of indexOf that has already been
    // checked.
    std::vector<IsometricLightNode> nodes = m_room.nodes;
    nodes[index] = node;
    m_room = m_room.copyWith(std::move(nodes));
    emit roomModelChanged();
}

DesktopRhythmLayout EntertainmentSpaceController::layoutFromNodes() const
{
    std::vector<LayoutDevicePlacement> placements;
    std::vector<LayoutLogicalChannel> logical;
    QHash<int, size_t> logicalIndex;
    for (const IsometricLightNode& node : m_room.nodes) {
        bool clamped = false;
        LayoutDevicePlacement p;
        p.deviceId = node.id();
        p.position = roomPosition(node.position(), clamped);
        p.mountingPose = node.mountingPose();
        p.planarHeading = node.planarHeading();
        p.isCableNear = node.isCableNear();
        if (const auto& g = node.serviceGeometry()) {
            // The geometry stores an empty service id when the node has none, while the channel
            // members below use the local fallback id.
            LayoutServiceGeometry geometry{node.serviceId().value_or(QString()), roomPosition(g->start, clamped),
                                           roomPosition(g->end, clamped), {}};
            for (const PhysicalSegmentDescriptor& s : node.physicalSegments())
                geometry.physicalSegments.push_back({s.start, s.length});
            p.serviceGeometry = std::move(geometry);
        }
        const QString serviceId = node.serviceId().value_or(node.id() + QStringLiteral(":local-service"));
        for (const SpatialLightChannel& c : node.channels()) {
            const LayoutRoomPosition at = roomPosition(c.position, clamped);
            p.channels.push_back({c.channelId, c.index, at, c.logicalChannelId});
            if (!c.logicalChannelId)
                continue;
            // Channels that share a logical id form one logical channel positioned at the first
            // such channel. Example: two lights each with logical channel 3 give one entry with
            // two members.
            const auto found = logicalIndex.constFind(*c.logicalChannelId);
            if (found == logicalIndex.constEnd()) {
                logicalIndex.insert(*c.logicalChannelId, logical.size());
                logical.push_back({*c.logicalChannelId, at, {}});
            }
            logical[logicalIndex.value(*c.logicalChannelId)].members.push_back({serviceId, c.index});
        }
        if (clamped)
            log(QStringLiteral("Points of ") + node.id() + QStringLiteral(" outside the room were moved onto its walls"));
        placements.push_back(std::move(p));
    }
    return DesktopRhythmLayout(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), std::move(placements),
                               std::move(logical));
}

void EntertainmentSpaceController::saveLayout()
{
    try {
        // Each save carries the wall-clock time and the scope of the devices it covers.
        m_saves->enqueue({layoutFromNodes(), Clock::instance().wallClockMs(), m_scopedDeviceIds});
    } catch (const std::exception& error) {
        log(QStringLiteral("The layout was not saved: ") + QString::fromUtf8(error.what()));
    }
}

void EntertainmentSpaceController::syncSpatialPreviewColors()
{
    LayoutPreviewColorIntent intent;
    for (const IsometricLightNode& node : m_room.nodes) {
        QList<quint32> points;
        if (m_selectedNodeId && node.id() == *m_selectedNodeId) {
            // The selected node shows five points in the selection colour instead of its
            // calibration colours.
            points = QList<quint32>(5, kSelectedColor);
        } else {
            for (quint32 color : SpatialCalibrationCalculator::calculatePointColors(node, m_activeTab))
                points.append(color);
        }
        if (!points.isEmpty())
            intent.colors.insert(node.id(), points.at(points.size() / 2));
        intent.pointColors.insert(node.id(), std::move(points));
    }
    m_preview->submit(std::move(intent));
}

std::shared_ptr<EntertainmentSpaceController> EntertainmentSpaceController::create(
    std::optional<QSet<QString>> scopedDeviceIds, EntertainmentSpaceType spaceType)
{
    // Deleted from the event loop: the page may still read it while it leaves.
    std::shared_ptr<EntertainmentSpaceController> controller(
        new EntertainmentSpaceController(std::move(scopedDeviceIds), spaceType), [](EntertainmentSpaceController* c) {
            // Closing happens first, so the lights are restored before the object is scheduled for
            // deletion.
            c->onClose();
            c->deleteLater();
        });
    // Runs after construction so the deleter is already attached if loading starts closing work.
    controller->onInit();
    return controller;
}

void EntertainmentSpaceBinding::dependencies(RouteBindingScope& scope)
{
    // Uses create's default arguments for the scope and the space type.
    scope.lazyPut<EntertainmentSpaceController>([] { return EntertainmentSpaceController::create(); });
}

std::function<void(RouteBindingScope&)> EntertainmentSpaceBinding::scoped(QSet<QString> deviceIds,
                                                                         EntertainmentSpaceType spaceType)
{
    // The ids are copied into the binding, so every controller it creates gets its own copy of the
    // same set.
    return [deviceIds = std::move(deviceIds), spaceType](RouteBindingScope& scope) {
        scope.lazyPut<EntertainmentSpaceController>(
            [deviceIds, spaceType] { return EntertainmentSpaceController::create(deviceIds, spaceType); });
    };
}

}  // namespace quorvel

#include "moc_entertainment_space_controller.cpp"
