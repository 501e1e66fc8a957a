/*
 * Applies merge and split commands to a bubble topology and mirrors the grouping onto a map of
 * markers keyed by bubble index. merge and splitFromGroup return a new topology and pass it to
 * syncTopologyToTeardrops. That function first resets every marker, then marks each group's main
 * marker and members. The topology passed in is not changed; callers keep the returned one.
 */
#include "features/color_picker/color_wheel/controllers/color_wheel_interaction_command_handler.h"

#include "features/color_picker/color_wheel/controllers/teardrop_component.h"

namespace quorvel {

ColorWheelBubbleTopology ColorWheelInteractionCommandHandler::mergeTopology(const ColorWheelBubbleTopology& topology,
                                                                           int dragged, int target)
{
    // A merge the topology refuses returns it unchanged, and merge still resyncs the markers from
    // it.
    if (!topology.canMerge(dragged, target))
        return topology;
    return topology.mergeGroups(dragged, target);
}

ColorWheelBubbleTopology ColorWheelInteractionCommandHandler::merge(const ColorWheelBubbleTopology& topology,
                                                                   const TeardropComponent& dragged,
                                                                   const TeardropComponent& target,
                                                                   const Markers& markers)
{
    ColorWheelBubbleTopology merged = mergeTopology(topology, dragged.index(), target.index());
    syncTopologyToTeardrops(markers, merged);
    return merged;
}

ColorWheelBubbleTopology ColorWheelInteractionCommandHandler::splitFromGroup(const ColorWheelBubbleTopology& topology,
                                                                            const TeardropComponent& marker,
                                                                            const Markers& markers)
{
    ColorWheelBubbleTopology split = topology.splitMember(marker.index());
    syncTopologyToTeardrops(markers, split);
    return split;
}

void ColorWheelInteractionCommandHandler::syncTopologyToTeardrops(const Markers& markers,
                                                                  const ColorWheelBubbleTopology& topology)
{
    // Every marker is reset first, so a marker outside every group ends up ungrouped.
    for (TeardropComponent* marker : markers) {
        marker->setMergedState(MergedState::none);
        marker->setMergedMembers({});
    }
    for (const ControlBubbleGroup& group : topology.groups()) {
        TeardropComponent* main = markers.value(group.mainIndex());
        if (!main)
            continue;
        Markers children;
        for (int member : group.members()) {
            if (member == group.mainIndex())
                continue;
            TeardropComponent* child = markers.value(member);
            if (!child)
                continue;
            child->setMergedState(MergedState::merged);
            child->setMergedMembers({});
            // Members copy the main marker's device colour and display value, so a merged bubble
            // shows its group's colour.
            child->applyColorState(main->deviceColor(), main->displayValue());
            children.insert(member, child);
        }
        // A one-member group stays a plain marker. With members {0, 2} and main 0, marker 0
        // becomes main holding {2: marker 2}, and marker 2 becomes merged.
        if (group.members().size() > 1) {
            main->setMergedState(MergedState::main);
            main->setMergedMembers(children);
        } else {
            main->setMergedState(MergedState::none);
            main->setMergedMembers({});
        }
    }
}

} // namespace quorvel
