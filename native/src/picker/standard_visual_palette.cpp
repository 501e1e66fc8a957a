/*
 * Implements the standard visual palette: an asset set built once per process, a forward map from
 * a disc point to a display colour and CIE xy, and inverses back to a point. A point becomes a
 * turn u and a radius r, and the model wheel gives its colour. PointToXy prefers the replay's
 * conversion and otherwise steps from sRGB white towards a hue chromaticity by the sector table's
 * fraction. XyToSeedPoint compares the replay-based inverse with a scan over hue turns that
 * inverts the sector table, keeping whichever maps back closer.
 */
#include "picker/standard_visual_palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "picker/color_math.h"
#include "picker/oklab.h"

namespace hue_recovered {

namespace {

struct PolarForm {
    double u = 0.0;  // turns, [0, 1)
    double r = 0.0;  // 0..1
};

// Points outside the disc are first scaled onto the unit circle.
PolarForm ToPolar(const Point2d& p) {
    // The point (0, -2) is scaled to (0, -1). atan2 gives -pi/2, which Wrap01 turns into u = 0.75,
    // with r = 1. The origin gets u = 0.
    double x = p.x;
    double y = p.y;
    const double len = std::sqrt(x * x + y * y);
    if (len > 1.0) {
        x /= len;
        y /= len;
    }
    PolarForm polar;
    polar.u = (x == 0.0 && y == 0.0) ? 0.0 : Wrap01(std::atan2(y, x) / kTwoPi);
    polar.r = std::min(len, 1.0);
    return polar;
}

const PtColorWheel& ModelWheel() {
    static const PtColorWheel wheel;
    return wheel;
}

Rgb WheelColorAt(const PolarForm& polar) {
    Rgb rgb;
    ModelWheel().PositionToRgb({polar.u, polar.r}, &rgb);
    return rgb;
}

// Smoothsteps between the knots that bracket v. For v = 0.45, between (0.4, 0.18) and (0.5, 0.3),
// t = 0.5 and the result is 0.24. Values outside the knots take the end factors.
double ChromaCurveSmooth(const StandardChromaCurve& curve, double v) {
    if (v <= curve.front().x) return curve.front().y;
    for (size_t k = 1; k < curve.size(); ++k) {
        if (curve[k].x >= v) {
            const Point2d& a = curve[k - 1];
            const Point2d& b = curve[k];
            const double t = std::clamp((v - a.x) / (b.x - a.x), 0.0, 1.0);
            return a.y + (b.y - a.y) * t * t * (3.0 - 2.0 * t);
        }
    }
    return curve.back().y;
}

// Radius at which row s of the sector table reaches the fraction `proj`.
double InvertSectorRow(const StandardVisualPaletteAssets& assets, int s, double proj) {
    // A linear inverse of an ascending row. In sector 0, proj 0.5 falls between 0.418581 and
    // 0.524659, at radii 0.5039 and 0.5748, giving a radius of about 0.558. A flat step returns
    // its lower radius.
    const double* row = &assets.inverseSectorT[static_cast<size_t>(s) * kStandardRadiusSampleCount];
    const InverseRadiusSamples& radii = assets.inverseRadiusSamples;
    const int last = kStandardRadiusSampleCount - 1;
    if (proj <= row[0]) return radii[0];
    if (proj >= row[last]) return radii[last];
    for (int j = 1; j <= last; ++j) {
        if (row[j] >= proj) {
            const double denom = row[j] - row[j - 1];
            if (std::fabs(denom) <= 1e-12) return radii[j - 1];
            return radii[j - 1] + (radii[j] - radii[j - 1]) * (proj - row[j - 1]) / denom;
        }
    }
    return radii[last];
}

double SectorRowAt(const StandardVisualPaletteAssets& assets, int s, double rc) {
    const double* row = &assets.inverseSectorT[static_cast<size_t>(s) * kStandardRadiusSampleCount];
    const InverseRadiusSamples& radii = assets.inverseRadiusSamples;
    const int last = kStandardRadiusSampleCount - 1;
    // The forward counterpart of InvertSectorRow: maps a radius to a fraction, linearly between
    // radius samples.
    if (rc <= radii[0]) return row[0];
    if (rc >= radii[last]) return row[last];
    for (int j = 1; j <= last; ++j) {
        if (radii[j] >= rc) {
            const double dr = radii[j] - radii[j - 1];
            const double f = dr <= 1e-12 ? 0.0 : (rc - radii[j - 1]) / dr;
            return row[j - 1] + (row[j] - row[j - 1]) * f;
        }
    }
    return row[last];
}

int SectorOf(double u, int sectorCount) {
    // Clamping keeps u = 1, or a slightly negative u, inside 0..count - 1.
    return std::clamp(static_cast<int>(std::floor(u * sectorCount)), 0, sectorCount - 1);
}

double SquaredDistance(const Xy& a, const Xy& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

StandardVisualPaletteAssets BuildStandardVisualPaletteAssets() {
    StandardVisualPaletteAssets assets;
    assets.hueMap = VisualHueMapPoints();
    assets.chromaCurve = {{{0.0, 0.0},
                           {0.03, 0.001},
                           {0.08, 0.008},
                           {0.15, 0.032},
                           {0.25, 0.075},
                           {0.4, 0.18},
                           {0.5, 0.3},
                           {0.6, 0.47},
                           {0.7, 0.65},
                           {0.8, 0.8},
                           {0.88, 0.92},
                           {0.95, 0.985},
                           {1.0, 1.0}}};
    // These radius samples pair index by index with each sector table row, and both must ascend
    // for the lookups above.
    assets.inverseRadiusSamples = {0.0,
                                   0.011764705882352941,
                                   0.023529411764705882,
                                   0.03529411764705882,
                                   0.047058823529411764,
                                   0.058823529411764705,
                                   0.07058823529411765,
                                   0.08235294117647059,
                                   0.09411764705882353,
                                   0.10490196078431373,
                                   0.11666666666666667,
                                   0.1284313725490196,
                                   0.14019607843137255,
                                   0.15196078431372548,
                                   0.16372549019607843,
                                   0.17549019607843136,
                                   0.18725490196078431,
                                   0.19901960784313724,
                                   0.2107843137254902,
                                   0.22254901960784312,
                                   0.23431372549019608,
                                   0.246078431372549,
                                   0.297244094488189,
                                   0.36811023622047245,
                                   0.4330708661417323,
                                   0.5039370078740157,
                                   0.5748031496062992,
                                   0.6456692913385826,
                                   0.7165354330708662,
                                   0.7874015748031495,
                                   0.8582677165354331,
                                   0.9291338582677164,
                                   1.0};
    assets.inverseSectorT = BuildStandardInverseSectorTable();
    // XyToSeedPoint reads only the first entry, the number of hue turns it scans: 1440, a step of
    // 0.25 degree.
    assets.inverseStrategy = {1440, 2, 280, 18, 420, 8};
    // Built last because it reads the chroma curve, the hue map and the definition from these
    // assets.
    assets.runtimeDescriptor = BuildStandardRuntimeDescriptor(assets);
    return assets;
}

const HueMapTable& VisualHueMapPoints() {
    // Pairs (x, y) with x ascending. y falls as x rises and resets once, from 0 at 0.82 to 0.926
    // at 0.87.
    static constexpr HueMapTable kPoints = {{{0.02, 0.796078431372549},
                                            {0.08, 0.756862745098039},
                                            {0.12, 0.716},
                                            {0.195, 0.616},
                                            {0.24, 0.567320261437909},
                                            {0.28, 0.541994750656168},
                                            {0.35, 0.457300275482094},
                                            {0.38, 0.386},
                                            {0.43, 0.291503267973856},
                                            {0.49, 0.22},
                                            {0.54, 0.159240924092409},
                                            {0.58, 0.152705061082024},
                                            {0.63, 0.137254901960784},
                                            {0.69, 0.098039215686275},
                                            {0.75, 0.05},
                                            {0.82, 0.0},
                                            {0.87, 0.926},
                                            {0.91, 0.895424836601307},
                                            {0.96, 0.874509803921569}}};
    return kPoints;
}

const StandardVisualPaletteAssets* StandardVisualPaletteModel::GetAssets() {
    // Built on the first call; each accessor below returns a pointer into this one object, which
    // lives until the program ends.
    static const StandardVisualPaletteAssets assets = BuildStandardVisualPaletteAssets();
    return &assets;
}

const StandardVisualPaletteDefinition* StandardVisualPaletteModel::GetDefinition() {
    return &GetAssets()->definition;
}

const HueMapTable* StandardVisualPaletteModel::GetHueMapPoints() { return &GetAssets()->hueMap; }

const StandardChromaCurve* StandardVisualPaletteModel::GetStandardChromaCurve() {
    return &GetAssets()->chromaCurve;
}

const InverseRadiusSamples* StandardVisualPaletteModel::GetInverseRadiusSamples() {
    return &GetAssets()->inverseRadiusSamples;
}

const InverseSectorTable* StandardVisualPaletteModel::GetInverseSectorT() { return &GetAssets()->inverseSectorT; }

const InverseStrategy* StandardVisualPaletteModel::GetInverseStrategy() { return &GetAssets()->inverseStrategy; }

const StandardRuntimeDescriptor* StandardVisualPaletteModel::GetRuntimeDescriptor() {
    return &GetAssets()->runtimeDescriptor;
}

Rgb StandardVisualPaletteModel::PointToDisplayRgb(const Point2d& p) const { return WheelColorAt(ToPolar(p)); }

Xy StandardVisualPaletteModel::PointToXy(const Point2d& p) const {
    const PolarForm polar = ToPolar(p);
    const Rgb rgb = WheelColorAt(polar);
    Xy xy;
    // The fallback applies when there is no replay or its conversion fails. The hue comes from the
    // hue map half a turn on, and t places the point on the line from white (t = 0) to that hue.
    if (m_replay != nullptr && !m_replay->DisplayRgbToXy(rgb, &xy).failed) return xy;
    const StandardVisualPaletteAssets& a = *GetAssets();
    const Xy hue = StandardHueChromaticity(HueMapGetY(a, Wrap01(polar.u + 0.5)));
    const double t = SectorizedT(a, polar.u, polar.r);
    return {kSrgbWhiteXy.x + t * (hue.x - kSrgbWhiteXy.x), kSrgbWhiteXy.y + t * (hue.y - kSrgbWhiteXy.y)};
}

bool StandardVisualPaletteModel::DisplayRgbToSeedPoint(const Rgb& rgb, Point2d* out) const {
    if (out == nullptr) return false;
    PolarPoint position;
    if (ModelWheel().RgbToPosition(rgb, &position).failed) {
        *out = {};
        return false;
    }
    // The wheel gives the angle in turns. Converting it, folding it once into [0, 2pi) and
    // clamping the radius keeps the point on the disc. On failure the output is the origin and the
    // result is false.
    double theta = kTwoPi * position.angle;
    if (theta < 0.0) theta += kTwoPi;
    if (theta >= kTwoPi) theta -= kTwoPi;
    const double rho = Clamp01(position.radius);
    *out = {rho * std::cos(theta), rho * std::sin(theta)};
    return true;
}

bool StandardVisualPaletteModel::DisplayRgbToPoint(const Rgb& rgb, Point2d* out) const {
    return DisplayRgbToSeedPoint(rgb, out);
}

bool StandardVisualPaletteModel::XyToPoint(const Xy& xy, Point2d* out) const {
    // Needs a replay, since only the replay converts xy to a display colour here.
    if (out == nullptr || m_replay == nullptr) return false;
    Rgb rgb;
    if (m_replay->XyToRgb(xy, &rgb).failed) return false;
    return DisplayRgbToSeedPoint(rgb, out);
}

bool StandardVisualPaletteModel::XyToSeedPoint(const Xy& xy, Point2d* out) const {
    if (out == nullptr) return false;
    constexpr double kInf = std::numeric_limits<double>::infinity();

    Point2d a;
    double errA = kInf;
    Rgb rgb;
    // Candidate A takes the replay's display colour and inverts it through the wheel. Its error is
    // the squared xy distance after mapping the point forward again, and it stays infinite if any
    // step fails.
    if (m_replay != nullptr && !m_replay->XyToRgb(xy, &rgb).failed && DisplayRgbToSeedPoint(rgb, &a)) {
        errA = SquaredDistance(PointToXy(a), xy);
    } else {
        a = {};
    }

    const StandardVisualPaletteAssets& assets = *GetAssets();
    const int n = std::max(assets.inverseStrategy[0], 1);
    const int sectors = std::max(assets.sectorCount, 1);
    const Xy white = kSrgbWhiteXy;
    double best = kInf;
    Point2d b;
    for (int k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / n;
        const Xy hue = StandardHueChromaticity(HueMapGetY(assets, Wrap01(t + 0.5)));
        const double dx = hue.x - white.x;
        const double dy = hue.y - white.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= 1e-12) continue;
        // Projects the target onto the segment from white to this turn's hue and inverts this
        // sector's row to a radius. SectorizedT then blends neighbouring sectors, so frac can
        // differ from proj, and e measures that mismatch.
        const double proj = std::clamp(((xy.x - white.x) * dx + (xy.y - white.y) * dy) / d2, 0.0, 1.0);
        const double rho = InvertSectorRow(assets, SectorOf(Wrap01(t), sectors), proj);
        const double frac = SectorizedT(assets, t, rho);
        const double e = std::hypot(white.x + frac * dx - xy.x, white.y + frac * dy - xy.y);
        if (e < best) {
            best = e;
            double theta = kTwoPi * t;
            if (theta >= kTwoPi) theta -= kTwoPi;
            const double rc = Clamp01(rho);
            b = {rc * std::cos(theta), rc * std::sin(theta)};
        }
    }

    Point2d answer = a;
    double err = errA;
    if (std::isfinite(best)) {
        const double errB = SquaredDistance(PointToXy(b), xy);
        // Both candidates are judged by the same forward PointToXy error, and a tie keeps A. If
        // neither error is finite, out is left untouched and the result is false.
        if (errB < errA) answer = b;
        err = std::min(errA, errB);
    }
    if (!std::isfinite(err)) return false;
    *out = answer;
    return true;
}

// The colour depends only on the point, as in PointToDisplayRgb; the replay is not used.
Rgb BuildStandardVisualPaletteRgb(const PickerReplay& /*replay*/, const Point2d& p) {
    return WheelColorAt(ToPolar(p));
}

double HueMapGetY(const StandardVisualPaletteAssets& assets, double u) { return HueMapLookup(assets.hueMap, u); }

double SectorizedT(const StandardVisualPaletteAssets& assets, double t, double r) {
    const int sectors = std::max(assets.sectorCount, 1);
    const double u = Wrap01(t);
    const double scaled = u * sectors;
    const int s0 = SectorOf(u, sectors);
    const int s1 = (s0 + 1) % sectors;
    // Blends the sector that contains u with the next one, wrapping to sector 0. With u * sectors
    // = 3.25, the result is 0.75 of row 3 plus 0.25 of row 4 at the clamped radius.
    const double f = scaled - std::floor(scaled);
    const double rc = Clamp01(r);
    const double t0 = SectorRowAt(assets, s0, rc);
    const double t1 = SectorRowAt(assets, s1, rc);
    return Clamp01(t0 + (t1 - t0) * f);
}

Xy StandardHueChromaticity(double h) {
    // Takes the fully saturated, full-value colour of hue h to XYZ through the fixed matrix, where
    // Y = r + g + b, then projects it to xy. A zero sum returns the sRGB white.
    const Rgb c = HsvToRgb(h, 1.0, 1.0);
    const double X = 2.0912760012418503 * c.r + 0.7897683397683398 * c.g + 4.175 * c.b;
    const double Y = c.r + c.g + c.b;
    const double Z = 0.01334989133809384 * c.r + 0.14073359073359065 * c.g + 19.825 * c.b;
    const double sum = X + Y + Z;
    if (sum <= 1e-12) return kSrgbWhiteXy;
    return {X / sum, Y / sum};
}

Rgb BuildStandardMapperProbeRgb(const StandardVisualPaletteAssets& assets, const Point2d& p) {
    const PolarForm polar = ToPolar(p);
    // The hue comes from the hue map shifted by the definition's angle offset. Saturation is r
    // squared and value is 1, so r = 0.5 gives saturation 0.25.
    const double h = HueMapGetY(assets, Wrap01(polar.u + assets.definition.hueMapAngleOffset));
    return HsvToRgb(h, std::min(polar.r * polar.r, 1.0), 1.0);
}

Oklab SampleSmoothedStandardRingLab(const StandardVisualPaletteAssets& assets, double angle, double spread) {
    if (spread <= 1e-12) {
        return RgbToOklab(BuildStandardMapperProbeRgb(assets, {std::cos(angle), std::sin(angle)}));
    }
    // Uses the same Gaussian scheme as SampleSmoothedRingLab: 21 samples across plus and minus the
    // spread in radians, with sigma half of that. No probe can fail, so every sample counts.
    const double width = kTwoPi * spread;
    const double sigma = width / 2.0;
    Oklab sum;
    double total = 0.0;
    for (int i = 0; i <= 20; ++i) {
        const double offset = (2.0 * i / 20.0 - 1.0) * width;
        const double weight = sigma <= 1e-12 ? 1e-6 : std::exp(-0.5 * (offset / sigma) * (offset / sigma)) + 1e-6;
        const Oklab lab = RgbToOklab(
            BuildStandardMapperProbeRgb(assets, {std::cos(angle + offset), std::sin(angle + offset)}));
        sum.L += weight * lab.L;
        sum.a += weight * lab.a;
        sum.b += weight * lab.b;
        total += weight;
    }
    if (total <= 1e-12) return {};
    return {sum.L / total, sum.a / total, sum.b / total};
}

StandardRuntimeDescriptor BuildStandardRuntimeDescriptor(const StandardVisualPaletteAssets& assets) {
    StandardRuntimeDescriptor d;
    // The six anchor angles step down by a sixth of a turn from the header turn 0.375, wrapping
    // from 0.0417 to 0.875.
    d.headerTurn = 0.375;
    d.anchorAngles = {0.375, 0.20833333333333334, 0.041666666666666685, 0.875, 0.7083333333333334,
                      0.5416666666666666};
    const StandardVisualPaletteDefinition& def = assets.definition;
    for (int i = 0; i < kStandardRingSampleCount; ++i) {
        const double theta = (static_cast<double>(i) / kStandardRingSampleCount) * kTwoPi;
        d.ring0[i] = SampleSmoothedStandardRingLab(assets, theta, def.ring0Spread);
        d.ring1[i] = SampleSmoothedStandardRingLab(assets, theta, def.ring1Spread);
    }
    for (int i = 0; i < kStandardCurveSampleCount; ++i) {
        // Curve samples are taken at v = i / 64, clamped to 1, so each index from 64 on repeats
        // the end value. curve1 and curve2 are 1 at v = 0 and never drop below 0.12 and 0.08.
        const double v = std::min(static_cast<double>(i) / 64.0, 1.0);
        d.radialChroma[i] = ChromaCurveSmooth(assets.chromaCurve, v);
        d.curve1[i] = Clamp01(0.12 + 0.88 * std::pow(1.0 - v, def.curve1Exponent));
        d.curve2[i] = Clamp01(0.08 + 0.92 * std::pow(1.0 - v, def.curve2Exponent));
        d.radialWeight[i] = Clamp01(std::pow(v, def.curve3Exponent));
    }
    return d;
}

}  // namespace hue_recovered
