#pragma once

#include "features/entertainment_space/models/entertainment_room_model.h"

#include <QtGlobal>

#include <vector>

namespace quorvel {

// The calibration colours the real lights show while they are arranged: a
// sweep across the room along x on the position tab, along the height on the
// height tab. Colours are opaque 32-bit ARGB.
namespace SpatialCalibrationCalculator {

inline constexpr quint32 kHorizontalStart = 0xFF087DC0;
inline constexpr quint32 kHorizontalEnd = 0xFFEB636F;
inline constexpr quint32 kVerticalLow = 0xFFFF7A00;
inline constexpr quint32 kVerticalMiddle = 0xFFE91E63;
inline constexpr quint32 kVerticalHigh = 0xFF7B1FA2;

// Each channel of alpha, red, green and blue linearly, rounded to a byte.
quint32 lerpArgb(quint32 from, quint32 to, double t);
quint32 sampleHorizontalColor(double x);
quint32 sampleVerticalColor(double z);
// One colour per channel of the node, in channel order; mode 0 sweeps x,
// any other the height.
std::vector<quint32> calculatePointColors(const IsometricLightNode& node, int mode);

}  // namespace SpatialCalibrationCalculator

}  // namespace quorvel
