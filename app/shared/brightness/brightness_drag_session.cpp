/*
 * Turns a vertical drag into brightness by moving along the mapper's track from the ratio where
 * the drag began.
 */
#include "shared/brightness/brightness_drag_session.h"

#include "shared/brightness/brightness_mapper.h"

#include <algorithm>

namespace quorvel {

double BrightnessDragSession::start(double startGlobalDy, double brightness)
{
    m_startDy = startGlobalDy;
    m_startRatio = BrightnessMapper::brightnessToTrackRatio(brightness);
    return BrightnessMapper::clampBrightness(brightness);
}

std::optional<double> BrightnessDragSession::update(double globalDy) const
{
    if (!isStarted())
        return std::nullopt;
    // Moving up makes dy smaller: from ratio 0.5 with extent 220, moving up 110 px gives 0.5 +
    // 110/220 = 1.0, so brightness 1.0.
    const double ratio = std::clamp(*m_startRatio - (globalDy - *m_startDy) / m_dragExtent, 0.0, 1.0);
    return BrightnessMapper::trackRatioToBrightness(ratio);
}

std::optional<double> BrightnessDragSession::end(double globalDy)
{
    const std::optional<double> result = update(globalDy);
    reset();
    return result;
}

void BrightnessDragSession::reset()
{
    m_startDy.reset();
    m_startRatio.reset();
}

} // namespace quorvel
