#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

#include <array>

namespace quorvel {

// Bubbles stacked on one another: the main bubble stays visible and carries
// the others. Members are kept sorted and always include the main bubble.
class ControlBubbleGroup {
public:
    ControlBubbleGroup(int mainIndex, QList<int> members);

    int mainIndex() const { return m_mainIndex; }
    const QList<int>& members() const { return m_members; }
    ControlBubbleGroup withMembers(QList<int> members) const { return {m_mainIndex, std::move(members)}; }

    // "Group(main: 0, members: 0,2)"
    QString toString() const;

    friend bool operator==(const ControlBubbleGroup&, const ControlBubbleGroup&) = default;

private:
    int m_mainIndex;
    QList<int> m_members;
};

// How the wheel's bubbles are grouped. A value: merges and splits give a new
// topology. Groups are kept sorted by main bubble; a bubble is in at most one
// group, and a group has at most three members.
class ColorWheelBubbleTopology {
public:
    // Bubbles the user places directly; 1 and 3 follow the path between them.
    static constexpr std::array<int, 3> kControlIndices{0, 2, 4};
    static constexpr int kMaxGroupSize = 3;

    explicit ColorWheelBubbleTopology(QList<ControlBubbleGroup> groups = {});

    static ColorWheelBubbleTopology default5Point();
    static ColorWheelBubbleTopology default1Point();
    // Groups the control bubbles whose positions lie within overlapThreshold
    // of each other (exactly at the threshold counts), transitively; a group's
    // main bubble is its smallest. Throws std::invalid_argument for a
    // negative threshold.
    static ColorWheelBubbleTopology fromPositions(const QMap<int, QPointF>& positions, double overlapThreshold);

    const QList<ControlBubbleGroup>& groups() const { return m_groups; }
    const ControlBubbleGroup* findGroupContaining(int index) const;
    bool canMerge(int a, int b) const;
    // The target's group takes the dragged bubble's group and keeps its main
    // bubble. Unchanged when the two cannot merge.
    ColorWheelBubbleTopology mergeGroups(int dragged, int target) const;
    // Takes one bubble out of its group into a group of its own; when it was
    // the main bubble, the smallest remaining member becomes main.
    ColorWheelBubbleTopology splitMember(int member) const;

    // "Topology(Group(...) | Group(...))"
    QString toString() const;

    friend bool operator==(const ColorWheelBubbleTopology&, const ColorWheelBubbleTopology&) = default;

private:
    QList<ControlBubbleGroup> m_groups;
};

} // namespace quorvel
