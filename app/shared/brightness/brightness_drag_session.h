#pragma once

#include <optional>

namespace quorvel {

// A vertical drag as a brightness change relative to where it began: moving
// up brightens, and dragExtent pixels cross the whole track whatever the
// height of the thing dragged.
class BrightnessDragSession {
public:
    explicit BrightnessDragSession(double dragExtent = 220) : m_dragExtent(dragExtent) {}

    double dragExtent() const { return m_dragExtent; }
    const std::optional<double>& startDy() const { return m_startDy; }
    const std::optional<double>& startRatio() const { return m_startRatio; }
    bool isStarted() const { return m_startDy && m_startRatio; }

    // Returns the starting brightness, clamped to the track.
    double start(double startGlobalDy, double brightness);
    // Nothing before a start.
    std::optional<double> update(double globalDy) const;
    // The update at globalDy, then a reset.
    std::optional<double> end(double globalDy);
    void reset();

private:
    double m_dragExtent;
    std::optional<double> m_startDy;
    std::optional<double> m_startRatio;
};

} // namespace quorvel
