/*
 * Works out where a light's channels sit in a room that spans -1 to 1 on each axis, the segment
 * the light covers, how far it reaches from its centre, and where it may be placed. Nodes never
 * change: copyWith builds every altered node, carrying stored channels and geometry along with a
 * move or laying out default channels. constrainTo measures the reach with halfOccupancy, which
 * rests on segmentEndpoints. It then clamps the centre so the whole light stays inside and hands
 * the result to snapNearestWall.
 */
#include "features/entertainment_space/models/entertainment_room_model.h"

#include "core/ble/strip_length.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel {

namespace {

// At or below this gap, two channels count as coincident and no line is derived from them.
constexpr double kDegenerateSpacing = 1e-6;
// Allowed difference between the two channel gaps, and allowed cross-product length, for three
// channels to count as evenly spaced on one line.
constexpr double kLineTolerance = 1e-4;
constexpr double kProfileTolerance = 1e-6;

// Index 0 is x, 1 is y and any other value is z; this lets snapNearestWall loop over the axes.
double& axis(Vector3D& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

double axis(const Vector3D& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

}  // namespace

const std::vector<PhysicalSegmentDescriptor>& IsometricLightNode::floorLampSections()
{
    // Three consecutive runs, each starting where the one before ended; built once, on first use.
    static const std::vector<PhysicalSegmentDescriptor> sections{{0, 3}, {3, 4}, {7, 3}};
    return sections;
}

QString IsometricLightNode::channelIdFor(const QString& deviceId, int index)
{
    return deviceId + QLatin1Char(':') + QString::number(index);
}

int IsometricLightNode::requiredChannelCount() const
{
    // A positive reported count wins; otherwise a TV strip gets 7 channels and every other kind
    // gets 3.
    if (m.device.rhythmSegmentCount > 0)
        return m.device.rhythmSegmentCount;
    return m.kind == LightDeviceKind::tvLightstrip ? 7 : 3;
}

double IsometricLightNode::physicalLengthMeters() const
{
    switch (m.kind) {
    case LightDeviceKind::floorLamp:
        return kFloorLampLength;
    case LightDeviceKind::deskLamp:
        return kDeskLampLength;
    case LightDeviceKind::lightstrip:
    case LightDeviceKind::tvLightstrip:
        break;
    }
    // Lamps have fixed lengths; strips use their reported length in units, or the fallback when
    // that length is 0 or less.
    return m.device.stripTotalLength > 0 ? m.device.stripTotalLength * kStripLengthUnitMetres : kStripFallbackLength;
}

std::vector<SpatialLightChannel> IsometricLightNode::channels() const
{
    // Stored channels are returned as they are, even when their count differs from
    // requiredChannelCount.
    if (!m.channelLocations.empty())
        return m.channelLocations;
    return {SpatialLightChannel{m.device.id, channelIdFor(m.device.id, 0), 0, m.position, std::nullopt}};
}

std::vector<Vector3D> IsometricLightNode::getSegmentWorldPositions() const
{
    std::vector<Vector3D> points;
    for (const SpatialLightChannel& channel : channels())
        points.push_back(channel.position);
    return points;
}

bool IsometricLightNode::hasRequiredChannelLocations() const
{
    const int n = requiredChannelCount();
    if (int(m.channelLocations.size()) != n)
        return false;
    for (int i = 0; i < n; ++i) {
        const SpatialLightChannel& c = m.channelLocations[i];
        // Channels out of index order, with a foreign id or with a non-finite position make the
        // stored set incomplete.
        if (c.index != i || c.channelId != channelIdFor(m.device.id, i) || !c.position.isFinite())
            return false;
    }
    return true;
}

bool IsometricLightNode::hasHueF2PhysicalProfile() const
{
    // No kind is checked: any node whose geometry has the floor lamp's length and whose sections
    // match exactly has the profile.
    return m.serviceGeometry && std::abs(m.serviceGeometry->length() - kFloorLampLength) < kProfileTolerance &&
           m.physicalSegments == floorLampSections();
}

std::vector<SpatialLightChannel> IsometricLightNode::generateDefaultChannels(std::optional<Vector3D> origin) const
{
    const int n = requiredChannelCount();
    std::vector<SpatialLightChannel> result;
    result.reserve(n);
    const auto add = [&](int i, const Vector3D& p) {
        result.push_back(SpatialLightChannel{m.device.id, channelIdFor(m.device.id, i), i, p, std::nullopt});
    };
    if (m.serviceGeometry) {
        const Vector3D span = m.serviceGeometry->end - m.serviceGeometry->start;
        for (int i = 0; i < n; ++i)
            add(i, m.serviceGeometry->start + span.scale((i + 0.5) / n));
        return result;
    }
    const Vector3D from = origin.value_or(m.position);
    Vector3D direction;
    // Lamps and upright lights run vertically; planar lights follow their heading.
    if (m.kind == LightDeviceKind::floorLamp || m.kind == LightDeviceKind::deskLamp ||
        m.mountingPose == LayoutMountingPose::upright)
        direction = {0, 0, 1};
    else
        direction = m.planarHeading == LayoutPlanarHeading::xAxis ? Vector3D{1, 0, 0} : Vector3D{0, 1, 0};
    if (!m.isCableNear)
        direction = direction.scale(-1);
    // A single channel sits at the origin, which also avoids dividing by n - 1 = 0.
    if (n == 1) {
        add(0, from);
        return result;
    }
    for (int i = 0; i < n; ++i)
        add(i, from + direction.scale(-kDefaultChannelHalfSpan + 2 * kDefaultChannelHalfSpan * i / (n - 1)));
    return result;
}

std::optional<DerivedChannelLine> IsometricLightNode::derivedChannelLine() const
{
    const std::vector<Vector3D> p = getSegmentWorldPositions();
    if (p.size() != 3)
        return std::nullopt;
    const double a = (p[1] - p[0]).length();
    const double b = (p[2] - p[1]).length();
    // Requires a real gap, two equal gaps and points on one line (near-zero cross product);
    // otherwise no line is derived.
    if (a <= kDegenerateSpacing || std::abs(a - b) > kLineTolerance ||
        (p[1] - p[0]).cross(p[2] - p[0]).length() > kLineTolerance)
        return std::nullopt;
    return DerivedChannelLine{p[0], p[2], (p[2] - p[0]).normalized(), a};
}

LightSegment IsometricLightNode::segmentEndpoints() const
{
    // Service geometry comes first, then a derived line, then default channels. Channels are
    // treated as part centres, so the ends extend half a gap beyond the outer ones: -0.4, 0, 0.4
    // gives -0.6 to 0.6.
    if (m.serviceGeometry)
        return *m.serviceGeometry;
    if (const auto line = derivedChannelLine()) {
        const Vector3D half = line->direction.scale(line->spacing / 2);
        return {line->first - half, line->last + half};
    }
    const std::vector<SpatialLightChannel> c = generateDefaultChannels(m.position);
    const Vector3D first = c.front().position;
    const Vector3D last = c.back().position;
    if (c.size() == 1)
        return {first, first};
    const Vector3D direction = (last - first).normalized();
    // Half a gap: 7 channels spread over 0.8 give h = 0.8 / 12, about 0.067.
    const double h = (last - first).length() / (2.0 * double(c.size() - 1));
    return {first - direction.scale(h), last + direction.scale(h)};
}

Vector3D IsometricLightNode::halfOccupancy() const
{
    const LightSegment segment = segmentEndpoints();
    std::vector<Vector3D> points{m.position, segment.start, segment.end};
    // With geometry, the geometry alone sets the extent; without it, every channel counts too.
    if (!m.serviceGeometry) {
        for (const Vector3D& p : getSegmentWorldPositions())
            points.push_back(p);
    }
    Vector3D h;
    for (const Vector3D& p : points) {
        h.x = std::max(h.x, std::abs(p.x - m.position.x));
        h.y = std::max(h.y, std::abs(p.y - m.position.y));
        h.z = std::max(h.z, std::abs(p.z - m.position.z));
    }
    return h;
}

PlacementResult IsometricLightNode::constrainTo(std::optional<Vector3D> requestedPosition) const
{
    if (m.kind == LightDeviceKind::tvLightstrip)
        return {copyWith({.position = kTvStripAnchor})};
    const Vector3D target = requestedPosition.value_or(m.position);
    if (!isValid() || !target.isFinite())
        return {};
    const Vector3D h = halfOccupancy();
    // A light reaching more than 1 from its centre on any axis cannot fit inside -1..1, so it is
    // rejected.
    if (h.x > 1.0 || h.y > 1.0 || h.z > 1.0)
        return {};
    // A box for the centre that keeps the whole reach inside the room: with h.z = 0.77, z must lie
    // in -0.23..0.23.
    const Vector3D minimum{-1 + h.x, -1 + h.y, -1 + h.z};
    const Vector3D maximum{1 - h.x, 1 - h.y, 1 - h.z};
    const Vector3D clamped{std::clamp(target.x, minimum.x, maximum.x), std::clamp(target.y, minimum.y, maximum.y),
                           std::clamp(target.z, minimum.z, maximum.z)};
    // Snapping measures against the shrunk box, so a snapped light's extent touches the wall.
    return {copyWith({.position = snapNearestWall(clamped, minimum, maximum)})};
}

Vector3D snapNearestWall(const Vector3D& point, const Vector3D& minimum, const Vector3D& maximum)
{
    struct Candidate {
        int axis;
        double distance;
        double wall;
    };
    std::array<Candidate, 6> candidates{};
    for (int i = 0; i < 3; ++i) {
        candidates[2 * i] = {i, std::abs(axis(point, i) - axis(minimum, i)), axis(minimum, i)};
        candidates[2 * i + 1] = {i, std::abs(axis(point, i) - axis(maximum, i)), axis(maximum, i)};
    }
    // Listed by axis, minimum first: a stable sort keeps that order for ties.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    const Candidate& nearest = candidates.front();
    // Only the nearest wall can snap, and only one coordinate changes: x = 0.97 with a maximum of
    // 1 is 0.03 away, within 0.035, so x becomes 1.
    if (nearest.distance > IsometricLightNode::kWallSnapDistance)
        return point;
    Vector3D snapped = point;
    axis(snapped, nearest.axis) = nearest.wall;
    return snapped;
}

IsometricLightNode IsometricLightNode::withHueF2PhysicalProfile() const
{
    // Only floor lamps change; a lamp that already has the profile comes back as it is.
    if (m.kind != LightDeviceKind::floorLamp || hasHueF2PhysicalProfile())
        return *this;
    const Vector3D centre = m.serviceGeometry ? m.serviceGeometry->midpoint() : m.position;
    // The limit plus the half length is exactly 1, so both ends of the lamp stay within -1..1.
    const double cz = std::clamp(centre.z, -kFloorLampCentreLimit, kFloorLampCentreLimit);
    return copyWith({.position = Vector3D{centre.x, centre.y, cz},
                     .serviceGeometry = LightSegment{{centre.x, centre.y, cz - kFloorLampHalfLength},
                                                     {centre.x, centre.y, cz + kFloorLampHalfLength}},
                     .physicalSegments = floorLampSections()});
}

IsometricLightNode IsometricLightNode::copyWith(const NodeChanges& c) const
{
    const Vector3D newPosition = c.position.value_or(m.position);
    // The shift from the old position, applied to any geometry and stored channels the change does
    // not replace.
    const Vector3D delta = newPosition - m.position;
    Fields f = m;
    f.device = c.device.value_or(m.device);
    f.position = newPosition;
    // Given geometry replaces the old one as it is; otherwise the old geometry is shifted by the
    // move.
    if (c.serviceGeometry)
        f.serviceGeometry = c.serviceGeometry;
    else if (m.serviceGeometry)
        f.serviceGeometry = LightSegment{m.serviceGeometry->start + delta, m.serviceGeometry->end + delta};
    f.serviceId = c.serviceId ? c.serviceId : m.serviceId;
    f.physicalSegments = c.physicalSegments.value_or(m.physicalSegments);
    f.mountingPose = c.mountingPose.value_or(m.mountingPose);
    f.planarHeading = c.planarHeading.value_or(m.planarHeading);
    f.isCableNear = c.isCableNear.value_or(m.isCableNear);

    if (c.channelLocations) {
        f.channelLocations = *c.channelLocations;
    } else if (!m.channelLocations.empty()) {
        // Stored channels move with the light, as its geometry does: every
        // light placed here has both (the room gives them on loading), and
        // channels left behind would take their colours from where the light
        // no longer is.
        for (SpatialLightChannel& channel : f.channelLocations)
            channel.position = channel.position + delta;
    } else if (f.mountingPose == m.mountingPose && f.planarHeading == m.planarHeading && f.isCableNear == m.isCableNear) {
        // With pose, heading and cable side unchanged, the defaults come from this node's layout
        // at the new position.
        f.channelLocations = generateDefaultChannels(newPosition);
    } else {
        // When pose, heading or cable side changes, the channels are laid out along the new axis
        // instead of across the old geometry; f itself keeps its geometry.
        Fields axisLayout = f;
        axisLayout.serviceGeometry.reset();
        f.channelLocations = IsometricLightNode(std::move(axisLayout)).generateDefaultChannels(newPosition);
    }
    return IsometricLightNode(std::move(f));
}

IsometricLightNode IsometricLightNode::laidOutOnItsAxis() const
{
    Fields f = m;
    // Both are cleared first so the defaults follow the axis around the position and not any old
    // geometry or stored channels.
    f.serviceGeometry.reset();
    f.channelLocations.clear();
    f.channelLocations = IsometricLightNode(f).generateDefaultChannels();
    // Computed after the channels, so the geometry is the span those channels cover.
    f.serviceGeometry = IsometricLightNode(f).segmentEndpoints();
    return IsometricLightNode(std::move(f));
}

bool IsometricLightNode::operator==(const IsometricLightNode& o) const
{
    // Every field takes part, so nodes that differ only in channels or geometry are not equal.
    return m.device == o.m.device && m.kind == o.m.kind && m.position == o.m.position &&
           m.channelLocations == o.m.channelLocations && m.serviceGeometry == o.m.serviceGeometry &&
           m.serviceId == o.m.serviceId && m.physicalSegments == o.m.physicalSegments &&
           m.mountingPose == o.m.mountingPose && m.planarHeading == o.m.planarHeading && m.isCableNear == o.m.isCableNear;
}

}  // namespace quorvel
