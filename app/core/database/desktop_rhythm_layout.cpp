/*
 * Validates desktop rhythm layouts. Each geometry type checks that its coordinates are finite and
 * lie within -1 to 1. A device placement also rejects a repeated channel id or channel index. The
 * DesktopRhythmLayout constructor validates every placement and logical channel and records each
 * one's vector position in a hash keyed by device id or channel id, throwing InvalidArgumentError
 * on the first bad or duplicate entry. The pose and heading helpers map the enums to and from the
 * strings stored in the placements table.
 */
#include "core/database/desktop_rhythm_layout.h"

#include "core/database/database_errors.h"

#include <QSet>

#include <cmath>

namespace quorvel {
namespace {

bool inUnitRange(double value)
{
    // Bounds are inclusive: -1.0 and 1.0 pass, while 1.0001, NaN and infinities fail.
    return std::isfinite(value) && value >= -1.0 && value <= 1.0;
}

} // namespace

bool LayoutRoomPosition::isValid() const
{
    return inUnitRange(x) && inUnitRange(y) && inUnitRange(z);
}

bool LayoutServiceGeometry::isValid() const
{
    if (!start.isValid() || !end.isValid())
        return false;
    // An empty segment list passes.
    for (const LayoutPhysicalSegment& segment : physicalSegments) {
        if (!segment.isValid())
            return false;
    }
    return true;
}

bool LayoutChannelLocation::isValid() const
{
    // Index 0 is valid; only an empty id or a negative index is rejected.
    return !channelId.isEmpty() && channelIndex >= 0 && mixerPosition.isValid();
}

bool LayoutLogicalChannel::isValid() const
{
    // Negative ids are rejected, and a channel with no members is still valid.
    if (channelId < 0 || !mixerPosition.isValid())
        return false;
    for (const LayoutLogicalChannelMember& member : members) {
        if (!member.isValid())
            return false;
    }
    return true;
}

bool LayoutDevicePlacement::isValid() const
{
    if (deviceId.isEmpty() || !position.isValid())
        return false;
    // Geometry is optional, and only geometry that is present is checked.
    if (serviceGeometry && !serviceGeometry->isValid())
        return false;
    for (const LayoutChannelLocation& channel : channels) {
        if (!channel.isValid())
            return false;
    }
    // Ids and indexes are checked separately. Channels ("a", 0) and ("b", 0) fail on the repeated
    // index even though their ids differ.
    QSet<QString> ids;
    QSet<int> indexes;
    for (const LayoutChannelLocation& channel : channels) {
        if (ids.contains(channel.channelId))
            return false;
        ids.insert(channel.channelId);
    }
    for (const LayoutChannelLocation& channel : channels) {
        if (indexes.contains(channel.channelIndex))
            return false;
        indexes.insert(channel.channelIndex);
    }
    return true;
}

QString layoutMountingPoseName(LayoutMountingPose pose)
{
    // Any value other than upright is written as "planar".
    return pose == LayoutMountingPose::upright ? QStringLiteral("upright") : QStringLiteral("planar");
}

std::optional<LayoutMountingPose> layoutMountingPoseFromName(const QString& name)
{
    // Comparisons are exact and case-sensitive, so "Planar" yields nullopt.
    if (name == QLatin1String("planar"))
        return LayoutMountingPose::planar;
    if (name == QLatin1String("upright"))
        return LayoutMountingPose::upright;
    return std::nullopt;
}

QString layoutPlanarHeadingName(LayoutPlanarHeading heading)
{
    // Any value other than yAxis is written as "xAxis".
    return heading == LayoutPlanarHeading::yAxis ? QStringLiteral("yAxis") : QStringLiteral("xAxis");
}

std::optional<LayoutPlanarHeading> layoutPlanarHeadingFromName(const QString& name)
{
    if (name == QLatin1String("xAxis"))
        return LayoutPlanarHeading::xAxis;
    if (name == QLatin1String("yAxis"))
        return LayoutPlanarHeading::yAxis;
    return std::nullopt;
}

DesktopRhythmLayout::DesktopRhythmLayout(QString sessionId, std::vector<LayoutDevicePlacement> placements,
                                         std::vector<LayoutLogicalChannel> logicalChannels)
    : m_sessionId(std::move(sessionId)),
      m_placements(std::move(placements)),
      m_logicalChannels(std::move(logicalChannels))
{
    // Members are moved in first, so validation inspects the stored vectors and the recorded
    // positions index into them.
    for (qsizetype i = 0; i < qsizetype(m_placements.size()); ++i) {
        const LayoutDevicePlacement& placement = m_placements[size_t(i)];
        if (!placement.isValid()) {
            throw InvalidArgumentError(QStringLiteral("LayoutDevicePlacement(deviceId: %1)").arg(placement.deviceId),
                                       QStringLiteral("placements"),
                                       QStringLiteral("Each placement must have a device id and valid room coordinates."));
        }
        // A placement with an already-seen device id throws even if it is valid on its own.
        if (m_placementIndex.contains(placement.deviceId)) {
            throw InvalidArgumentError(placement.deviceId, QStringLiteral("placements"),
                                       QStringLiteral("Only one placement is allowed for each device in a session."));
        }
        m_placementIndex.insert(placement.deviceId, i);
    }
    for (qsizetype i = 0; i < qsizetype(m_logicalChannels.size()); ++i) {
        const LayoutLogicalChannel& channel = m_logicalChannels[size_t(i)];
        // An invalid channel and a repeated channel id throw the same error.
        if (!channel.isValid() || m_logicalChannelIndex.contains(channel.channelId)) {
            throw InvalidArgumentError(QStringLiteral("LayoutLogicalChannel(channelId: %1)").arg(channel.channelId),
                                       QStringLiteral("logicalChannels"),
                                       QStringLiteral("Logical channel ids must be unique with valid mixer coordinates."));
        }
        m_logicalChannelIndex.insert(channel.channelId, i);
    }
}

const LayoutDevicePlacement* DesktopRhythmLayout::placementFor(const QString& deviceId) const
{
    const auto it = m_placementIndex.constFind(deviceId);
    // Returns a pointer into m_placements, or null when the device has no placement in this
    // layout.
    return it == m_placementIndex.constEnd() ? nullptr : &m_placements[size_t(*it)];
}

LayoutRoomPosition DesktopRhythmLayout::mixerPositionFor(const LayoutChannelLocation& location) const
{
    // A location without a logical channel uses its own mixer position.
    if (!location.logicalChannelId)
        return location.mixerPosition;
    const auto it = m_logicalChannelIndex.constFind(*location.logicalChannelId);
    // An unknown logical channel id falls back to the location's own mixer position rather than
    // failing.
    return it == m_logicalChannelIndex.constEnd() ? location.mixerPosition : m_logicalChannels[size_t(*it)].mixerPosition;
}

} // namespace quorvel
