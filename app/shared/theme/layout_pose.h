#pragma once

namespace quorvel {

// How a light is mounted in a room layout.
enum class LayoutMountingPose { planar, upright };
// The axis a planar light runs along.
enum class LayoutPlanarHeading { xAxis, yAxis };

} // namespace quorvel
