#pragma once

#include "core/database/desktop_rhythm_layout.h"
#include "features/entertainment_space/models/vector3d.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

enum class LightDeviceKind { lightstrip = 0, floorLamp = 1, deskLamp = 2, tvLightstrip = 3 };
enum class EntertainmentSpaceType { tv = 0, music = 1 };

// The room's physical size; nothing converts with it.
struct RoomPhysicalDimensions {
    double widthMeters = 4.0;
    double depthMeters = 4.0;
    double heightMeters = 2.4;

    bool isValid() const { return widthMeters > 0 && depthMeters > 0 && heightMeters > 0; }
    bool operator==(const RoomPhysicalDimensions&) const = default;
};

// What the room needs of a light, taken from it each time the room is built.
struct PlacedDevice {
    QString id;
    QString name;
    // Reported rhythm segments; 0 or less when unknown.
    int rhythmSegmentCount = 0;
    // Reported strip length in units of 12.5 cm; 0 or less when unknown.
    int stripTotalLength = 0;

    bool operator==(const PlacedDevice&) const = default;
};

// One addressable part of a light (one rhythm segment).
struct SpatialLightChannel {
    QString deviceId;
    QString channelId;  // "<device id>:<index>"
    int index = 0;
    Vector3D position;
    std::optional<int> logicalChannelId;

    SpatialLightChannel withPosition(const Vector3D& p) const
    {
        SpatialLightChannel c = *this;
        c.position = p;
        return c;
    }
    bool operator==(const SpatialLightChannel&) const = default;
};

struct LightSegment {
    Vector3D start;
    Vector3D end;

    double length() const { return (end - start).length(); }
    Vector3D midpoint() const { return (start + end).scale(0.5); }
    bool operator==(const LightSegment&) const = default;
};

// A run of consecutive pixels forming one physical section of a light.
struct PhysicalSegmentDescriptor {
    int start = 0;
    int length = 0;
    bool operator==(const PhysicalSegmentDescriptor&) const = default;
};

struct DerivedChannelLine {
    Vector3D first;
    Vector3D last;
    Vector3D direction;  // unit, first to last
    double spacing = 0;
};

class IsometricLightNode;
struct PlacementResult;

// What a node's copy changes; absent fields keep the node's own.
struct NodeChanges {
    std::optional<PlacedDevice> device{};
    std::optional<Vector3D> position{};
    std::optional<std::vector<SpatialLightChannel>> channelLocations{};
    std::optional<LightSegment> serviceGeometry{};
    std::optional<QString> serviceId{};
    std::optional<std::vector<PhysicalSegmentDescriptor>> physicalSegments{};
    std::optional<LayoutMountingPose> mountingPose{};
    std::optional<LayoutPlanarHeading> planarHeading{};
    std::optional<bool> isCableNear{};
};

// One light placed in the room. Immutable: every change is a copy.
class IsometricLightNode {
public:
    static constexpr Vector3D kTvStripAnchor{0, 0.8, 0};
    static constexpr double kWallSnapDistance = 0.035;
    static constexpr double kDefaultChannelHalfSpan = 0.4;
    static constexpr double kFloorLampLength = 1.53996;
    static constexpr double kFloorLampHalfLength = 0.76998;
    static constexpr double kFloorLampCentreLimit = 0.23002;
    static constexpr double kDeskLampLength = 1.08;
    static constexpr double kStripFallbackLength = 1.5;
    static const std::vector<PhysicalSegmentDescriptor>& floorLampSections();

    struct Fields {
        PlacedDevice device;
        LightDeviceKind kind = LightDeviceKind::lightstrip;
        Vector3D position;
        std::vector<SpatialLightChannel> channelLocations;
        std::optional<LightSegment> serviceGeometry;
        std::optional<QString> serviceId;
        std::vector<PhysicalSegmentDescriptor> physicalSegments;
        LayoutMountingPose mountingPose = LayoutMountingPose::planar;
        LayoutPlanarHeading planarHeading = LayoutPlanarHeading::xAxis;
        bool isCableNear = true;
    };

    explicit IsometricLightNode(Fields fields) : m(std::move(fields)) {}

    const PlacedDevice& device() const { return m.device; }
    const QString& id() const { return m.device.id; }
    const QString& name() const { return m.device.name; }
    LightDeviceKind kind() const { return m.kind; }
    const Vector3D& position() const { return m.position; }
    const std::vector<SpatialLightChannel>& channelLocations() const { return m.channelLocations; }
    const std::optional<LightSegment>& serviceGeometry() const { return m.serviceGeometry; }
    const std::optional<QString>& serviceId() const { return m.serviceId; }
    const std::vector<PhysicalSegmentDescriptor>& physicalSegments() const { return m.physicalSegments; }
    LayoutMountingPose mountingPose() const { return m.mountingPose; }
    LayoutPlanarHeading planarHeading() const { return m.planarHeading; }
    bool isCableNear() const { return m.isCableNear; }

    bool isValid() const { return !m.device.id.isEmpty() && m.position.isFinite(); }
    bool isMultiChannel() const { return true; }
    int requiredChannelCount() const;
    double physicalLengthMeters() const;
    // The stored channels, or channel 0 at the light's position.
    std::vector<SpatialLightChannel> channels() const;
    std::vector<Vector3D> getSegmentWorldPositions() const;
    bool hasRequiredChannelLocations() const;
    bool hasHueF2PhysicalProfile() const;
    std::vector<SpatialLightChannel> generateDefaultChannels(std::optional<Vector3D> origin = std::nullopt) const;
    std::optional<DerivedChannelLine> derivedChannelLine() const;
    LightSegment segmentEndpoints() const;
    Vector3D halfOccupancy() const;
    // The node moved into the room (clamped, then snapped onto a wall close
    // by), or nothing when it cannot be placed there. A TV strip stays at
    // its anchor.
    PlacementResult constrainTo(std::optional<Vector3D> requestedPosition = std::nullopt) const;
    IsometricLightNode withHueF2PhysicalProfile() const;
    IsometricLightNode copyWith(const NodeChanges& changes) const;
    // The node's default channels laid out afresh on the axis of its pose,
    // heading and cable side around its position, and the segment they span
    // as its geometry.
    IsometricLightNode laidOutOnItsAxis() const;

    bool operator==(const IsometricLightNode& o) const;

private:
    static QString channelIdFor(const QString& deviceId, int index);
    Fields m;
};

// A requested placement: the moved node, or nothing when it was rejected.
struct PlacementResult {
    std::optional<IsometricLightNode> node;
};

// Replaces the one coordinate nearest a wall by that wall when it is within
// the snap distance; ties go to the lower axis, then the minimum wall.
Vector3D snapNearestWall(const Vector3D& point, const Vector3D& minimum, const Vector3D& maximum);

struct EntertainmentRoomModel {
    QString id;
    QString name;
    RoomPhysicalDimensions dimensions;
    QString backgroundAsset;
    std::vector<IsometricLightNode> nodes;
    EntertainmentSpaceType spaceType = EntertainmentSpaceType::tv;

    EntertainmentRoomModel copyWith(std::vector<IsometricLightNode> newNodes) const
    {
        EntertainmentRoomModel room = *this;
        room.nodes = std::move(newNodes);
        room.dimensions = {};
        return room;
    }
};

}  // namespace quorvel
