/*
 * Keeps the wheel's interaction session as an immutable value that every event replaces through
 * copyWith. Mode entries emit changed. Drag and merge events only update the value and log it.
 * onSplitEnter and onSplitExit go through the mode entries, so they both notify and log.
 */
#include "features/color_picker/color_wheel/models/color_wheel_state_machine.h"

#include "log/app_log.h"

namespace quorvel {

ColorWheelInteractionSessionState ColorWheelInteractionSessionState::copyWith(const Changes& changes) const
{
    // A clear flag wins; otherwise a given index replaces the current one. For example, given 3
    // with no clear gives 3, and nothing given keeps the current index.
    auto pick = [](bool clear, const std::optional<int>& given, const std::optional<int>& current) {
        if (clear)
            return std::optional<int>();
        return given ? given : current;
    };
    ColorWheelInteractionSessionState next;
    next.mode = changes.mode.value_or(mode);
    next.draggingBubbleIndex = pick(changes.clearDraggingBubble, changes.draggingBubbleIndex, draggingBubbleIndex);
    next.mergeCandidateBubbleIndex
        = pick(changes.clearMergeCandidate, changes.mergeCandidateBubbleIndex, mergeCandidateBubbleIndex);
    next.splittingBubbleIndex
        = pick(changes.clearSplittingBubble, changes.splittingBubbleIndex, splittingBubbleIndex);
    return next;
}

QString colorWheelInteractionModeName(ColorWheelInteractionMode mode)
{
    switch (mode) {
    case ColorWheelInteractionMode::edit:
        return QStringLiteral("edit");
    case ColorWheelInteractionMode::preview:
        return QStringLiteral("preview");
    case ColorWheelInteractionMode::splitting:
        return QStringLiteral("splitting");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

void ColorWheelStateMachine::update(const ColorWheelInteractionSessionState::Changes& changes, bool notify)
{
    // Replaces the whole state, so every field not named in changes is carried over by copyWith.
    m_state = m_state.copyWith(changes);
    if (notify)
        Q_EMIT changed();
}

void ColorWheelStateMachine::log(const QString& event) const
{
    AppLog::print(QStringLiteral("[ColorWheelFSM] ") + event + QStringLiteral(" mode=")
                  + colorWheelInteractionModeName(m_state.mode));
}

void ColorWheelStateMachine::enterEditMode()
{
    // The dragging index survives a mode change; only the merge candidate and the split bubble are
    // dropped.
    update({.mode = ColorWheelInteractionMode::edit, .clearMergeCandidate = true, .clearSplittingBubble = true}, true);
}

void ColorWheelStateMachine::enterPreviewMode()
{
    update({.mode = ColorWheelInteractionMode::preview, .clearMergeCandidate = true, .clearSplittingBubble = true},
           true);
}

void ColorWheelStateMachine::enterSplittingMode(int bubble)
{
    // A pending merge preview is dropped on entering the split.
    update({.mode = ColorWheelInteractionMode::splitting, .splittingBubbleIndex = bubble, .clearMergeCandidate = true},
           true);
}

void ColorWheelStateMachine::onDragStart(int bubble)
{
    update({.draggingBubbleIndex = bubble}, false);
    log(QStringLiteral("onDragStart bubble=%1").arg(bubble));
}

void ColorWheelStateMachine::onDragEnd(int bubble)
{
    update({.clearDraggingBubble = true}, false);
    log(QStringLiteral("onDragEnd bubble=%1").arg(bubble));
}

void ColorWheelStateMachine::onMergeCandidate(int dragged, int target)
{
    // Only the target is stored; dragged appears only in the log.
    update({.mergeCandidateBubbleIndex = target}, false);
    log(QStringLiteral("onMergeCandidate dragged=%1 target=%2").arg(dragged).arg(target));
}

void ColorWheelStateMachine::clearMergeCandidate()
{
    update({.clearMergeCandidate = true}, false);
}

void ColorWheelStateMachine::onMergeCommit(int dragged, int target)
{
    // Only the merge preview is cleared here.
    update({.clearMergeCandidate = true}, false);
    log(QStringLiteral("onMergeCommit dragged=%1 target=%2").arg(dragged).arg(target));
}

void ColorWheelStateMachine::onSplitEnter(int bubble)
{
    // Listeners are notified before the event is logged.
    enterSplittingMode(bubble);
    log(QStringLiteral("onSplitEnter bubble=%1").arg(bubble));
}

void ColorWheelStateMachine::onSplitExit()
{
    enterEditMode();
    log(QStringLiteral("onSplitExit"));
}

} // namespace quorvel

#include "moc_color_wheel_state_machine.cpp"
