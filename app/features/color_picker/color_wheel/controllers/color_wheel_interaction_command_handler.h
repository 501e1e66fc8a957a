#pragma once

#include "features/color_picker/color_wheel/models/color_wheel_bubble_topology.h"

#include <QMap>

namespace quorvel {

class TeardropComponent;

// Applies merges and splits to a topology and writes the grouping into the
// markers. Stateless.
class ColorWheelInteractionCommandHandler {
public:
    using Markers = QMap<int, TeardropComponent*>;

    static ColorWheelBubbleTopology mergeTopology(const ColorWheelBubbleTopology& topology, int dragged, int target);
    static ColorWheelBubbleTopology merge(const ColorWheelBubbleTopology& topology, const TeardropComponent& dragged,
                                          const TeardropComponent& target, const Markers& markers);
    static ColorWheelBubbleTopology splitFromGroup(const ColorWheelBubbleTopology& topology,
                                                   const TeardropComponent& marker, const Markers& markers);
    // Main markers carry their members, which take the main marker's colour;
    // a group whose main bubble has no marker leaves its members alone. Nothing
    // is laid out again here.
    static void syncTopologyToTeardrops(const Markers& markers, const ColorWheelBubbleTopology& topology);
};

} // namespace quorvel
