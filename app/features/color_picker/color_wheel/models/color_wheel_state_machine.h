#pragma once

#include <QObject>

#include <optional>

namespace quorvel {

enum class ColorWheelInteractionMode { edit, preview, splitting };

// The wheel's interaction mode and the bubbles a drag, a merge preview and a
// split refer to. A value; every change makes a new one.
struct ColorWheelInteractionSessionState {
    ColorWheelInteractionMode mode = ColorWheelInteractionMode::edit;
    std::optional<int> draggingBubbleIndex;
    std::optional<int> mergeCandidateBubbleIndex;
    std::optional<int> splittingBubbleIndex;

    struct Changes {
        std::optional<ColorWheelInteractionMode> mode;
        std::optional<int> draggingBubbleIndex;
        std::optional<int> mergeCandidateBubbleIndex;
        std::optional<int> splittingBubbleIndex;
        bool clearDraggingBubble = false;
        bool clearMergeCandidate = false;
        bool clearSplittingBubble = false;
    };
    // A clear flag wins over a given index; what is not given is kept.
    ColorWheelInteractionSessionState copyWith(const Changes& changes) const;

    friend bool operator==(const ColorWheelInteractionSessionState&, const ColorWheelInteractionSessionState&) = default;
};

QString colorWheelInteractionModeName(ColorWheelInteractionMode mode);

// Holds the wheel's interaction state during gestures. It stores indices
// only, never markers or colours. Mode changes always notify (also to the
// same mode); drag and merge events never do, as they change nothing a
// listener draws.
class ColorWheelStateMachine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const ColorWheelInteractionSessionState& state() const { return m_state; }
    ColorWheelInteractionMode mode() const { return m_state.mode; }
    bool isSplitting() const { return m_state.mode == ColorWheelInteractionMode::splitting; }

    void enterEditMode();
    void enterPreviewMode();
    void enterSplittingMode(int bubble);

    void onDragStart(int bubble);
    void onDragEnd(int bubble);
    void onMergeCandidate(int dragged, int target);
    void clearMergeCandidate();
    void onMergeCommit(int dragged, int target);
    void onSplitEnter(int bubble);
    void onSplitExit();

Q_SIGNALS:
    void changed();

private:
    void update(const ColorWheelInteractionSessionState::Changes& changes, bool notify);
    void log(const QString& event) const;

    ColorWheelInteractionSessionState m_state;
};

} // namespace quorvel
