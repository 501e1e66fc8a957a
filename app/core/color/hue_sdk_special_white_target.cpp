/*
 * Works out the x of the white point that a chromaticity (x, y) fades towards. selectRow uses the
 * signs of 2D cross products to find which pair of the seven rows has guide lines bracketing the
 * point; calculateWhiteTargetX then blends those two rows' white x values by the point's distance
 * to each guide line.
 */
#include "core/color/hue_sdk_special_white_target.h"

#include <array>
#include <cmath>

namespace quorvel {
namespace {

struct Vec2 {
    double x;
    double y;
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
};

struct SpecialRow {
    Vec2 white;
    Vec2 edgeA;
    Vec2 edgeB;
};

struct Selection {
    const SpecialRow* rowA;
    const SpecialRow* rowB;
    bool useEdgeA;
};

constexpr std::array<SpecialRow, 7> kRows{{
    {{0.3127, 0.329}, {0.036195, 0.3399}, {0.25, 0.0}},
    {{0.3216915187594558, 0.33779835859277285}, {0.01387, 0.750186}, {0.575, 0.0}},
    {{0.3390297960766767, 0.351739612036929}, {0.301604, 0.692308}, {0.73469, 0.26531}},
    {{0.36208854183813444, 0.37086977868404647}, {0.444062, 0.554714}, {0.691504, 0.308342}},
    {{0.4053418612244898, 0.39085160823717474}, {0.464986, 0.53393}, {0.680079, 0.319747}},
    {{0.43657898148148144, 0.4041745241092054}, {0.492405, 0.506615}, {0.665764, 0.334011}},
    {{0.45969329615225535, 0.4103653534462065}, {0.512486, 0.486591}, {0.648233, 0.351395}},
}};

// z component of the 2D cross product: positive when v lies counter-clockwise of u.
double cross(const Vec2& u, const Vec2& v)
{
    return u.x * v.y - u.y * v.x;
}

// Perpendicular distance from p to the infinite line through a and b; a degenerate line gives 0.
double distanceFromLine(const Vec2& a, const Vec2& b, const Vec2& p)
{
    const Vec2 ab = b - a;
    const double length = std::sqrt(ab.x * ab.x + ab.y * ab.y);
    if (length <= 1e-12)
        return 0.0;
    return std::fabs(cross(ab, p - a)) / length;
}

Selection selectRow(const Vec2& p)
{
    // The first sector is bounded by the line from the first white through the
    // origin; its inside test is inclusive, the later ones are strict.
    const SpecialRow& first = kRows[0];
    const Vec2& o = first.white;
    // Which side of the line from the first white towards the origin p lies on; this picks the
    // guide edge to test against.
    const bool side = cross(Vec2{-o.x, -o.y}, p - o) <= 0.0;
    const Vec2& e0 = side ? first.edgeA : first.edgeB;
    const bool inside = cross(e0 - o, p - o) >= 0.0;
    // Inside the first wedge both rows are the first one, so the result is the first white's x.
    if (side == inside)
        return {&first, &first, side};

    for (std::size_t i = 1; i < kRows.size(); ++i) {
        const Vec2& a = kRows[i - 1].white;
        const Vec2& b = kRows[i].white;
        // f1 picks which guide line of row i to test and f2 tests p against it; the first row
        // where they disagree bounds the sector.
        const bool f1 = cross(a - b, p - b) <= 0.0;
        const Vec2& e = f1 ? kRows[i].edgeA : kRows[i].edgeB;
        const bool f2 = cross(e - b, p - b) < 0.0;
        if (f1 != f2)
            return {&kRows[i - 1], &kRows[i], f1};
    }
    // No sector matched, so the result is the last white's x.
    return {&kRows.back(), &kRows.back(), true};
}

} // namespace

double HueSdkSpecialWhiteTarget::calculateWhiteTargetX(double x, double y)
{
    const Vec2 p{x, y};
    const Selection s = selectRow(p);
    const Vec2& edgeA = s.useEdgeA ? s.rowA->edgeA : s.rowA->edgeB;
    const Vec2& edgeB = s.useEdgeA ? s.rowB->edgeA : s.rowB->edgeB;
    const double dA = distanceFromLine(s.rowA->white, edgeA, p);
    const double dB = distanceFromLine(s.rowB->white, edgeB, p);
    // The nearer line weighs more; e.g. dA 0.01 and dB 0.03 give t 0.75, so x = 0.75·xA + 0.25·xB.
    // A nearly zero sum gives 0.5.
    const double t = dA + dB >= 1e-6 ? dB / (dA + dB) : 0.5;
    return s.rowA->white.x * t + s.rowB->white.x * (1.0 - t);
}

} // namespace quorvel
