/*
 * Estimates a white point for white-only lights from a weighted palette of chromaticities. Both
 * mappers feed one accumulator. It clamps each colour's correlated colour temperature to a range,
 * averages it in mired using the palette weights, and converts the mean back to kelvin. The Sp
 * mapper first passes each colour through a target mapper. The saturation mapper is one such
 * target: it snaps a colour to the nearest point on a polyline of seven black-body anchors, which
 * are built once from BlackBodyXy and shared by every call.
 */
#include "palette/white_mappers.h"

#include <algorithm>
#include <array>

#include "picker/color_temperature.h"

namespace hue_recovered {

namespace {

struct WhiteLocusAnchor {
    double kelvin;
    Xy xy;
};

// Built on first use; a function-local static is initialised only once, even under concurrent
// calls. The anchors run from 6500 K down to 2700 K, so the polyline has six segments.
const std::array<WhiteLocusAnchor, 7>& WhiteLocusAnchors() {
    static const std::array<WhiteLocusAnchor, 7> kAnchors = [] {
        std::array<WhiteLocusAnchor, 7> anchors{};
        const double kelvins[7] = {6500, 6000, 5200, 4500, 3500, 3000, 2700};
        for (size_t i = 0; i < 7; ++i) anchors[i] = {kelvins[i], BlackBodyXy(kelvins[i])};
        return anchors;
    }();
    return kAnchors;
}

StageResult AccumulateWhiteFromPalette(const std::vector<WeightedXyb>& palette, double minKelvin, double maxKelvin,
                                       const IWhiteTargetMapper* target, WhiteResult* out) {
    // Nothing is written to out until the loop ends, so a failing target mapper returns its result
    // with out untouched.
    double sumMired = 0.0;
    double sumBrightness = 0.0;
    double sumWeight = 0.0;
    for (const WeightedXyb& entry : palette) {
        const double w = std::max(entry.weight, 0.0);
        if (w <= 0.0) continue;
        Xy xy{entry.x, entry.y};
        if (target != nullptr) {
            Xy mapped;
            const StageResult result = target->CalcTargetColor(xy, &mapped);
            if (result.failed) return result;
            xy = mapped;
        }
        // The temperature is capped at maxKelvin and then raised to minKelvin. With the Ct bounds,
        // a colour reading 2000 K counts as 2700 K and one reading 9000 K counts as 6500 K.
        double kelvin = std::min(ColorTemperature::CctFromXy(xy), maxKelvin);
        if (kelvin < minKelvin) kelvin = minKelvin;
        // The weighted mean is taken over mired values, not kelvin, and is converted back to
        // kelvin only after the division.
        sumMired += w * ColorTemperature::TemperatureToMired(kelvin);
        sumBrightness += w * entry.brightness;
        sumWeight += w;
    }
    // An empty palette, or one whose weights are all zero or negative, falls back to 4000 K at
    // full brightness.
    if (sumWeight > 0.0) {
        out->mired = sumMired / sumWeight;
        out->kelvin = ColorTemperature::MiredToTemperature(out->mired);
        out->brightness = sumBrightness / sumWeight;
    } else {
        out->kelvin = 4000.0;
        out->mired = ColorTemperature::TemperatureToMired(4000.0);
        out->brightness = 1.0;
    }
    return StageResult::Ok();
}

}  // namespace

Xy BlackBodyXy(double kelvin) {
    const double T = std::clamp(kelvin, 5000.0 / 3.0, 100000.0);
    const double T2 = T * T;
    const double T3 = T2 * T;
    const double x = T <= 4000.0 ? -0.2661239e9 / T3 - 0.2343589e6 / T2 + 0.8776956e3 / T + 0.179910
                                 : -3.0258469e9 / T3 + 2.1070379e6 / T2 + 0.2226347e3 / T + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y;
    if (T <= 2222.0) {
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    } else if (T <= 4000.0) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    }
    return {x, y};
}

StageResult SaturationWhiteTargetMapper::CalcTargetColor(const Xy& in, Xy* out) const {
    if (out == nullptr) return StageResult::Fail("out target xy is null");
    const auto& anchors = WhiteLocusAnchors();
    const auto distance2 = [&in](const Xy& q) {
        const double dx = in.x - q.x;
        const double dy = in.y - q.y;
        return dx * dx + dy * dy;
    };
    // Starts from the 6500 K anchor. A later projection replaces it only when strictly closer, so
    // ties keep the earlier point.
    Xy best = anchors[0].xy;
    double bestDistance = distance2(best);
    for (size_t i = 0; i + 1 < anchors.size(); ++i) {
        const Xy& a = anchors[i].xy;
        const Xy& b = anchors[i + 1].xy;
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        Xy q = a;
        // A segment of near-zero length is treated as its first anchor, which avoids dividing by
        // length2.
        if (length2 > 1e-12) {
            // t is the projection onto the segment's line, clamped so that q stays between the two
            // anchors.
            const double t = std::clamp(((in.x - a.x) * dx + (in.y - a.y) * dy) / length2, 0.0, 1.0);
            q = {a.x + t * dx, a.y + t * dy};
        }
        const double d = distance2(q);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    *out = best;
    return StageResult::Ok();
}

StageResult WhiteMapperSp::CalculateWhite(const std::vector<WeightedXyb>& palette, WhiteResult* out) const {
    if (out == nullptr) return StageResult::Fail("out white result is null");
    if (m_target == nullptr) return StageResult::Fail("white target mapper is null");
    return AccumulateWhiteFromPalette(palette, 2200.0, 6500.0, m_target, out);
}

StageResult WhiteMapperCt::CalculateWhite(const std::vector<WeightedXyb>& palette, WhiteResult* out) const {
    if (out == nullptr) return StageResult::Fail("out white result is null");
    return AccumulateWhiteFromPalette(palette, 2700.0, 6500.0, nullptr, out);
}

}  // namespace hue_recovered
