#pragma once

// One frame of screen sync for a mode: frame analysis, the mode's per-zone
// filters over time and the spatial mix onto the lights.

#include <cstdint>

#include "hue_recovered_screen.h"

namespace hue_recovered::video {

// Result codes as the render exports return them; never throws. audio may be
// null or invalid (then ignored).
int32_t RenderScreenBgra(const HueRecoveredVideoFrame* frame, const HueRecoveredSpatialLightInput* lights,
                         int32_t lightCount, const HueRecoveredGraphicsAudioInput* audio,
                         HueRecoveredSpatialLightOutput* outputs, bool game) noexcept;

// Steady-clock nanoseconds the render path reads; tests put their own clock
// in (nullptr restores the steady clock).
using ScreenClock = int64_t (*)();
void SetScreenClockForTesting(ScreenClock clock);

// Empties a mode's bar history and its zone filters, as at process start.
void ResetScreenModeForTesting(bool game);

}  // namespace hue_recovered::video
