/*
 * Decides whether a five-bin pick keeps its picked order, and rearranges such palettes into fixed
 * cool-then-warm layouts. DecidePreservePickedOrder checks the flags first, then the hue families
 * of the picked bins, then source support, and InitialRoles turns that decision into a role for
 * each position. ReorderStructuredCoolFirstPalette needs five colours and five bins and permutes
 * both with one index order. ReorderSplitPaletteTail classifies the colours by their RGB values,
 * permutes the bins only when there are five, and overwrites the roles. Each reorder leaves its
 * inputs untouched when the structure it looks for is absent.
 */
#include "reverse/palette_reorder.h"

#include <algorithm>
#include <cmath>

#include "reverse/extraction_settings.h"
#include "reverse/palette_refinements.h"
#include "reverse/palette_scoring.h"

namespace hue_reverse {

namespace {

// Warm wraps around the circle: below 120 degrees or from 330 up. CoolDegrees is its exact
// complement, so every hue that is a number falls in exactly one of the two.
bool WarmDegrees(double deg) { return deg < 120.0 || deg >= 330.0; }
bool CoolDegrees(double deg) { return deg >= 120.0 && deg < 330.0; }

// Stable index sort over a handful of positions; a key that is not a number
// goes first so that the order stays a strict weak one.
template <typename Key>
void SortIndices(std::vector<int32_t>* indices, Key key, bool descending) {
    const auto k = [&](int32_t i) {
        const double v = key(i);
        return std::isnan(v) ? -INFINITY : v;
    };
    // In descending order the minus-infinity key of a NaN sorts last instead of first.
    std::stable_sort(indices->begin(), indices->end(),
                     [&](int32_t a, int32_t b) { return descending ? k(a) > k(b) : k(a) < k(b); });
}

// Hue in degrees, saturation as channel range over the maximum, and the maximum channel itself as
// brightness.
struct ColourFacts {
    double hueDeg = 0.0;
    double sat = 0.0;
    double mx = 0.0;
};

ColourFacts FactsOf(const Rgb& c) {
    ColourFacts f;
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    double hue = 0.0;
    // Equal channels (d == 0) keep hue 0 and saturation 0, so a grey reads as a hue of 0 degrees,
    // which is on the warm side.
    if (d > 0.0) {
        // Ties between channels go to red first, then green, in the order of these tests.
        if (mx == c.r) {
            hue = (c.g - c.b) / d;
        } else if (mx == c.g) {
            hue = (c.b - c.r) / d + 2.0;
        } else {
            hue = (c.r - c.g) / d + 4.0;
        }
        // Worked example: (1, 0.5, 0) gives d = 1 and 0.5 / 6 ≈ 0.0833, which is 30 degrees.
        hue /= 6.0;
        // A red maximum with blue above green gives a negative value. For example, (1, 0, 0.5)
        // gives −0.5 / 6, which wraps to 0.9167 (330 degrees).
        if (hue < 0.0) hue += 1.0;
    }
    f.hueDeg = HueDegrees(hue);
    f.sat = d > 0.0 && mx > 0.0 ? d / mx : 0.0;
    f.mx = mx;
    return f;
}

}  // namespace

bool DecidePreservePickedOrder(bool strictLogic, bool splitSelected, bool structured, const std::vector<Bin>& picked,
                               const std::vector<Bin>& source) {
    // The checks run in this order. Strict logic always rejects. A selected split palette always
    // keeps its order, at any size. Otherwise only five bins can qualify, and a structured pick
    // keeps its order outright.
    if (strictLogic) return false;
    if (splitSelected) return true;
    if (picked.size() != 5) return false;
    if (structured) return true;
    // Each family predicate is tested on every bin independently. Keeping the order needs one soft
    // warm orange, at least two cool blues and at least two yellow-greens.
    bool bridge = false;
    int cool = 0, yellowGreen = 0;
    for (const Bin& b : picked) {
        bridge = bridge || SoftWarmOrange(b);
        cool += CoolBlue(b) ? 1 : 0;
        yellowGreen += YellowGreen(b) ? 1 : 0;
    }
    if (bridge && cool >= 2 && yellowGreen >= 2) return true;
    // Failing the family test, the source must back both hue ends (endpoint validity at least
    // 0.85) and the middle (bridge validity at least 0.5).
    const SourceSupportBreakdown support = EvaluateSourceSupport(picked, source);
    return support.endpoint_validity >= 0.85 && support.bridge_validity >= 0.5;
}

void ReorderStructuredCoolFirstPalette(std::vector<Rgb>* palette, std::vector<Bin>* paletteBins,
                                       const std::vector<Bin>& source) {
    // Acts only when the first three bins are warm, the last two are cool, and the source has
    // three significant regions, a hue span of 0.32 and a bridge validity of 0.55.
    if (palette->size() != 5 || paletteBins->size() != 5) return;
    const std::vector<Bin>& bins = *paletteBins;
    for (int i = 0; i < 3; ++i) {
        if (!WarmDegrees(HueDegrees(bins[i].h))) return;
    }
    for (int i = 3; i < 5; ++i) {
        if (!CoolDegrees(HueDegrees(bins[i].h))) return;
    }
    const SourceSupportBreakdown support = EvaluateSourceSupport(bins, source);
    if (!(support.significant_regions >= 3 && support.source_hue_span >= 0.32 && support.bridge_validity >= 0.55)) {
        return;
    }
    // The warm key lifts hues below 120 degrees by 360, so a 10-degree red (key 370) sorts after a
    // 340-degree magenta (key 340).
    const auto key = [&](int32_t i) {
        const double deg = HueDegrees(bins[static_cast<size_t>(i)].h);
        return deg < 120.0 ? deg + 360.0 : deg;
    };
    std::vector<int32_t> cool = {3, 4};
    SortIndices(&cool, [&](int32_t i) { return bins[static_cast<size_t>(i)].h; }, false);
    std::vector<int32_t> warm = {0, 1, 2};
    SortIndices(&warm, key, false);
    // The warm bin with the lowest key becomes the bridge, and the other two follow in descending
    // key. For example, warm hues 20, 60 and 340 give keys 380, 420 and 340, so the order is 340,
    // then 60, then 20.
    std::vector<int32_t> rest = {warm[1], warm[2]};
    SortIndices(&rest, key, true);
    const int32_t order[5] = {cool[0], cool[1], warm[0], rest[0], rest[1]};
    std::vector<Rgb> colours;
    std::vector<Bin> reordered;
    // Colours and bins go through the same order, so they stay paired.
    for (int32_t i : order) {
        colours.push_back((*palette)[static_cast<size_t>(i)]);
        reordered.push_back(bins[static_cast<size_t>(i)]);
    }
    *palette = std::move(colours);
    *paletteBins = std::move(reordered);
    HueDebugLog("structured-cool-first reorder cool=(%d,%d) bridge=%d warm=(%d,%d)", order[0], order[1], order[2],
                order[3], order[4]);
}

std::vector<PaletteRole> InitialRoles(bool preservePickedOrder, size_t paletteSize) {
    if (!preservePickedOrder) return {};
    // A preserved five-colour palette gets fixed roles. Any other size gets kNone at every
    // position.
    if (paletteSize == 5) {
        return {PaletteRole::kCoolDark, PaletteRole::kCoolLight, PaletteRole::kWarmSoft, PaletteRole::kWarm,
                PaletteRole::kYellowTail};
    }
    return std::vector<PaletteRole>(paletteSize, PaletteRole::kNone);
}

void ReorderSplitPaletteTail(std::vector<Rgb>* palette, std::vector<PaletteRole>* roles,
                             std::vector<Bin>* paletteBins) {
    if (palette->size() != 5) return;
    int32_t yellow = -1, soft = -1, strong = -1;
    std::vector<int32_t> cool;
    std::vector<int32_t> otherWarm;
    ColourFacts facts[5];
    // The first matching test wins. A later match for yellow, soft or strong replaces an earlier
    // one, so that earlier colour drops out of every list.
    for (int32_t i = 0; i < 5; ++i) {
        const ColourFacts f = FactsOf((*palette)[static_cast<size_t>(i)]);
        facts[i] = f;
        // Yellow needs brightness of at least 0.35, saturation of at least 0.22 and a hue from 45
        // to 95 degrees.
        if (f.mx >= 0.35 && f.sat >= 0.22 && f.hueDeg >= 45.0 && f.hueDeg <= 95.0) {
            yellow = i;
        } else if (f.hueDeg >= 120.0 && f.hueDeg < 330.0) {
            cool.push_back(i);
        } else if (f.mx >= 0.6 && f.sat >= 0.2 && f.sat <= 0.62 && f.hueDeg <= 18.0) {
            soft = i;
        } else if (f.sat >= 0.45 && f.hueDeg >= 18.0 && f.hueDeg <= 38.0) {
            strong = i;
        } else {
            otherWarm.push_back(i);
        }
    }
    // Getting past the checks below takes exactly one yellow, two cool colours and two distinct
    // warm colours, so the order at the end is always a permutation of the five.
    if (yellow < 0 || cool.size() < 2) return;
    SortIndices(
        &cool,
        [&](int32_t i) {
            // Sorts descending on a key weighted mostly to saturation, then darkness, then the
            // blue channel. For example, saturation 0.8, maximum 0.5 and blue 0.5 give 0.576 +
            // 0.11 + 0.03 = 0.716.
            return 0.72 * facts[i].sat + 0.22 * (1.0 - facts[i].mx) + 0.06 * (*palette)[static_cast<size_t>(i)].b;
        },
        true);
    // A missing soft slot takes the first unclassified warm colour before the strong slot gets a
    // chance at it.
    if (soft < 0 && !otherWarm.empty()) {
        soft = otherWarm.front();
        otherWarm.erase(otherWarm.begin());
    }
    if (strong < 0) {
        if (otherWarm.empty()) return;
        strong = otherWarm.front();
        otherWarm.erase(otherWarm.begin());
    }
    if (soft < 0) return;
    const int32_t order[5] = {cool[0], cool[1], soft, strong, yellow};
    std::vector<Rgb> colours;
    for (int32_t i : order) colours.push_back((*palette)[static_cast<size_t>(i)]);
    *palette = std::move(colours);
    // Bins follow the new order only when there are five of them. Otherwise only the colours move.
    if (paletteBins->size() == 5) {
        std::vector<Bin> bins;
        for (int32_t i : order) bins.push_back((*paletteBins)[static_cast<size_t>(i)]);
        *paletteBins = std::move(bins);
    }
    *roles = {PaletteRole::kCoolDark, PaletteRole::kCoolLight, PaletteRole::kWarmSoft, PaletteRole::kWarmStrong,
              PaletteRole::kYellowTail};
}

}  // namespace hue_reverse
