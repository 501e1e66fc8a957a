/*
 * Groups the wheel's control bubbles into stacks and rebuilds that grouping as immutable values.
 * The constructors keep members sorted and groups ordered by main bubble. fromPositions clusters
 * the control bubbles by distance with a union-find, and mergeGroups and splitMember each return a
 * new topology. Both go through findGroupContaining, which finds a bubble's single group. canMerge
 * sets the limit of three bubbles per group.
 */
#include "features/color_picker/color_wheel/models/color_wheel_bubble_topology.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace quorvel {

ControlBubbleGroup::ControlBubbleGroup(int mainIndex, QList<int> members)
    : m_mainIndex(mainIndex), m_members(std::move(members))
{
    // Sorting here lets splitMember take the smallest remaining member with first().
    std::sort(m_members.begin(), m_members.end());
}

QString ControlBubbleGroup::toString() const
{
    QStringList members;
    for (int member : m_members)
        members.append(QString::number(member));
    return QStringLiteral("Group(main: %1, members: %2)").arg(m_mainIndex).arg(members.join(u','));
}

ColorWheelBubbleTopology::ColorWheelBubbleTopology(QList<ControlBubbleGroup> groups) : m_groups(std::move(groups))
{
    // A stable sort keeps the input order of groups that share a main index.
    std::stable_sort(m_groups.begin(), m_groups.end(), [](const ControlBubbleGroup& a, const ControlBubbleGroup& b) {
        return a.mainIndex() < b.mainIndex();
    });
}

ColorWheelBubbleTopology ColorWheelBubbleTopology::default5Point()
{
    // Each control bubble starts in a group of its own.
    return ColorWheelBubbleTopology({{0, {0}}, {2, {2}}, {4, {4}}});
}

ColorWheelBubbleTopology ColorWheelBubbleTopology::default1Point()
{
    return ColorWheelBubbleTopology({{0, {0}}});
}

ColorWheelBubbleTopology ColorWheelBubbleTopology::fromPositions(const QMap<int, QPointF>& positions,
                                                                 double overlapThreshold)
{
    if (overlapThreshold < 0.0) {
        throw std::invalid_argument(QStringLiteral("Invalid argument (overlapThreshold): must be non-negative: %1")
                                        .arg(overlapThreshold)
                                        .toStdString());
    }

    // Only indices in kControlIndices get entries, so only those bubbles can be grouped.
    std::map<int, int> parent;
    for (int index : kControlIndices)
        parent[index] = index;
    // Finds the root, then points every node on the path straight at it so later lookups are
    // short.
    auto find = [&parent](int index) {
        int root = index;
        while (parent[root] != root)
            root = parent[root];
        while (parent[index] != root) {
            const int next = parent[index];
            parent[index] = root;
            index = next;
        }
        return root;
    };
    auto unite = [&](int a, int b) {
        const int ra = find(a);
        const int rb = find(b);
        if (ra != rb)
            parent[ra] = parent[rb] = std::min(ra, rb);
    };

    // Comparing squared distances avoids a square root and keeps equality at the threshold
    // inclusive.
    const double thresholdSquared = overlapThreshold * overlapThreshold;
    for (std::size_t i = 0; i < kControlIndices.size(); ++i) {
        for (std::size_t j = i + 1; j < kControlIndices.size(); ++j) {
            const auto a = positions.constFind(kControlIndices[i]);
            const auto b = positions.constFind(kControlIndices[j]);
            // A bubble without a position is never united and ends up alone.
            if (a == positions.cend() || b == positions.cend())
                continue;
            const double dx = b->x() - a->x();
            const double dy = b->y() - a->y();
            if (dx * dx + dy * dy <= thresholdSquared)
                unite(kControlIndices[i], kControlIndices[j]);
        }
    }

    QList<int> roots;
    QList<QList<int>> members;
    // Walking indices in ascending order makes each member list ascending, with the root first.
    // For example, with 0 at (0, 0), 2 at (0.05, 0), 4 at (0.5, 0) and threshold 0.1, the result
    // is Group(0: 0,2) and Group(4: 4).
    for (int index : kControlIndices) {
        const int root = find(index);
        qsizetype slot = roots.indexOf(root);
        if (slot < 0) {
            roots.append(root);
            members.append(QList<int>());
            slot = roots.size() - 1;
        }
        members[slot].append(index);
    }
    QList<ControlBubbleGroup> groups;
    for (const QList<int>& list : members)
        groups.append(ControlBubbleGroup(list.first(), list));
    return ColorWheelBubbleTopology(groups);
}

const ControlBubbleGroup* ColorWheelBubbleTopology::findGroupContaining(int index) const
{
    for (const ControlBubbleGroup& group : m_groups) {
        // Linear search; the first group listing the index wins.
        if (group.members().contains(index))
            return &group;
    }
    return nullptr;
}

bool ColorWheelBubbleTopology::canMerge(int a, int b) const
{
    const ControlBubbleGroup* first = findGroupContaining(a);
    const ControlBubbleGroup* second = findGroupContaining(b);
    // Unknown bubbles or two bubbles already in the same group cannot merge; two groups of two
    // would make four, which exceeds the limit.
    if (!first || !second || *first == *second)
        return false;
    return first->members().size() + second->members().size() <= kMaxGroupSize;
}

ColorWheelBubbleTopology ColorWheelBubbleTopology::mergeGroups(int dragged, int target) const
{
    if (!canMerge(dragged, target))
        return *this;
    const ControlBubbleGroup draggedGroup = *findGroupContaining(dragged);
    const ControlBubbleGroup targetGroup = *findGroupContaining(target);
    QList<ControlBubbleGroup> groups;
    for (const ControlBubbleGroup& group : m_groups) {
        // The dragged group disappears and its members join the target group, which keeps its main
        // bubble; the constructor sorts the joined list again.
        if (group == draggedGroup)
            continue;
        if (group == targetGroup)
            groups.append(targetGroup.withMembers(targetGroup.members() + draggedGroup.members()));
        else
            groups.append(group);
    }
    return ColorWheelBubbleTopology(groups);
}

ColorWheelBubbleTopology ColorWheelBubbleTopology::splitMember(int member) const
{
    const ControlBubbleGroup* owner = findGroupContaining(member);
    // An unknown bubble or one already alone leaves the topology unchanged.
    if (!owner || owner->members().size() <= 1)
        return *this;
    const ControlBubbleGroup splitGroup = *owner;
    QList<ControlBubbleGroup> groups;
    for (const ControlBubbleGroup& group : m_groups) {
        if (!(group == splitGroup)) {
            groups.append(group);
            continue;
        }
        QList<int> remaining = group.members();
        remaining.removeAll(member);
        // For example, splitting 0 out of Group(0: 0,2,4) gives Group(2: 2,4) plus Group(0: 0),
        // which the constructor then orders by main bubble.
        const int main = group.mainIndex() == member ? remaining.first() : group.mainIndex();
        groups.append(ControlBubbleGroup(main, remaining));
        groups.append(ControlBubbleGroup(member, {member}));
    }
    return ColorWheelBubbleTopology(groups);
}

QString ColorWheelBubbleTopology::toString() const
{
    QStringList groups;
    for (const ControlBubbleGroup& group : m_groups)
        groups.append(group.toString());
    return QStringLiteral("Topology(") + groups.join(QStringLiteral(" | ")) + u')';
}

} // namespace quorvel
