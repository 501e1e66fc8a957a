/*
 * Exercises the late palette stages: yellow-green substitution, warm-bridge refinement, split
 * selection from source bins, the preserve-order decision, the cool-first and split-tail reorders,
 * representative replacement and corridor completion. Small helpers build bins from hue in
 * degrees, turn bins into weighted RGB entries, compare bins field by field, and capture stderr so
 * the "[HueExtractor]" lines a stage writes can be matched exactly or by substring. Each test
 * hands one stage a picked palette, and usually a source bin list, then checks which entries moved
 * or were replaced and what weight rewritten colours carry. The last test chains every stage over
 * inputs holding NaN fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reverse/color_conversions.h"
#include "reverse/palette_refinements.h"
#include "reverse/palette_reorder.h"
#include "reverse/representatives.h"

namespace hue_reverse {
namespace reverse_late_stages_test {

// A bin whose base score is `base` (importance, with occurrence and penalty 1).
Bin B(double hueDeg, double s, double v, double base = 1.0, uint32_t count = 10) {
    Bin bin;
    // Hue is taken in degrees and stored as a fraction of a turn, so 200 becomes about 0.5556.
    bin.h = hueDeg / 360.0;
    bin.s = s;
    bin.v = v;
    bin.importance = base;
    bin.weightedOccurrence = 1.0;
    bin.occurrence = 1.0;
    // The default count of 10 clears the bridge stage's pixel floor, which accepts 8 and rejects 7
    // further down.
    bin.count = count;
    return bin;
}

// Converts each bin's HSV to RGB and stamps weight 0.2; tests read weight 0.0 on an entry as a
// rewritten colour and 0.2 as one that was only kept or moved.
std::vector<Rgb> Colours(const std::vector<Bin>& bins) {
    std::vector<Rgb> out;
    for (const Bin& b : bins) {
        Rgb c = HsvToRgb({b.h, b.s, b.v});
        c.weight = 0.2;
        out.push_back(c);
    }
    return out;
}

// Compares only h, s, v and count, with exact equality, and ignores scores and peak fields; lists
// of different lengths are unequal. Exact equality suits these tests because the expected bins are
// copies of the inputs.
bool SameBins(const std::vector<Bin>& a, const std::vector<Bin>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].h != b[i].h || a[i].s != b[i].s || a[i].v != b[i].v || a[i].count != b[i].count) return false;
    }
    return true;
}

// Redirects stderr around run and returns what it wrote; an empty string means the stage logged
// nothing.
std::string Captured(const std::function<void()>& run) {
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// Two blues and three yellow-greens in octants 4 and 1, and a small soft
// orange: two significant regions, both ends backed, no bridge.
struct BridgeScene {
    // Blues at 200 and 210 degrees fall in octant 4 and the greens at 65 to 85 degrees in octant
    // 1; the orange has base 0.1 and 8 pixels.
    std::vector<Bin> blues = {B(200, 0.7, 0.8), B(210, 0.6, 0.7)};
    std::vector<Bin> greens = {B(65, 0.6, 0.8), B(75, 0.6, 0.8), B(85, 0.6, 0.8)};
    // Low saturation and base make this orange the soft warm candidate that only the bridge stage
    // should insert.
    Bin orange = B(35, 0.3, 0.8, 0.1, 8);

    // Order matters: the orange sits at index 5, which the bridge log line reports.
    std::vector<Bin> Source() const {
        std::vector<Bin> s = blues;
        s.insert(s.end(), greens.begin(), greens.end());
        s.push_back(orange);
        return s;
    }
    // Interleaves blues and greens and leaves the orange out, so the bridge stage has a source
    // colour to insert.
    std::vector<Bin> Picked() const { return {blues[0], greens[0], blues[1], greens[1], greens[2]}; }
};

TEST(ReverseRefinements, OnlyFiveBinPalettesChange) {
    const BridgeScene scene;
    for (size_t n : {4, 6}) {
        std::vector<Bin> picked = scene.Picked();
        // Size 4 truncates the five picks; size 6 pads with a copy of greens[0]. Both stages must
        // leave either list as it was.
        picked.resize(n, scene.greens[0]);
        const std::vector<Bin> before = picked;
        SubstituteMissingYellowGreen(&picked, scene.Source());
        RefineObservedWarmBridge(&picked, scene.Source());
        EXPECT_TRUE(SameBins(picked, before)) << n;
    }
}

TEST(ReverseRefinements, YellowGreenReplacesTheStrongestRed) {
    // The 70-degree yellow-green has the higher base (0.95 against 0.9), so source[2] is the donor
    // every replacement must copy.
    const std::vector<Bin> source = {B(200, 0.5, 0.7, 1.0), B(80, 0.6, 0.8, 0.9), B(70, 0.6, 0.8, 0.95)};
    struct Case {
        const char* what;
        Bin red1, red2;
        // Counts from red1, which sits at index 2 of the palette, so victim 0 means index 2 and 1
        // means index 3.
        int victim;  // -1 for none
    };
    // A red at 18 degrees with v 0.9, or at 10 degrees with s 0.5 and v 0.7, is exempt, so the
    // other red takes the hit; with both exempt no entry changes.
    const Case cases[] = {
        {"plain reds", B(5, 0.9, 0.5), B(350, 0.7, 0.4), 0},
        {"18 degrees and strong: never", B(18, 0.5, 0.9), B(350, 0.3, 0.4), 1},
        {"10 degrees, s 0.5, v 0.7: never", B(10, 0.5, 0.7), B(350, 0.3, 0.4), 1},
        {"no victim left", B(18, 0.5, 0.9), B(10, 0.5, 0.7), -1},
    };
    for (const Case& c : cases) {
        std::vector<Bin> picked = {B(200, 0.5, 0.7), B(240, 0.5, 0.7), c.red1, c.red2, B(30, 0.2, 0.3)};
        const std::vector<Bin> before = picked;
        SubstituteMissingYellowGreen(&picked, source);
        for (int i = 0; i < 5; ++i) {
            const bool replaced = !SameBins({picked[i]}, {before[i]});
            // Exactly one position, 2 + victim, may differ; every other entry must survive
            // untouched.
            EXPECT_EQ(replaced, i == 2 + c.victim && c.victim >= 0) << c.what << " " << i;
            if (replaced) {
                EXPECT_TRUE(SameBins({picked[i]}, {source[2]})) << c.what;  // the strongest donor
            }
        }
    }
    // A bright yellow-green already in the palette: nothing changes.
    std::vector<Bin> picked = {B(200, 0.5, 0.7), B(240, 0.5, 0.7), B(5, 0.9, 0.5), B(350, 0.7, 0.4), B(60, 0.5, 0.8)};
    // The 60-degree bin at v 0.8 already counts as the family, so no red is given up even though
    // two plain reds are present.
    const std::vector<Bin> before = picked;
    SubstituteMissingYellowGreen(&picked, source);
    EXPECT_TRUE(SameBins(picked, before));
}

TEST(ReverseRefinements, WarmBridgeGoesBetweenTheCoolPairAndTheYellowGreens) {
    BridgeScene scene;
    std::vector<Bin> picked = scene.Picked();
    // The stage drops one green to make room for the orange and logs its choice.
    const std::string log = Captured([&] { RefineObservedWarmBridge(&picked, scene.Source()); });
    ASSERT_EQ(picked.size(), 5u);
    // Darker blue first, the bridge, then the yellow-greens farthest from the
    // bridge hue last: the one nearest it (65 degrees) is dropped.
    EXPECT_TRUE(SameBins(picked, {scene.blues[1], scene.blues[0], scene.orange, scene.greens[1], scene.greens[2]}));
    // Index 5 is the orange's position in Source(); base 0.100000 matches the base it was built
    // with.
    EXPECT_NE(log.find("[HueExtractor] observed-bridge chosen index=5 hsv=(35.0, 0.300, 0.800) base=0.100000 "
                       "endpoint=1.000000 bridge=0.000000\n"),
              std::string::npos)
        << log;

    // Seven pixels are too few for a bridge.
    scene.orange.count = 7;
    // Only the source's orange changed; Picked() is rebuilt so the check starts from the original
    // five.
    picked = scene.Picked();
    const std::vector<Bin> before = picked;
    // Below the pixel floor the stage neither writes a log line nor touches the palette.
    EXPECT_EQ(Captured([&] { RefineObservedWarmBridge(&picked, scene.Source()); }), "");
    EXPECT_TRUE(SameBins(picked, before));
}

// Blue values within 0.02 count as equal and the more saturated one leads; a larger gap puts the
// darker first. Case one: 0.50 against 0.51 differs by 0.01, so saturation 0.9 leads and nothing
// swaps.
TEST(ReverseRefinements, CoolPairOrderTreatsCloseValuesAsEqual) {
    struct Case {
        Bin first, second;
        bool swapped;
    };
    const Case cases[] = {
        {B(200, 0.9, 0.50), B(210, 0.3, 0.51), false},  // within 0.02: more saturated first
        {B(200, 0.3, 0.50), B(210, 0.9, 0.51), true},
        {B(200, 0.5, 0.60), B(210, 0.5, 0.50), true},  // darker first
    };
    for (const Case& c : cases) {
        BridgeScene scene;
        scene.blues = {c.first, c.second};
        std::vector<Bin> picked = scene.Picked();
        Captured([&] { RefineObservedWarmBridge(&picked, scene.Source()); });
        // Asserted first so the order check only runs when the bridge really landed at index 2.
        ASSERT_TRUE(SameBins({picked[2]}, {scene.orange}));
        EXPECT_TRUE(SameBins({picked[0]}, {c.swapped ? c.second : c.first}));
    }
}

// Two blues, a soft pink-red, a strong orange-red and a yellow.
std::vector<Bin> SplitSource() {
    // Indices 0 and 1 are the dark and light blue, 2 the soft warm, 3 the strong warm, 4 the
    // yellow and 5 a green that fills no role and is absent from the census.
    return {B(210, 0.8, 0.7, 0.5), B(212, 0.5, 0.9, 0.4), B(14, 0.5, 0.9, 0.3), B(20, 0.9, 0.95, 0.6),
            B(50, 0.7, 0.8, 0.5), B(120, 0.5, 0.5, 0.2)};
}

TEST(ReverseSplitSelection, TakesOneBinPerRoleInTheFixedOrder) {
    // Greens fill the palette so any replacement by the selection is visible.
    std::vector<Bin> picked(5, B(120, 0.5, 0.5));
    const std::vector<Bin> source = SplitSource();
    bool replaced = false;
    const std::string log = Captured([&] { replaced = SelectSplitPaletteFromSource(&picked, source); });
    ASSERT_TRUE(replaced);
    // The chosen bins come out in role order: dark blue, light blue, soft warm, strong warm,
    // yellow.
    EXPECT_TRUE(SameBins(picked, {source[0], source[1], source[2], source[3], source[4]}));
    EXPECT_EQ(log,
              "[HueExtractor] split-select source cool=2 warm_soft=1 warm_strong=1 yellow_tail=1\n"
              "[HueExtractor] split-select chosen cool_dark=0 cool_light=1 warm_soft=2 warm_strong=3 yellow_tail=4\n");
}

TEST(ReverseSplitSelection, GatesBoundsAndTies) {
    const std::vector<Bin> base = SplitSource();
    struct Case {
        const char* what;
        std::vector<Bin> source;
        size_t pickedSize;
        bool replaced;
        const char* census;  // null: nothing logged
    };
    std::vector<Bin> oneCool = base;
    // Moving the light blue to 100 degrees leaves a single cool bin, too few for the two cool
    // roles.
    oneCool[1] = B(100, 0.5, 0.9, 0.4);
    std::vector<Bin> farLight = base;
    // The census still counts two cools, so the 16-degree limit applies when pairing them, not
    // when counting.
    farLight[1].h = 226.0 / 360.0;  // 16 degrees from the dark blue
    std::vector<Bin> darkerLight = base;
    // The census drops to one cool, so this light blue no longer qualifies at all.
    darkerLight[1].v = 0.67;  // below 0.68 and more than 0.02 darker
    std::vector<Bin> edges = base;
    // A soft warm at 346 and a strong warm at 28 degrees are still counted and chosen, so both hue
    // bounds are inclusive.
    edges[2].h = 346.0 / 360.0;
    edges[3].h = 28.0 / 360.0;
    std::vector<Bin> softNearStrong = base;
    softNearStrong[2].h = 14.0 / 360.0;
    // 14 and 9 degrees differ by 5 degrees, about 0.0139 turn.
    softNearStrong[3].h = 9.0 / 360.0;  // within 0.015 turn of the soft one
    // Wrong palette sizes log nothing, so the size gate comes before the census; an empty source
    // still logs an all-zero census.
    const Case cases[] = {
        {"four picked", base, 4, false, nullptr},
        {"six picked", base, 6, false, nullptr},
        {"empty source", {}, 5, false, "cool=0 warm_soft=0 warm_strong=0 yellow_tail=0"},
        {"one cool", oneCool, 5, false, "cool=1 warm_soft=1 warm_strong=1 yellow_tail=1"},
        {"light blue too far", farLight, 5, false, "cool=2 "},
        {"light blue too dark", darkerLight, 5, false, "cool=1 "},
        {"inclusive hue bounds", edges, 5, true, "cool=2 warm_soft=1 warm_strong=1 "},
        {"soft too near strong", softNearStrong, 5, false, "warm_soft=1 warm_strong=1"},
    };
    for (const Case& c : cases) {
        std::vector<Bin> picked(c.pickedSize, B(120, 0.5, 0.5));
        const std::vector<Bin> before = picked;
        bool replaced = false;
        const std::string log = Captured([&] { replaced = SelectSplitPaletteFromSource(&picked, c.source); });
        EXPECT_EQ(replaced, c.replaced) << c.what;
        // A rejected selection must leave every picked bin as it was.
        if (!c.replaced) {
            EXPECT_TRUE(SameBins(picked, before)) << c.what;
        }
        if (c.census == nullptr) {
            EXPECT_EQ(log, "") << c.what;
        } else {
            EXPECT_NE(log.find(c.census), std::string::npos) << c.what << ": " << log;
            if (!c.replaced) {
                // A rejection writes the census line but no chosen line.
                EXPECT_EQ(log.find("chosen"), std::string::npos) << c.what;
            }
        }
    }
    // Equal scores: the earlier bin wins.
    std::vector<Bin> twins = base;
    // The appended copy of the yellow sits at index 6 with the same score, and index 4 must still
    // be chosen.
    twins.push_back(base[4]);
    std::vector<Bin> picked(5, B(120, 0.5, 0.5));
    const std::string log = Captured([&] { SelectSplitPaletteFromSource(&picked, twins); });
    EXPECT_NE(log.find("yellow_tail=4\n"), std::string::npos);
}

// The three flags are set one at a time. The first alone forces false; the second keeps even a
// single bin; the third keeps five bins but not two. With none set the answer turns on whether the
// palette holds a valid bridge.
TEST(ReverseReorder, PreserveDecision) {
    const BridgeScene scene;
    const std::vector<Bin> five = scene.Picked();
    std::vector<Bin> withBridge = five;
    // Replaces greens[0] at index 1 with the orange, giving two blues, one bridge and two
    // yellow-greens.
    withBridge[1] = scene.orange;  // 2 blues, a soft warm bridge, 2 yellow-greens
    EXPECT_FALSE(DecidePreservePickedOrder(true, true, true, five, scene.Source()));
    EXPECT_TRUE(DecidePreservePickedOrder(false, true, false, {five[0]}, scene.Source()));
    EXPECT_TRUE(DecidePreservePickedOrder(false, false, true, five, scene.Source()));
    EXPECT_FALSE(DecidePreservePickedOrder(false, false, true, {five[0], five[1]}, scene.Source()));
    EXPECT_TRUE(DecidePreservePickedOrder(false, false, false, withBridge, scene.Source()));
    EXPECT_FALSE(DecidePreservePickedOrder(false, false, false, five, scene.Source()));  // no bridge validity
}

TEST(ReverseReorder, StructuredCoolFirst) {
    // Three warm colours (magenta, red, orange) then two cool ones, over a
    // source that backs a bridge.
    const std::vector<Bin> bins = {B(5, 0.8, 0.9), B(340, 0.6, 0.85), B(30, 0.8, 0.9), B(200, 0.7, 0.8),
                                   B(190, 0.6, 0.8)};
    // A strong source colour 15 degrees below the middle hue (190) and far
    // from the ends backs the bridge.
    std::vector<Bin> source = bins;
    // Base 3.0 makes the 175-degree bin the strong source colour that backs the bridge; the other
    // two add unrelated hues.
    source.push_back(B(175, 0.6, 0.8, 3.0));
    source.push_back(B(100, 0.7, 0.8));
    source.push_back(B(270, 0.6, 0.7));
    std::vector<Rgb> palette = Colours(bins);
    std::vector<Bin> paletteBins = bins;
    // Bins and RGB entries are reordered together under one permutation.
    const std::string log = Captured([&] { ReorderStructuredCoolFirstPalette(&palette, &paletteBins, source); });
    // Cool by hue (190, 200), the magenta as bridge (key 340 against 365 and
    // 390), then orange, red (descending key).
    EXPECT_EQ(log, "[HueExtractor] structured-cool-first reorder cool=(4,3) bridge=1 warm=(2,0)\n");
    // The result is 190, 200, 340, 30 and 5 degrees: the cool pair, the bridge, then the two warm
    // bins.
    EXPECT_TRUE(SameBins(paletteBins, {bins[4], bins[3], bins[1], bins[2], bins[0]}));
    // The moved entry keeps its RGB and its 0.2 weight, so whole entries are carried, not rebuilt.
    EXPECT_EQ(palette[2].r, Colours({bins[1]})[0].r);
    EXPECT_EQ(palette[2].weight, 0.2);  // whole entries move

    // A cool colour among the first three: nothing.
    std::vector<Bin> mixed = {B(5, 0.8, 0.9), B(200, 0.6, 0.85), B(30, 0.8, 0.9), B(340, 0.7, 0.8), B(190, 0.6, 0.8)};
    // A cool bin at index 1 breaks the three-warm-then-two-cool layout, so the stage logs nothing.
    std::vector<Rgb> mixedPalette = Colours(mixed);
    EXPECT_EQ(Captured([&] { ReorderStructuredCoolFirstPalette(&mixedPalette, &mixed, source); }), "");
}

TEST(ReverseReorder, RolesAndTheSplitTail) {
    // Unpreserved palettes get no roles; preserved ones of a size other than five get kNone for
    // every slot.
    EXPECT_TRUE(InitialRoles(false, 5).empty());
    EXPECT_EQ(InitialRoles(true, 3), std::vector<PaletteRole>(3, PaletteRole::kNone));
    // The preserved five-slot list uses kWarm at index 3, not kWarmStrong; later checks rely on
    // that difference.
    const std::vector<PaletteRole> preserved = InitialRoles(true, 5);
    EXPECT_EQ(preserved, (std::vector<PaletteRole>{PaletteRole::kCoolDark, PaletteRole::kCoolLight,
                                                   PaletteRole::kWarmSoft, PaletteRole::kWarm,
                                                   PaletteRole::kYellowTail}));

    // Yellow, strong warm, light blue, soft warm, dark blue.
    const std::vector<Bin> bins = {B(60, 0.8, 0.9), B(25, 0.8, 0.95), B(210, 0.4, 0.9), B(5, 0.4, 0.9),
                                   B(220, 0.9, 0.6)};
    std::vector<Rgb> palette = Colours(bins);
    std::vector<Bin> paletteBins = bins;
    std::vector<PaletteRole> roles;  // not preserved: empty
    // Roles start empty and the stage fills all five as it reorders.
    ReorderSplitPaletteTail(&palette, &roles, &paletteBins);
    // Dark blue (220, v 0.6), light blue (210), soft warm (5, s 0.4), strong warm (25) and yellow
    // (60) end in role order.
    EXPECT_TRUE(SameBins(paletteBins, {bins[4], bins[2], bins[3], bins[1], bins[0]}));
    EXPECT_EQ(roles, (std::vector<PaletteRole>{PaletteRole::kCoolDark, PaletteRole::kCoolLight,
                                               PaletteRole::kWarmSoft, PaletteRole::kWarmStrong,
                                               PaletteRole::kYellowTail}));
    // The RGB entries follow their bins through the reorder.
    EXPECT_EQ(palette[0].b, Colours({bins[4]})[0].b);

    struct Case {
        const char* what;
        std::vector<Bin> bins;
        bool changes;
    };
    // Two yellows or a third cool leave no clean role for each slot and nothing moves; grey bins
    // at s 0 are accepted in the soft and strong warm slots.
    const Case cases[] = {
        {"two yellows", {B(60, 0.8, 0.9), B(70, 0.8, 0.9), B(210, 0.4, 0.9), B(5, 0.4, 0.9), B(220, 0.9, 0.6)}, false},
        {"three cools", {B(60, 0.8, 0.9), B(180, 0.8, 0.9), B(210, 0.4, 0.9), B(5, 0.4, 0.9), B(220, 0.9, 0.6)}, false},
        {"greys fill soft and strong",
         {B(60, 0.8, 0.9), B(0, 0.0, 0.5), B(210, 0.4, 0.9), B(0, 0.0, 0.8), B(220, 0.9, 0.6)},
         true},
    };
    for (const Case& c : cases) {
        std::vector<Rgb> p = Colours(c.bins);
        std::vector<Bin> pb = c.bins;
        // Roles start from the preserved list, so r[3] turns from kWarm into kWarmStrong only when
        // the tail is reordered.
        std::vector<PaletteRole> r = preserved;
        ReorderSplitPaletteTail(&p, &r, &pb);
        EXPECT_EQ(!SameBins(pb, c.bins), c.changes) << c.what;
        EXPECT_EQ(r[3] == PaletteRole::kWarmStrong, c.changes) << c.what;
    }
}

TEST(ReverseRepresentatives, DominantYellowGreenFamily) {
    // Source mass: yellow-greens against the rest.
    const auto source = [](double ygShare) {
        return std::vector<Bin>{B(30, 0.2, 0.9, 0.1),        B(82, 0.3, 0.9, ygShare * 0.5),
                                B(80, 0.6, 0.8, ygShare * 0.5), B(210, 0.6, 0.7, (1 - ygShare) - 0.1)};
    };
    const std::vector<Bin> bins = {B(200, 0.6, 0.7), B(215, 0.6, 0.6), B(10, 0.7, 0.7), B(0, 0.6, 0.7), B(350, 0.5, 0.7)};

    std::vector<Rgb> palette = Colours(bins);
    std::vector<Bin> pb = bins;
    ApplyDominantYellowGreenFamilyRepresentative(&palette, &pb, source(0.339));
    EXPECT_TRUE(SameBins(pb, bins));  // 0.339 is below the share

    // Branch 1 with A (pale warm), B (pale yellow-green) and C (saturated).
    const std::vector<Bin> full = source(0.5);
    // With share 0.5 bins 2 to 4 become the pale warm, the pale yellow-green and the saturated
    // yellow-green; the rewritten colours carry weight 0.0 and the kept ones 0.2.
    ApplyDominantYellowGreenFamilyRepresentative(&palette, &pb, full);
    EXPECT_TRUE(SameBins(pb, {bins[0], bins[1], full[0], full[1], full[2]}));
    EXPECT_EQ(palette[2].weight, 0.0);
    EXPECT_EQ(palette[0].weight, 0.2);

    // Without the pale yellow-green: colour 3 is a synthetic mix and bin 3
    // keeps its bin.
    std::vector<Bin> noPale = full;
    // v 0.7 keeps the bin in the family but makes it too dark to count as pale.
    noPale[1].v = 0.7;  // too dark to be pale, still in the family
    palette = Colours(bins);
    pb = bins;
    ApplyDominantYellowGreenFamilyRepresentative(&palette, &pb, noPale);
    EXPECT_TRUE(SameBins({pb[3]}, {bins[3]}));
    const Hsv mixed = RgbToHsv(palette[3]);
    // The source saturations 0.2 and 0.6 are blended 0.55 to 0.45, giving 0.38, scaled by 0.45 to
    // 0.171, and lifted by 0.18 to 0.351.
    EXPECT_NEAR(mixed.s, (0.55 * 0.2 + 0.45 * 0.6) * 0.45 + 0.18, 1e-12);
    EXPECT_NEAR(mixed.v, 0.94, 1e-12);  // max(0.8 + 0.1, 0.9 + 0.04, 0.88)
    // The hue moves 78 percent of the 50 degrees from 30 toward 80, landing at 69 degrees.
    EXPECT_NEAR(mixed.h, (30 + 0.78 * 50) / 360.0, 1e-12);
    EXPECT_EQ(palette[3].weight, 0.0);

    // Branch 3: a last colour at v 0.55 exactly is not dim.
    std::vector<Bin> warmLed = {B(10, 0.6, 0.7), B(20, 0.6, 0.6), B(10, 0.7, 0.7), B(0, 0.6, 0.7), B(350, 0.5, 0.55)};
    // With every palette colour warm only the last slot is in play, and at v 0.55 it is kept.
    palette = Colours(warmLed);
    pb = warmLed;
    ApplyDominantYellowGreenFamilyRepresentative(&palette, &pb, full);
    EXPECT_TRUE(SameBins(pb, warmLed));
    warmLed[4].v = 0.54;
    pb = warmLed;
    // At v 0.54 the last slot counts as dim and takes the pale yellow-green full[1].
    ApplyDominantYellowGreenFamilyRepresentative(&palette, &pb, full);
    EXPECT_TRUE(SameBins({pb[4]}, {full[1]}));
}

TEST(ReverseRepresentatives, RoleSourceRepresentative) {
    const std::vector<PaletteRole> split = {PaletteRole::kCoolDark, PaletteRole::kCoolLight, PaletteRole::kWarmSoft,
                                            PaletteRole::kWarmStrong, PaletteRole::kYellowTail};
    const std::vector<PaletteRole> preserved = InitialRoles(true, 5);
    Bin strong = B(25, 0.7, 0.92);
    std::vector<Bin> bins = {B(210, 0.6, 0.7), B(215, 0.5, 0.8), B(5, 0.4, 0.9), strong, B(60, 0.7, 0.9)};
    std::vector<Rgb> palette = Colours(bins);
    // The preserved roles have kWarm, not kWarmStrong, at index 3, so there is no target and the
    // weight stays 0.2.
    ApplyRoleSourceRepresentative(&palette, bins, preserved, {});
    EXPECT_EQ(palette[3].weight, 0.2);  // no kWarmStrong position
    // With split roles and no source the strong warm is replaced by its own representative colour
    // at weight 0.
    ApplyRoleSourceRepresentative(&palette, bins, split, {});
    EXPECT_EQ(palette[3].weight, 0.0);  // its own representative
    EXPECT_EQ(palette[3].r, BinRepresentativeRgb(strong).r);

    // A weaker orange: a qualifying peak wins over a source candidate.
    Bin weak = B(24, 0.5, 0.8, 0.5);
    // The peak has saturation 0.7 against the bin's 0.5, enough to qualify over the source
    // candidate.
    weak.peakH = 22.0 / 360.0, weak.peakS = 0.7, weak.peakV = 0.85;
    bins[3] = weak;
    const std::vector<Bin> source = {B(26, 0.8, 0.9, 0.6)};
    palette = Colours(bins);
    ApplyRoleSourceRepresentative(&palette, bins, split, source);
    // t comes to 0.16 + 0.42 + 0.0225 = 0.6025, inside the clamp, so the saturation lands at 0.5 x
    // 0.3975 + 0.7 x 0.6025 = 0.6205.
    const double t = std::clamp((0.7 - 0.5) * 0.8 + 0.42 + 0.45 * 0.05, 0.38, 0.72);
    const Hsv peakMix = RgbToHsv(palette[3]);
    EXPECT_NEAR(peakMix.s, 0.5 * (1 - t) + 0.7 * t, 1e-9);
    // Without the peak the candidate moves it.
    weak.peakS = 0.5;
    bins[3] = weak;
    ApplyRoleSourceRepresentative(&palette, bins, split, source);
    // u comes to 0.165 + 0.3 + 0.03 = 0.495, inside the clamp, blending toward the candidate's
    // saturation 0.8 to give 0.6485.
    const double u = std::clamp(0.55 * 0.3 + 0.3 + 0.3 * 0.1, 0.28, 0.58);
    EXPECT_NEAR(RgbToHsv(palette[3]).s, 0.5 * (1 - u) + 0.8 * u, 1e-9);
}

// A five-colour yellow-green family spanning 30 degrees with a dark head and
// tail.
std::vector<Bin> FamilyBins() {
    // Hues run from 70 to 100 degrees; the head at v 0.6 and the tail at v 0.7 sit well below the
    // 0.95 peak.
    return {B(70, 0.5, 0.6), B(80, 0.6, 0.9), B(90, 0.6, 0.95), B(95, 0.5, 0.9), B(100, 0.4, 0.7)};
}

TEST(ReverseCorridor, TriggersRebuildsAndFallsBack) {
    // Not five, or no family: unchanged and silent.
    std::vector<Bin> four = FamilyBins();
    four.pop_back();
    std::vector<Rgb> palette = Colours(four);
    // Four bins: the stage needs exactly five and stays silent.
    EXPECT_EQ(Captured([&] { ApplyPickedCorridorCompletion(&palette, &four, {}); }), "");
    // Hues 80 degrees apart form no family, so nothing triggers.
    std::vector<Bin> scattered = {B(0, 0.6, 0.6), B(80, 0.6, 0.9), B(160, 0.6, 0.9), B(240, 0.6, 0.9),
                                  B(320, 0.6, 0.7)};
    palette = Colours(scattered);
    EXPECT_EQ(Captured([&] { ApplyPickedCorridorCompletion(&palette, &scattered, {}); }), "");

    // Weak head and tail trigger; an empty source falls back.
    std::vector<Bin> picked = FamilyBins();
    palette = Colours(picked);
    const std::vector<Rgb> before = palette;
    // An empty source gives no corridor candidates, so the stage falls back to synthetic colours.
    std::string log = Captured([&] { ApplyPickedCorridorCompletion(&palette, &picked, {}); });
    EXPECT_NE(log.find("[HueExtractor] picked-corridor trigger family=5 weak_head=1 weak_bridge=0 weak_tail=1 "
                       "structural_gap=1 min_h=70.0 max_h=100.0 max_v=0.950 span=30.0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("picked-corridor head-miss corridor min_h=70.0 max_h=100.0 high_h=83.2\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[HueExtractor] picked-corridor palette-fallback synthetic_head=1 synthetic_bridge=1 "
                       "synthetic_tail=1\n"),
              std::string::npos);
    // Slots 0, 3 and 4 are rewritten at weight 0; slot 1 keeps the 0.2 stamped by Colours.
    EXPECT_EQ(palette[0].weight, 0.0);
    EXPECT_EQ(palette[1].weight, 0.2);
    EXPECT_EQ(palette[3].weight, 0.0);
    EXPECT_EQ(palette[4].weight, 0.0);

    // With source bins along the corridor: every colour rebuilt at weight 0.
    const std::vector<Bin> source = {B(86, 0.5, 0.95, 0.6), B(72, 0.7, 0.95, 0.7), B(71, 0.6, 0.9, 0.5),
                                     B(80, 0.4, 0.95, 0.4), B(99, 0.3, 0.96, 0.3)};
    // Each source bin lies between 71 and 99 degrees and is bright, inside the 70 to 100 corridor.
    picked = FamilyBins();
    palette = Colours(picked);
    log = Captured([&] { ApplyPickedCorridorCompletion(&palette, &picked, source); });
    EXPECT_NE(log.find("picked-corridor picks head="), std::string::npos) << log;
    for (const Rgb& c : palette) EXPECT_EQ(c.weight, 0.0);

    // A family across hue 0: the corridor admits nothing, the fallback runs.
    std::vector<Bin> red = {B(350, 0.5, 0.6), B(355, 0.6, 0.9), B(0, 0.6, 0.95), B(5, 0.5, 0.9), B(10, 0.4, 0.7)};
    // Both source bins lie between 350 and 10 degrees, yet the corridor admits neither.
    const std::vector<Bin> redSource = {B(356, 0.6, 0.95), B(2, 0.5, 0.95)};
    palette = Colours(red);
    log = Captured([&] { ApplyPickedCorridorCompletion(&palette, &red, redSource); });
    // The span crosses hue 0 and is logged with min_h above max_h.
    EXPECT_NE(log.find("min_h=350.0 max_h=10.0"), std::string::npos) << log;
    EXPECT_NE(log.find("palette-fallback"), std::string::npos);
}

// Bins and colours with fields that are not numbers pass every late stage
// without a crash.
TEST(ReverseLateStages, FieldsThatAreNotNumbers) {
    std::vector<Bin> bins = {B(200, 0.7, 0.8), B(210, 0.6, 0.7), B(14, 0.5, 0.9), B(20, 0.9, 0.95), B(50, 0.7, 0.8)};
    // NaN hue, saturation and importance in three different bins reach each stage through both the
    // picks and the source.
    bins[1].h = NAN;
    bins[2].s = NAN;
    bins[3].importance = NAN;
    std::vector<Bin> source = bins;
    // An appended bin with every field NaN, including the base score.
    source.push_back(B(NAN, NAN, NAN, NAN));
    std::vector<Rgb> palette = Colours(bins);
    palette[4].g = NAN;
    std::vector<PaletteRole> roles = InitialRoles(true, 5);
    // Index 3 is set to kWarmStrong so the role-source stage has a slot to act on.
    roles[3] = PaletteRole::kWarmStrong;
    Captured([&] {
        std::vector<Bin> picked = bins;
        SubstituteMissingYellowGreen(&picked, source);
        RefineObservedWarmBridge(&picked, source);
        SelectSplitPaletteFromSource(&picked, source);
        DecidePreservePickedOrder(false, false, false, picked, source);
        ReorderStructuredCoolFirstPalette(&palette, &picked, source);
        ApplyDominantYellowGreenFamilyRepresentative(&palette, &picked, source);
        ReorderSplitPaletteTail(&palette, &roles, &picked);
        ApplyRoleSourceRepresentative(&palette, picked, roles, source);
        ApplyPickedCorridorCompletion(&palette, &picked, source);
    });
    // Only the palette size is checked; the chained stages must neither crash nor resize it.
    EXPECT_EQ(palette.size(), 5u);
}

}  // namespace reverse_late_stages_test
}  // namespace hue_reverse
