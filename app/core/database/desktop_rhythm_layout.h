#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// Value types of the desktop rhythm layout: where each light stands in a
// normalised room cube (every coordinate within [-1, 1]), how it is mounted,
// and where its channels sit in the mixer space. Saved one row per light in
// `desktop_rhythm_layout_placements`.

struct LayoutRoomPosition {
    double x = 0;
    double y = 0;
    double z = 0;

    // Each coordinate finite and within [-1, 1], ends included.
    bool isValid() const;
    bool operator==(const LayoutRoomPosition&) const = default;
};

// A run of consecutive points of a multi-point light.
struct LayoutPhysicalSegment {
    int start = 0;
    int length = 0;

    bool isValid() const { return start >= 0 && length > 0; }
    bool operator==(const LayoutPhysicalSegment&) const = default;
};

// The physical extent of a multi-point light, end to end.
struct LayoutServiceGeometry {
    QString serviceId{};
    LayoutRoomPosition start{};
    LayoutRoomPosition end{};
    std::vector<LayoutPhysicalSegment> physicalSegments{};

    bool isValid() const;
    bool operator==(const LayoutServiceGeometry&) const = default;
};

// One output channel of a light.
struct LayoutChannelLocation {
    QString channelId{};
    int channelIndex = 0;
    LayoutRoomPosition mixerPosition{};
    // The logical channel this channel is driven with, if any.
    std::optional<int> logicalChannelId{};

    bool isValid() const;
    bool operator==(const LayoutChannelLocation&) const = default;
};

struct LayoutLogicalChannelMember {
    QString serviceId{};
    int index = 0;

    bool isValid() const { return !serviceId.isEmpty() && index >= 0; }
    bool operator==(const LayoutLogicalChannelMember&) const = default;
};

// Several physical channels driven as one.
struct LayoutLogicalChannel {
    int channelId = 0;
    LayoutRoomPosition mixerPosition{};
    std::vector<LayoutLogicalChannelMember> members{};

    bool isValid() const;
    bool operator==(const LayoutLogicalChannel&) const = default;
};

// Stored by name: "planar", "upright".
enum class LayoutMountingPose { planar, upright };
// Stored by name: "xAxis", "yAxis".
enum class LayoutPlanarHeading { xAxis, yAxis };

QString layoutMountingPoseName(LayoutMountingPose pose);
std::optional<LayoutMountingPose> layoutMountingPoseFromName(const QString& name);
QString layoutPlanarHeadingName(LayoutPlanarHeading heading);
std::optional<LayoutPlanarHeading> layoutPlanarHeadingFromName(const QString& name);

// One light in the layout.
struct LayoutDevicePlacement {
    QString deviceId{};
    LayoutRoomPosition position{};
    LayoutMountingPose mountingPose = LayoutMountingPose::planar;
    LayoutPlanarHeading planarHeading = LayoutPlanarHeading::xAxis;
    bool isCableNear = false;
    // Absent for single-point lights.
    std::optional<LayoutServiceGeometry> serviceGeometry{};
    std::vector<LayoutChannelLocation> channels{};

    // A device id, a valid position, a valid geometry when present, valid
    // channels, and channel ids and channel indexes each unique.
    bool isValid() const;
    bool operator==(const LayoutDevicePlacement&) const = default;
};

// The layout of one session. Construction validates and indexes the
// placements (by light id) and the logical channels (by id), keeping the
// order given; invalid data throws InvalidArgumentError and no layout exists.
class DesktopRhythmLayout {
public:
    // The one session the app uses.
    static constexpr const char* kDefaultSessionId = "desktop-rhythm-default";

    DesktopRhythmLayout(QString sessionId, std::vector<LayoutDevicePlacement> placements,
                        std::vector<LayoutLogicalChannel> logicalChannels);

    const QString& sessionId() const { return m_sessionId; }
    // In the order given, not sorted.
    const std::vector<LayoutDevicePlacement>& placements() const { return m_placements; }
    const std::vector<LayoutLogicalChannel>& logicalChannels() const { return m_logicalChannels; }

    // The light's placement, or null; valid as long as the layout.
    const LayoutDevicePlacement* placementFor(const QString& deviceId) const;
    // The mixer position of a channel: its logical channel's when it names
    // one the layout has, else its own.
    LayoutRoomPosition mixerPositionFor(const LayoutChannelLocation& location) const;

private:
    QString m_sessionId;
    std::vector<LayoutDevicePlacement> m_placements;
    std::vector<LayoutLogicalChannel> m_logicalChannels;
    QHash<QString, qsizetype> m_placementIndex;
    QHash<int, qsizetype> m_logicalChannelIndex;
};

// The colours the layout preview shows, keyed by light id: one 32-bit ARGB
// colour per single-channel light, and one per channel of a multi-channel
// light.
struct LayoutPreviewColorIntent {
    QHash<QString, quint32> colors{};
    QHash<QString, QList<quint32>> pointColors{};
};

} // namespace quorvel
