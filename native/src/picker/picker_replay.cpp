/*
 * Chains a colour wheel (disc point to display RGB) with a colour-space mapper (RGB to CIE xy) and
 * adds a separately rendered special display colour. PickerMapper converts Cartesian disc points
 * to and from the wheel's polar positions and forwards to the wheel or the mapper, failing when
 * either pointer is null. PickerReplay applies the presentation geometry, negating y on the way in
 * and out when flipped, and composes the steps point to RGB to xy and xy to RGB to point. Any
 * failed status stops the chain and is returned unchanged. CreateReplay builds each replay over
 * one shared static wheel and one shared static mapper.
 */
#include "picker/picker_replay.h"

#include <algorithm>
#include <cmath>

#include "picker/color_math.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {

namespace {

constexpr const char* kNoWheel = "color wheel is null";
constexpr const char* kNoMapper = "color space mapper is null";

// Returns the perpendicular distance from p to the infinite line through a and b: the cross
// product divided by the line's length. A degenerate line, with a and b closer than 1e-12, gives
// 0.
double DistanceToLine(const Xy& p, const Xy& a, const Xy& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 1e-12) return 0.0;
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / len;
}

// Special display mode: the pure hue of the visual hue map, its x pulled
// towards the white line by the saturation, y kept.
Rgb SpecialDisplayRgb(const Point2d& q) {
    // Points outside the unit disc are clamped to the rim. The centre uses angle 0, which avoids
    // atan2(0, 0).
    const double r = std::min(std::sqrt(q.x * q.x + q.y * q.y), 1.0);
    const double u = r > 0.0 ? Wrap01(std::atan2(q.y, q.x) / kTwoPi) : 0.0;
    // Unlike PtColorWheel, this reads VisualHueMapPoints with no half-turn offset.
    const double h = HueMapLookup(VisualHueMapPoints(), u);
    const double s = std::min(r * r, 1.0);
    const Rgb pure = HsvToRgb(h, 1.0, 1.0);
    // The pure hue is converted to linear light, then to XYZ, and then to chromaticity H. A zero
    // sum falls back to the sRGB white.
    const double lr = SrgbDecode(pure.r), lg = SrgbDecode(pure.g), lb = SrgbDecode(pure.b);
    const double X = 0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb;
    const double Y = 0.2126729 * lr + 0.7151522 * lg + 0.072175 * lb;
    const double Z = 0.0193339 * lr + 0.119192 * lg + 0.9503041 * lb;
    const double sum = X + Y + Z;
    const Xy H = sum <= 1e-12 ? kSrgbWhiteXy : Xy{X / sum, Y / sum};

    const SpecialRowTable& rows = SpecialRows();
    int rowJ = 6;
    int rowK = 6;
    bool useB = false;
    // Walks the seven rows in order. The side flag picks edge a or b of each row, and the walk
    // stops at the first row where that side test and the cross product c disagree in sign. The
    // stopping row and the row before it bracket H. If no row stops the walk, both indices stay at
    // 6.
    for (int k = 0; k < 7; ++k) {
        const Xy& w = rows[k].w;
        const Xy t = k == 0 ? w : Xy{w.x - rows[k - 1].w.x, w.y - rows[k - 1].w.y};
        const double side = (H.x - w.x) * t.y - (H.y - w.y) * t.x;
        useB = side > 0.0;
        const Xy& e = useB ? rows[k].b : rows[k].a;
        const double c = (e.x - w.x) * (H.y - w.y) - (e.y - w.y) * (H.x - w.x);
        if ((side <= 0.0) != (c < 0.0)) {
            rowJ = k == 0 ? 0 : k - 1;
            rowK = k;
            break;
        }
    }
    // The edge lambda captures the side flag chosen at the row where the walk stopped, and it is
    // applied to both bracketing rows.
    const auto edge = [&rows, useB](int k) { return useB ? rows[k].b : rows[k].a; };
    const double dj = DistanceToLine(H, rows[rowJ].w, edge(rowJ));
    const double dk = DistanceToLine(H, rows[rowK].w, edge(rowK));
    // The weight leans towards the nearer row. Example: dj = 0.01 and dk = 0.03 give a weight of
    // 0.75, so xw = 0.25 of row K's white x plus 0.75 of row J's.
    const double weight = dj + dk < 1e-6 ? 0.5 : dk / (dj + dk);
    const double xw = (1.0 - weight) * rows[rowK].w.x + weight * rows[rowJ].w.x;
    // Saturation slides x from the interpolated white line towards the pure hue, and y keeps H's
    // value. The colour is rendered at Y = 0.835.
    return PickerReplay::XyToDisplayRgb({xw + (H.x - xw) * s, H.y}, 0.835);
}

}  // namespace

MapperStatus PickerMapper::PointToRgb(const Point2d& p, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    if (wheel == nullptr) return MapperStatus::Fail(kNoWheel);
    const double r = std::min(std::sqrt(p.x * p.x + p.y * p.y), 1.0);
    // The angle is in turns, counter-clockwise from +x, and wrapped into [0, 1). The origin maps
    // to PolarPoint{}, so atan2(0, 0) is never evaluated.
    const PolarPoint position = r > 0.0 ? PolarPoint{Wrap01(std::atan2(p.y, p.x) / kTwoPi), r} : PolarPoint{};
    return wheel->PositionToRgb(position, out);
}

MapperStatus PickerMapper::RgbToPoint(const Rgb& rgb, Point2d* out) const {
    if (out == nullptr) return MapperStatus::Fail("out point is null");
    if (wheel == nullptr) return MapperStatus::Fail(kNoWheel);
    PolarPoint position;
    const MapperStatus status = wheel->RgbToPosition(rgb, &position);
    if (status.failed) return status;
    // The wheel's position is wrapped and clamped again before the conversion back to Cartesian,
    // so the point always lies within the unit disc.
    const double a = Wrap01(position.angle);
    const double r = Clamp01(position.radius);
    *out = {r * std::cos(kTwoPi * a), r * std::sin(kTwoPi * a)};
    return MapperStatus::Ok();
}

MapperStatus PickerMapper::RgbToXy(const Rgb& rgb, Xy* out) const {
    if (out == nullptr) return MapperStatus::Fail("out xy is null");
    if (mapper == nullptr) return MapperStatus::Fail(kNoMapper);
    return mapper->RgbToXy(rgb, out);
}

MapperStatus PickerMapper::XyToRgb(const Xy& xy, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    if (mapper == nullptr) return MapperStatus::Fail(kNoMapper);
    // The mapper is always asked for full brightness (1.0).
    return mapper->XyToRgb(xy, 1.0, out);
}

Point2d PickerReplay::ToMapperPoint(const Point2d& p) const {
    // Negating y is its own inverse, so ToMapperPoint and FromMapperPoint are interchangeable.
    // Both exist so that each direction reads clearly.
    return geometry == PickerPresentationGeometry::kFlipped ? Point2d{p.x, -p.y} : p;
}

Point2d PickerReplay::FromMapperPoint(const Point2d& p) const {
    return geometry == PickerPresentationGeometry::kFlipped ? Point2d{p.x, -p.y} : p;
}

MapperStatus PickerReplay::DisplayPointToRgb(const Point2d& p, Rgb* out) const {
    return PointToRgb(ToMapperPoint(p), out);
}

MapperStatus PickerReplay::DisplayPointToXy(const Point2d& p, Xy* out) const {
    if (out == nullptr) return MapperStatus::Fail("out xy is null");
    Rgb rgb;
    const MapperStatus status = PointToRgb(ToMapperPoint(p), &rgb);
    if (status.failed) return status;
    return RgbToXy(rgb, out);
}

MapperStatus PickerReplay::RgbToDisplayPoint(const Rgb& rgb, Point2d* out) const {
    if (out == nullptr) return MapperStatus::Fail("out point is null");
    Point2d p;
    const MapperStatus status = RgbToPoint(rgb, &p);
    if (status.failed) return status;
    *out = FromMapperPoint(p);
    return MapperStatus::Ok();
}

MapperStatus PickerReplay::XyToDisplayPoint(const Xy& xy, Point2d* out) const {
    if (out == nullptr) return MapperStatus::Fail("out point is null");
    Rgb rgb;
    MapperStatus status = PickerMapper::XyToRgb(xy, &rgb);
    if (status.failed) return status;
    Point2d p;
    status = RgbToPoint(rgb, &p);
    if (status.failed) return status;
    *out = FromMapperPoint(p);
    return MapperStatus::Ok();
}

MapperStatus PickerReplay::DisplayRgbToXy(const Rgb& rgb, Xy* out) const {
    if (out == nullptr) return MapperStatus::Fail("out xy is null");
    return RgbToXy(rgb, out);
}

MapperStatus PickerReplay::XyToRgb(const Xy& xy, Rgb* out) const { return PickerMapper::XyToRgb(xy, out); }

MapperStatus PickerReplay::DisplayPointToDisplayRgb(const Point2d& p, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    // Special mode renders from the point alone, bypassing the wheel and the mapper.
    if (displayMode == PickerDisplayMode::kSpecial) {
        *out = SpecialDisplayRgb(ToMapperPoint(p));
        return MapperStatus::Ok();
    }
    Rgb rgb;
    MapperStatus status = PointToRgb(ToMapperPoint(p), &rgb);
    if (status.failed) return status;
    Xy xy;
    status = RgbToXy(rgb, &xy);
    if (status.failed) return status;
    *out = XyToDisplayRgb(xy, 1.0);
    return MapperStatus::Ok();
}

Rgb PickerReplay::XyToDisplayRgb(const Xy& xy, double Y) {
    // A y of zero or below would divide by zero, so it returns black.
    if (xy.y <= 0.0) return {};
    const double yc = Clamp01(Y);
    const double X = (xy.x / xy.y) * yc;
    const double Z = ((1.0 - xy.x - xy.y) / xy.y) * yc;
    double c[3] = {1.656492 * X - 0.354851 * yc - 0.255038 * Z,
                   -0.707196 * X + 1.655397 * yc + 0.036152 * Z,
                   0.051713 * X - 0.121364 * yc + 1.01153 * Z};
    // Negative channels are clipped to 0. If any channel is above 1, all three are divided by the
    // largest, which keeps their ratios. Example: {1.2, 0.6, 0.3} becomes {1.0, 0.5, 0.25}.
    for (double& v : c) v = std::max(v, 0.0);
    const double maxC = std::max({c[0], c[1], c[2]});
    if (maxC > 1.0) {
        for (double& v : c) v /= maxC;
    }
    return {SrgbEncode(c[0]), SrgbEncode(c[1]), SrgbEncode(c[2])};
}

// SpecialDisplayRgb reads these seven rows in order. Each row holds a point on the white line (w)
// and two edge end points (a and b), and each edge line starts at w.
const SpecialRowTable& SpecialRows() {
    static constexpr SpecialRowTable kRows = {{
        {{0.3127, 0.329}, {0.036195, 0.3399}, {0.25, 0.0}},
        {{0.3216915187594558, 0.33779835859277285}, {0.01387, 0.750186}, {0.575, 0.0}},
        {{0.3390297960766767, 0.351739612036929}, {0.301604, 0.692308}, {0.73469, 0.26531}},
        {{0.36208854183813444, 0.37086977868404647}, {0.444062, 0.554714}, {0.691504, 0.308342}},
        {{0.4053418612244898, 0.39085160823717474}, {0.464986, 0.53393}, {0.680079, 0.319747}},
        {{0.43657898148148144, 0.4041745241092054}, {0.492405, 0.506615}, {0.665764, 0.334011}},
        {{0.45969329615225535, 0.4103653534462065}, {0.512486, 0.486591}, {0.648233, 0.351395}},
    }};
    return kRows;
}

const PtColorWheel& StandardColorWheel() {
    // These function-local statics are constructed on first call, and every replay holds pointers
    // to these same instances.
    static const PtColorWheel wheel;
    return wheel;
}

const ColorLibCsmMapper& StandardColorSpaceMapper() {
    static const ColorLibCsmMapper mapper;
    return mapper;
}

PickerReplay CreateReplay(int flip, int special) {
    // Standard replays (special == 0) are always flipped, whatever flip says. Special replays are
    // flipped only when flip is non-zero.
    const auto geometry = (flip != 0 || special == 0) ? PickerPresentationGeometry::kFlipped
                                                      : PickerPresentationGeometry::kUnflipped;
    const auto mode = special != 0 ? PickerDisplayMode::kSpecial : PickerDisplayMode::kMapped;
    return PickerReplay(&StandardColorWheel(), &StandardColorSpaceMapper(), geometry, mode);
}

}  // namespace hue_recovered
