#pragma once

#include <QString>

namespace quorvel {

// The brightness track of sliders and drags: its lowest fifth covers the dim
// range 0.001..0.01 and the upper four fifths 0.01..1.0, so that dim values
// can be reached by hand. Plain values, no state.
class BrightnessMapper {
public:
    static constexpr double minBrightness = 0.001;
    static constexpr double maxBrightness = 1.0;
    static constexpr double upperTrackShare = 0.8;
    static constexpr double breakpointBrightness = 0.01;

    static constexpr double lowerTrackShare = 1.0 - upperTrackShare;
    static constexpr double upperSpan = maxBrightness - breakpointBrightness;
    static constexpr double lowerSpan = breakpointBrightness - minBrightness;

    static double clampBrightness(double brightness);
    static double brightnessToTrackRatio(double brightness);
    static double trackRatioToBrightness(double ratio);
    // y inside a track of height h, 0 at its top (1.0) and h at its bottom (0.001).
    static double brightnessFromLocalDy(double y, double h);
    // Whole percent from 1 %, one decimal below it ("0.5%", "1.0%").
    static QString formatPercentText(double brightness);
};

} // namespace quorvel
