#pragma once

namespace quorvel {

// The white that the built-in special palette fades a saturated colour towards
// near the wheel's centre. Seven white points, each with two guide lines
// towards the edge of the chromaticity diagram, divide the diagram into
// sectors; the target's x is interpolated between the two white points whose
// guide lines enclose the colour, the nearer line weighing more.
class HueSdkSpecialWhiteTarget {
public:
    // Between 0.3127 and 0.45969329615225535 for every finite input.
    static double calculateWhiteTargetX(double x, double y);
};

} // namespace quorvel
