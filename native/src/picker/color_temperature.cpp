/*
 * Converts between chromaticity and correlated colour temperature with Robertson's isotemperature
 * lines. It also produces Planckian-locus points, optionally offset along an ANSI Duv curve, and
 * maps the temperature slider's normalised position to mireds, kelvin and colours. Positions are
 * linear in mired, from MaxMired at 0 to MinMired at 1. The light colour goes through
 * BblAnsiXyFromTemperature and PickerReplay::XyToDisplayRgb, while the wheel's own colour is a
 * smoothstep Oklab blend of four fixed anchors, sampled in 256 steps.
 */
#include "picker/color_temperature.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

namespace {

// Robertson's isotemperature lines in the CIE 1960 (u, v) plane.
constexpr RobertsonTable kRobertsonPoints = {{
    {0, 0.18006, 0.26352, -0.24341},    {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},   {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},   {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},   {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},   {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888},  {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471},  {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},   {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},   {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},   {325, 0.24792, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},   {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},   {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},   {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},   {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},   {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
}};

// Same points and mireds, but every slope is set to -0.5. CctFromXy blends toward this table far
// below the locus.
constexpr RobertsonTable MakeExtendedTable() {
    RobertsonTable table = kRobertsonPoints;
    for (RobertsonRow& row : table) row.t = -0.5;
    return table;
}
constexpr RobertsonTable kExtendedRobertsonPoints = MakeExtendedTable();

struct DuvPoint {
    double kelvin;
    double duv;
};
// Rows ascend in kelvin; BblAnsiXyFromTemperature interpolates between neighbours in mired.
constexpr std::array<DuvPoint, 10> kAnsiDuvPoints = {{{2238, 0},
                                                      {2460, 0},
                                                      {2725, 0},
                                                      {3045, 0.0001},
                                                      {3465, 0.0005},
                                                      {3985, 0.001},
                                                      {4503, 0.0015},
                                                      {5029, 0.002},
                                                      {5667, 0.0025},
                                                      {6532, 0.0031}}};

struct WheelAnchor {
    double position;
    Rgb rgb;
};
constexpr std::array<WheelAnchor, 4> kWheelColorAnchors = {{
    {0.0, {1.0, 0.3137254901960784, 0.0}},
    {0.5263, {1.0, 0.7215686274509804, 0.4}},
    {0.8421, {0.9725490196078431, 0.9607843137254902, 0.9176470588235294}},
    {1.0, {0.5490196078431373, 0.7647058823529411, 1.0}},
}};

struct Uv {
    double u = 0.0;
    double v = 0.0;
};

// CIE 1960 (u, v) from xy. A zero denominator returns (0, 0).
Uv UvOf(const Xy& xy) {
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    if (std::fabs(d) <= 1e-12) return {};
    return {4.0 * xy.x / d, 6.0 * xy.y / d};
}

double RobertsonDistance(const Uv& uv, const RobertsonRow& row, double slope) {
    // Signed perpendicular distance from uv to the line of slope `slope` through the row's point;
    // the sign changes as uv crosses that line.
    return ((uv.v - row.v) - (uv.u - row.u) * slope) / std::sqrt(slope * slope + 1.0);
}

// Mired of (u, v) by bracketing on the first line with distance <= 0.
// Returns the bracket rows through lo/hi.
double RobertsonMired(const Uv& uv, const RobertsonTable& table, int* lo, int* hi) {
    const int n = static_cast<int>(table.size());
    int i = 0;
    // Stops at the first line whose distance is zero or negative, so the point lies between that
    // line and the one before.
    for (; i < n; ++i) {
        if (RobertsonDistance(uv, table[i], table[i].t) <= 0.0) break;
    }
    if (i < n) {
        *lo = std::max(i - 1, 0);
        *hi = i;
    } else {
        *lo = *hi = n - 1;
    }
    const double dLo = RobertsonDistance(uv, table[*lo], table[*lo].t);
    const double dHi = RobertsonDistance(uv, table[*hi], table[*hi].t);
    // Interpolates where the distance crosses zero: dLo = 0.002 and dHi = -0.001 give f = 2/3.
    // When lo == hi the distances match, f is 0.5 and the row's own mired comes back.
    const double f = dLo == dHi ? 0.5 : dLo / (dLo - dHi);
    return table[*lo].mired + f * (table[*hi].mired - table[*lo].mired);
}

bool ValidChromaticity(const Xy& xy) {
    const double sum = xy.x + xy.y;
    // Rejects negative coordinates, x + y of 1 or more, and non-finite sums.
    return xy.x >= 0.0 && xy.y >= 0.0 && sum < 1.0 && std::isfinite(sum);
}

// Below 10 mired the result is fixed at 100000 K, and above 1000 mired it stays at 1000 K.
double KelvinFromMired(double mired) { return mired >= 10.0 ? 1e6 / std::min(mired, 1000.0) : 100000.0; }

Xy PlanckianLocus(double kelvin, double offset) {
    const double m = ColorTemperature::TemperatureToMired(kelvin);
    const int n = static_cast<int>(kRobertsonPoints.size());
    int lo = n - 1;
    int hi = n - 1;
    for (int i = 0; i < n; ++i) {
        if (m <= kRobertsonPoints[i].mired) {
            lo = std::max(i - 1, 0);
            hi = i;
            break;
        }
    }
    const RobertsonRow& a = kRobertsonPoints[lo];
    const RobertsonRow& b = kRobertsonPoints[hi];
    // f is zero when no row brackets m. Mireds past the last row (600, below about 1667 K) stay on
    // that row.
    const double f = (b.mired > a.mired && a.mired <= m && m <= b.mired) ? (m - a.mired) / (b.mired - a.mired) : 0.0;
    const double t = a.t + f * (b.t - a.t);
    // The offset moves along the normal (-1, -t)/√(t²+1). Every slope in the table is negative, so
    // a positive offset raises v above the locus.
    const double nrm = -1.0 / std::sqrt(t * t + 1.0);
    const double u = a.u + f * (b.u - a.u) + offset * nrm;
    const double v = a.v + f * (b.v - a.v) + offset * t * nrm;
    // Converts (u, v) back to xy.
    const double d = 2.0 * u - 8.0 * v + 4.0;
    return {3.0 * u / d, 2.0 * v / d};
}

Oklab LabOf(const Rgb& rgb) { return RgbToOklab(rgb); }

}  // namespace

const RobertsonTable& RobertsonIsotemperatureLines() { return kRobertsonPoints; }
const RobertsonTable& RobertsonBlendLines() { return kExtendedRobertsonPoints; }

double ColorTemperature::TemperatureToMired(double kelvin) {
    // Below 1000 K the value is pinned at 1000 mired, and above 100000 K at 10 mired; 6500 K gives
    // about 153.8.
    return kelvin < 1000.0 ? 1000.0 : 1e6 / std::min(kelvin, 100000.0);
}

double ColorTemperature::MiredToTemperature(double mired) {
    return mired < 10.0 ? 100000.0 : 1e6 / std::min(mired, 1000.0);
}

double ColorTemperature::CctCieFromXy(const Xy& xy) {
    // Invalid chromaticities give 0 K.
    if (!ValidChromaticity(xy)) return 0.0;
    int lo = 0, hi = 0;
    return KelvinFromMired(RobertsonMired(UvOf(xy), kRobertsonPoints, &lo, &hi));
}

double ColorTemperature::CctFromXy(const Xy& xy) {
    if (!ValidChromaticity(xy)) return 0.0;
    const Uv uv = UvOf(xy);
    int lo = 0, hi = 0;
    double mired = RobertsonMired(uv, kRobertsonPoints, &lo, &hi);
    const RobertsonRow& a = kRobertsonPoints[lo];
    const RobertsonRow& b = kRobertsonPoints[hi];
    // Finds the locus point at the bracketed mired so the point's side of the locus can be tested.
    const double g =
        (b.mired > a.mired && a.mired <= mired && mired <= b.mired) ? (mired - a.mired) / (b.mired - a.mired) : 0.0;
    const Uv locus{a.u + g * (b.u - a.u), a.v + g * (b.v - a.v)};
    if (uv.v < locus.v) {
        // Well below the locus the isotemperature lines of the table fan out;
        // a fixed slope keeps greens and magentas from running away.
        const double dist = std::hypot(uv.u - locus.u, uv.v - locus.v);
        int elo = 0, ehi = 0;
        const double miredExt = RobertsonMired(uv, kExtendedRobertsonPoints, &elo, &ehi);
        // Ramps linearly from no blend at distance 0.001 to full blend at 0.01; a distance of
        // 0.0055 weighs both tables equally.
        const double w = dist <= 0.001 ? 0.0 : (dist >= 0.01 ? 1.0 : (dist - 0.001) / 0.009);
        mired = mired * (1.0 - w) + miredExt * w;
    }
    return KelvinFromMired(mired);
}

Xy ColorTemperature::BblXyFromTemperature(double kelvin) { return PlanckianLocus(kelvin, 0.0); }

Xy ColorTemperature::BblAnsiXyFromTemperature(double kelvin) {
    double duv = 0.0;
    if (kelvin <= kAnsiDuvPoints.front().kelvin) {
        duv = 0.0;
    } else if (kelvin > kAnsiDuvPoints.back().kelvin) {
        duv = kAnsiDuvPoints.back().duv;
    } else {
        for (size_t i = 0; i + 1 < kAnsiDuvPoints.size(); ++i) {
            const DuvPoint& a = kAnsiDuvPoints[i];
            const DuvPoint& b = kAnsiDuvPoints[i + 1];
            if (kelvin <= b.kelvin) {
                const double ma = TemperatureToMired(a.kelvin);
                const double mb = TemperatureToMired(b.kelvin);
                // Interpolates in mired. For example, 3200 K between 3045 K and 3465 K gives f ≈
                // 0.40 and duv ≈ 0.00026.
                const double f = (TemperatureToMired(kelvin) - ma) / (mb - ma);
                duv = a.duv + f * (b.duv - a.duv);
                break;
            }
        }
    }
    return PlanckianLocus(kelvin, duv);
}

double TemperatureDisplay::ClampNormalized(double n) { return Clamp01(n); }

double TemperatureDisplay::NormalizedToMired(double n) {
    // Negative positions give MaxMired, positions above 1 give MinMired, and positions in between
    // run linearly.
    return n < 0.0 ? MaxMired : MaxMired - (MaxMired - MinMired) * std::min(n, 1.0);
}

double TemperatureDisplay::NormalizedToKelvin(double n) {
    return ColorTemperature::MiredToTemperature(NormalizedToMired(n));
}

double TemperatureDisplay::KelvinToNormalized(double kelvin) {
    // Clamps to the slider's kelvin range first, so NormalizedToKelvin and this function
    // round-trip within that range.
    const double k = std::clamp(kelvin, MinKelvin, MaxKelvin);
    return Clamp01((MaxMired - ColorTemperature::TemperatureToMired(k)) / (MaxMired - MinMired));
}

Rgb TemperatureDisplay::XyToLightRgb(const Xy& xy, double brightness) {
    return PickerReplay::XyToDisplayRgb(xy, brightness);
}

Rgb TemperatureDisplay::KelvinToLightRgb(double kelvin, double brightness) {
    return XyToLightRgb(ColorTemperature::BblAnsiXyFromTemperature(kelvin), brightness);
}

Rgb TemperatureDisplay::NormalizedToLightRgb(double n, double brightness) {
    return XyToLightRgb(ColorTemperature::BblAnsiXyFromTemperature(NormalizedToKelvin(n)), brightness);
}

Rgb TemperatureDisplay::NormalizedToWheelBaseRgb(double n) {
    n = Clamp01(n);
    if (n <= 0.0) return kWheelColorAnchors.front().rgb;
    if (n >= 1.0) return kWheelColorAnchors.back().rgb;
    // Starts on the last segment (anchors 2 to 3) and moves down when n falls in an earlier one.
    size_t lo = 2;
    if (n <= kWheelColorAnchors[1].position) {
        lo = 0;
    } else if (n <= kWheelColorAnchors[2].position) {
        lo = 1;
    }
    const WheelAnchor& a = kWheelColorAnchors[lo];
    const WheelAnchor& b = kWheelColorAnchors[lo + 1];
    const double span = b.position - a.position;
    if (span <= 1e-9) return b.rgb;
    const double t = Clamp01((n - a.position) / span);
    // Smoothstep eases the ends of each segment. For n = 0.2 on the first segment, t ≈ 0.380 and s
    // ≈ 0.324.
    const double s = t * t * (3.0 - 2.0 * t);
    const Oklab la = LabOf(a.rgb);
    const Oklab lb = LabOf(b.rgb);
    return OklabToRgb({la.L + s * (lb.L - la.L), la.a + s * (lb.a - la.a), la.b + s * (lb.b - la.b)});
}

Rgb TemperatureDisplay::NormalizedToWheelRgb(double n) {
    // Samples the base gradient only at the 256 steps k/255 and blends linearly between
    // neighbours. n = 0.5 blends steps 127 and 128 equally, and an exact step gives lo == hi with
    // f = 0.
    const double v = Clamp01(n) * 255.0;
    const double lo = std::floor(v);
    const double hi = std::ceil(v);
    const double f = v - lo;
    const Rgb a = NormalizedToWheelBaseRgb(lo / 255.0);
    const Rgb b = NormalizedToWheelBaseRgb(hi / 255.0);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

}  // namespace hue_recovered
