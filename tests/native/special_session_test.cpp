/*
 * Tests the special session registry and its C exports: building a descriptor from anchor and rim
 * colours, registering it under a token, mapping points to colours and colours back to points, and
 * exporting descriptors for a session and for the standard wheel. BuildSpecialSessionDescriptor
 * orders colours by angle, merges equal neighbours, soft-saturates them and gives each colour an
 * evenly spaced sector, with a 96-entry edge table. Upsert stores the result under its token and
 * prints diagnostic lines to stderr. The point exports resolve the token, negate y when flipY is
 * set, and leave their output untouched on failure. Registrations persist across tests, so counts
 * are read relative to an earlier value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hue_recovered_special_session.h"
#include "hue_recovered_wheel_descriptor.h"
#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/picker_replay.h"
#include "picker/special_hue_families.h"
#include "picker/special_visual_palette.h"
#include "picker/standard_visual_palette.h"
#include "session/special_session.h"

namespace hue_recovered {
namespace {

// Converts degrees to radians for the angle-based helpers below.
constexpr double kDeg = kPi / 180.0;

// An anchor given by its position angle in degrees and its colour. Request and Anchors turn that
// angle into a point at different radii.
struct Entry {
    double degrees;  // position angle of the anchor
    Rgb rgb;
};

// Builds a version 2 C descriptor: anchors at radius 0.7, rim entries on the unit circle, and
// everything else zeroed by memset. Only the first eight entries of each list are copied, but the
// counts keep the full list sizes.
HueRecoveredSpecialSessionDescriptor Request(const char* token, const std::vector<Entry>& anchors,
                                             const std::vector<Entry>& rim = {}) {
    HueRecoveredSpecialSessionDescriptor request;
    std::memset(&request, 0, sizeof request);
    request.version = 2;
    request.token = token;
    request.anchorCount = static_cast<int32_t>(anchors.size());
    for (size_t k = 0; k < anchors.size() && k < 8; ++k) {
        request.anchorPoints[k] = {0.7 * std::cos(anchors[k].degrees * kDeg), 0.7 * std::sin(anchors[k].degrees * kDeg)};
        request.anchorColors[k] = {anchors[k].rgb.r, anchors[k].rgb.g, anchors[k].rgb.b, 0.0};
    }
    request.rimCount = static_cast<int32_t>(rim.size());
    for (size_t k = 0; k < rim.size() && k < 8; ++k) {
        request.rimPoints[k] = {std::cos(rim[k].degrees * kDeg), std::sin(rim[k].degrees * kDeg)};
        request.rimColors[k] = {rim[k].rgb.r, rim[k].rgb.g, rim[k].rgb.b, 0.0};
    }
    return request;
}

// Places entries on the unit circle for direct calls to BuildSpecialSessionDescriptor, without
// going through the C descriptor.
std::vector<VisualPaletteAnchor> Anchors(const std::vector<Entry>& entries) {
    std::vector<VisualPaletteAnchor> out;
    for (const Entry& e : entries) out.push_back({{std::cos(e.degrees * kDeg), std::sin(e.degrees * kDeg)}, e.rgb});
    return out;
}

// Registers quietly (the registration lines are checked on their own).
void Register(const HueRecoveredSpecialSessionDescriptor& request) {
    // Silences the lines that upsert prints. An ASSERT here returns only from this helper, but it
    // still marks the calling test as failed.
    testing::internal::CaptureStderr();
    const int32_t code = hue_recovered_special_session_upsert(&request);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0);
}

// Forward lookup through the C export. On a non-zero code the failure is reported with the token,
// and the returned colour stays all zeros from the initialiser.
Rgb SessionRgb(const char* token, double x, double y, int flipY = 0) {
    HueRecoveredSpecialSessionPointRequest request{token, x, y, flipY, 0};
    HueRecoveredPickerRgbResult out{};
    EXPECT_EQ(hue_recovered_special_session_display_point_to_rgb(&request, &out), 0) << token;
    return {out.r, out.g, out.b};
}

// Euclidean distance in RGB, used as the tolerance measure for round trips.
double RgbDistance(const Rgb& a, const Rgb& b) { return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)); }

void ExpectRgbNear(const Rgb& a, const Rgb& b, double tolerance, const std::string& what) {
    EXPECT_NEAR(a.r, b.r, tolerance) << what;
    EXPECT_NEAR(a.g, b.g, tolerance) << what;
    EXPECT_NEAR(a.b, b.b, tolerance) << what;
}

// Primary and secondary colours used as anchor and rim colours throughout.
const Rgb kRed{1, 0, 0};
const Rgb kGreen{0, 1, 0};
const Rgb kBlue{0, 0, 1};
const Rgb kYellow{1, 1, 0};
const Rgb kMagenta{1, 0, 1};

// ---- registration -------------------------------------------------------

TEST(SpecialSessionDescriptor, DominantColoursFollowAnchorAnglesAndMergeNeighbours) {
    // Each case lists the dominant colours expected after ordering and merging. Every per-sector
    // array must have that length, and edge_lab has 96 entries in every case.
    struct Case {
        const char* name;
        std::vector<Entry> anchors;
        std::vector<Entry> rim;
        std::vector<Rgb> dominantSources;  // expected dominant colours before soft saturation, in order
    };
    const Rgb white{1, 1, 1};
    const Case cases[] = {
        {"nothing at all gives one white colour", {}, {}, {white}},
        {"order by angle, not by slot", {{200, kBlue}, {10, kRed}, {100, kGreen}}, {}, {kRed, kGreen, kBlue}},
        {"rim stands in for missing anchors", {}, {{0, kRed}, {72, kYellow}, {144, kGreen}, {216, kBlue}, {288, kMagenta}},
         {kRed, kYellow, kGreen, kBlue, kMagenta}},
        {"neighbours of one colour merge", {{10, kRed}, {20, kRed}, {100, kGreen}, {200, kBlue}}, {}, {kRed, kGreen, kBlue}},
        {"first and last in angle order merge", {{10, kRed}, {100, kGreen}, {200, kBlue}, {300, kRed}}, {},
         {kRed, kGreen, kBlue}},
        {"same colour with another between stays twice", {{10, kRed}, {100, kGreen}, {200, kRed}, {300, kBlue}}, {},
         {kRed, kGreen, kRed, kBlue}},
    };
    // Red, green and blue at 10, 100 and 200 degrees order as red, green, blue whatever their
    // slots. Red at 10 and at 300 become neighbours across the wrap and merge. Red at 10 and at
    // 200, with green between, stay two sectors.
    for (const Case& c : cases) {
        const SpecialSessionDescriptor d = BuildSpecialSessionDescriptor(Anchors(c.anchors), Anchors(c.rim));
        const size_t n = c.dominantSources.size();
        ASSERT_EQ(d.dominant_rgb.size(), n) << c.name;
        EXPECT_EQ(d.anchors.size(), n) << c.name;
        EXPECT_EQ(d.rim.size(), n) << c.name;
        EXPECT_EQ(d.center01.size(), n) << c.name;
        EXPECT_EQ(d.edge_rgb.size(), n) << c.name;
        EXPECT_EQ(d.edge_lab.size(), 96u) << c.name;
        for (size_t k = 0; k < n; ++k) {
            const bool fromNothing = c.anchors.empty() && c.rim.empty();
            // With no input the dominant colour is plain white; otherwise each source colour is
            // soft-saturated first.
            const Rgb expected = fromNothing ? white : SoftSaturateSpecialColor(c.dominantSources[k]);
            ExpectRgbNear(d.dominant_rgb[k], expected, 1e-12, std::string(c.name) + " dominant " + std::to_string(k));
            // Sectors are evenly spaced. With n = 3 the centres are 0, 1/3 and 2/3 of a turn; a
            // single sector sits at 0.
            EXPECT_NEAR(d.center01[k], n >= 2 ? static_cast<double>(k) / n : 0.0, 1e-15) << c.name;
            const double theta = kTwoPi * d.center01[k];
            // Derived anchors sit at radius 0.58, and rim points at radius 1, on each sector's
            // centre angle, regardless of where the inputs were placed.
            EXPECT_NEAR(d.anchors[k].point.x, 0.58 * std::cos(theta), 1e-12) << c.name;
            EXPECT_NEAR(d.anchors[k].point.y, 0.58 * std::sin(theta), 1e-12) << c.name;
            EXPECT_NEAR(d.rim[k].point.x, std::cos(theta), 1e-12) << c.name;
            EXPECT_NEAR(d.rim[k].point.y, std::sin(theta), 1e-12) << c.name;
            // Tolerance 0 demands that a rim entry's colour be exactly what the colour model
            // returns at its point.
            ExpectRgbNear(d.rim[k].rgb, BuildDescriptorSpecialRgb(d, d.rim[k].point), 0.0, c.name);
        }
    }
}

TEST(SpecialSessionDescriptor, EmptySessionIsWhiteWithAStronglyColouredEdge) {
    const SpecialSessionDescriptor d = BuildSpecialSessionDescriptor({}, {});
    ASSERT_EQ(d.edge_rgb.size(), 1u);
    // The dominant colour stays white, but the edge is the soft-saturated white, which must carry
    // an OKLab chroma above 0.15.
    ExpectRgbNear(d.edge_rgb[0], SoftSaturateSpecialColor({1, 1, 1}), 0.0, "edge");
    EXPECT_GT(OklabChroma(RgbToOklab(d.edge_rgb[0])), 0.15);
    // The single sector's centre of 0 puts its anchor at (0.58, 0) and its rim point at (1, 0).
    EXPECT_NEAR(d.anchors[0].point.x, 0.58, 0.0);
    EXPECT_NEAR(d.rim[0].point.x, 1.0, 0.0);
}

TEST(SpecialSessionDescriptor, SoftSaturationKeepsHueAndRaisesChroma) {
    for (const Rgb& in : {Rgb{0.8, 0.45, 0.45}, Rgb{0.3, 0.5, 0.35}, Rgb{0.2, 0.25, 0.6}, Rgb{1, 0, 0}}) {
        const Oklab before = RgbToOklab(in);
        const Oklab after = RgbToOklab(SoftSaturateSpecialColor(in));
        // Hue difference in radians, folded to the shorter way round so that hues near 0 and near
        // 2π count as close.
        double dh = std::fabs(OklabHue(after) - OklabHue(before));
        dh = std::min(dh, kTwoPi - dh);
        EXPECT_LT(dh, 0.06) << in.r << "," << in.g << "," << in.b;
        // The bar is the smaller of 0.2 and the old chroma plus 0.05. A colour whose chroma is
        // already past 0.15 therefore only needs to end above 0.2.
        EXPECT_GT(OklabChroma(after), std::min(0.2, OklabChroma(before) + 0.05)) << in.r;
    }
}

TEST(SpecialSessionDescriptor, ColourModelRunsFromNearWhiteToTheRim) {
    const SpecialSessionDescriptor d = BuildSpecialSessionDescriptor(Anchors({{0, kRed}, {120, kGreen}, {240, kBlue}}), {});
    const Rgb centre = BuildDescriptorSpecialRgb(d, {0, 0});
    // The centre is near white (every channel above 0.9), not exactly white.
    EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 0.9);
    for (size_t k = 0; k < 3; ++k) {
        const double theta = kTwoPi * d.center01[k];
        const Rgb rim = BuildDescriptorSpecialRgb(d, {std::cos(theta), std::sin(theta)});
        // With 96 entries spread over a full turn, sector k's centre at k/3 of a turn falls on
        // entry 96 * k / 3 = k * 32.
        ExpectRgbNear(rim, OklabToRgb(d.edge_lab[k * 32]), 1e-9, "rim " + std::to_string(k));
        // Points beyond the rim, here at radius 3, take the rim colour.
        ExpectRgbNear(BuildDescriptorSpecialRgb(d, {3 * std::cos(theta), 3 * std::sin(theta)}), rim, 1e-12, "outside");
    }
}

TEST(SpecialSessionRegistry, UpsertWritesItsLinesAndReplacesEntries) {
    const char* token = "special-session:v1:test-lines";
    const HueRecoveredSpecialSessionDescriptor request = Request(token, {});
    // The count is checked relative to the registry size before this token is added, because
    // earlier tests may have registered sessions.
    const size_t before = SpecialSessionCount();

    testing::internal::CaptureStderr();
    ASSERT_EQ(hue_recovered_special_session_upsert(&request), 0);
    const std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // Upserting the same token again replaces its entry, so the count grows by one only.
    ASSERT_EQ(hue_recovered_special_session_upsert(&request), 0);
    const std::string second = testing::internal::GetCapturedStderr();

    const size_t count = before + 1;
    EXPECT_EQ(SpecialSessionCount(), count);
    EXPECT_EQ(first, second);  // the same registry size both times

    // An empty session prints its soft-saturated white edge, and that edge's OKLab value at every
    // sampled edge_lab index.
    const Rgb edge = SoftSaturateSpecialColor({1, 1, 1});
    const Oklab lab = RgbToOklab(edge);
    char buf[512];
    std::string expected;
    // Expected lines, in order: a summary, a diagnostic with input and derived counts and the
    // 96-entry radial table size, the dominant colour (white, at hue and centre 0), the edge
    // colour, then samples of the edge_lab table at angle i / 96.
    std::snprintf(buf, sizeof buf, "[HueSpecialSession/upsert] token=%s anchors=1 rim=1 dominant=1 registry=%zu\n",
                  token, count);
    expected += buf;
    std::snprintf(buf, sizeof buf,
                  "[SPC_RT_DIAG][upsert] token=%s input_anchors=0 input_rim=0 derived_anchors=1 derived_rim=1 "
                  "dominant=1 edge_lut=1 radial_lut=96\n",
                  token);
    expected += buf;
    std::snprintf(buf, sizeof buf,
                  "[SPC_RT_DIAG][upsert][lut1] token=%s i=0 hue01=0.000000 center01=0.000000 rgb=(1.0000,1.0000,1.0000)\n",
                  token);
    expected += buf;
    std::snprintf(buf, sizeof buf, "[SPC_RT_DIAG][upsert][lut_edge] token=%s i=0 center01=0.000000 rgb=(%.4f,%.4f,%.4f)\n",
                  token, edge.r, edge.g, edge.b);
    expected += buf;
    // Only indices 0, 24, 48, 72 and 95 are printed, and the one-colour session is expected to
    // show the same lab value at each.
    for (int i : {0, 24, 48, 72, 95}) {
        std::snprintf(buf, sizeof buf,
                      "[SPC_RT_DIAG][upsert][lut_edge_lab] token=%s i=%d angle01=%.6f lab=(%.4f,%.4f,%.4f)\n", token, i,
                      i / 96.0, lab.L, lab.a, lab.b);
        expected += buf;
    }
    EXPECT_EQ(first, expected);
}

TEST(SpecialSessionRegistry, RefusedRegistrationsPrintTheInvalidLine) {
    HueRecoveredSpecialSessionDescriptor nullToken = Request("x", {});
    nullToken.token = nullptr;
    const HueRecoveredSpecialSessionDescriptor empty = Request("", {});
    HueRecoveredSpecialSessionDescriptor notFinite = Request("special-session:v1:nan", {{0, kRed}});
    // A NaN green channel makes an otherwise valid request non-finite; it is refused with code 2
    // rather than 1.
    notFinite.anchorColors[0].g = std::nan("");
    struct Case {
        const char* name;
        const HueRecoveredSpecialSessionDescriptor* request;
        int32_t code;
        const char* line;
    };
    const Case cases[] = {
        {"null request", nullptr, 1, "[HueSpecialSession/upsert] invalid descriptor token=<null>\n"},
        {"null token", &nullToken, 1, "[HueSpecialSession/upsert] invalid descriptor token=<null>\n"},
        {"empty token", &empty, 1, "[HueSpecialSession/upsert] invalid descriptor token=\n"},
        {"not a number", &notFinite, 2, "[HueSpecialSession/upsert] invalid descriptor token=special-session:v1:nan\n"},
    };
    // Null requests and null tokens print <null>, and an empty token prints nothing after token=.
    // No refusal adds a registry entry.
    const size_t before = SpecialSessionCount();
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(hue_recovered_special_session_upsert(c.request), c.code) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    }
    EXPECT_EQ(SpecialSessionCount(), before);
}

TEST(SpecialSessionRegistry, AnchorCountsAreBoundedToTheRecord) {
    // 12 reads the 8 slots; -3 reads none, so the rim is used.
    HueRecoveredSpecialSessionDescriptor many = Request("special-session:v1:many", {});
    for (int k = 0; k < 8; ++k) {
        const double a = k * 45.0 * kDeg;
        many.anchorPoints[k] = {std::cos(a), std::sin(a)};
        // Eight distinct hues at 45-degree steps, so no neighbours merge and every slot becomes a
        // sector.
        const Rgb c = HsvToRgb(k / 8.0, 1.0, 1.0);
        many.anchorColors[k] = {c.r, c.g, c.b, 0.0};
    }
    // A count of 12 exceeds the eight slots; the export is expected to report 8 anchors and 8
    // sectors.
    many.anchorCount = 12;
    Register(many);
    HueRecoveredSpecialSessionDescriptor negative = Request("special-session:v1:negative", {{0, kRed}}, {{0, kGreen}, {180, kBlue}});
    // A negative count reads no anchors, so the red anchor is ignored and the green and blue rim
    // entries give two sectors.
    negative.anchorCount = -3;
    Register(negative);

    HueRecoveredSpecialSessionRuntimeDescriptor out;
    ASSERT_EQ(hue_recovered_special_session_get_descriptor("special-session:v1:many", &out), 0);
    EXPECT_EQ(out.session.anchorCount, 8);
    EXPECT_EQ(out.sectorCount, 8);
    ASSERT_EQ(hue_recovered_special_session_get_descriptor("special-session:v1:negative", &out), 0);
    EXPECT_EQ(out.sectorCount, 2);
    // The export's first edge colour is expected to equal green soft-saturated twice, within 1e-5.
    ExpectRgbNear({out.sectorEdgeRgb[0].r, out.sectorEdgeRgb[0].g, out.sectorEdgeRgb[0].b},
                  SoftSaturateSpecialColor(SoftSaturateSpecialColor(kGreen)), 1e-5, "first edge from the rim's green");
}

// ---- point and colour mapping --------------------------------------------

class SessionMapping : public testing::Test {
protected:
    // Registers the three-colour session and a one-colour orange session once for the suite. The
    // orange anchor at 45 degrees still yields a single sector centred at 0.
    static void SetUpTestSuite() {
        Register(Request(kThree, {{0, kRed}, {120, kGreen}, {240, kBlue}}));
        Register(Request(kOne, {{45, {0.9, 0.5, 0.1}}}));
    }
    static constexpr const char* kThree = "special-session:v1:rgb";
    static constexpr const char* kOne = "special-session:v1:orange";
};

TEST_F(SessionMapping, ForwardExportsFollowTheDescriptor) {
    SpecialSessionDescriptor d;
    // Resolving the token returns the stored descriptor, so the C exports can be checked against
    // the model called directly.
    ASSERT_TRUE(ResolveSpecialSessionDescriptor(kThree, &d));
    // The point (2, -2) lies outside the disc, so the rim clamp is exercised through the export as
    // well.
    for (const Point2d p : {Point2d{0, 0}, Point2d{0.5, 0.5}, Point2d{-0.3, 0.8}, Point2d{2, -2}}) {
        const Rgb expected = BuildDescriptorSpecialRgb(d, p);
        ExpectRgbNear(SessionRgb(kThree, p.x, p.y), expected, 0.0, "rgb");
        // With flipY set, y is negated before lookup, so the flipped (x, -y) must equal the
        // unflipped (x, y) exactly.
        ExpectRgbNear(SessionRgb(kThree, p.x, -p.y, 1), expected, 0.0, "flipped");
        HueRecoveredSpecialSessionPointRequest request{kThree, p.x, p.y, 0, 0};
        HueRecoveredPoint xy{};
        ASSERT_EQ(hue_recovered_special_session_display_point_to_xy(&request, &xy), 0);
        const Xy want = DisplayRgbToCieXy(expected);
        // The chromaticity export must be exactly DisplayRgbToCieXy of the forward colour.
        EXPECT_EQ(xy.x, want.x);
        EXPECT_EQ(xy.y, want.y);
    }
}

TEST_F(SessionMapping, ForwardFailuresLeaveTheOutputUntouched) {
    struct Case {
        const char* name;
        bool nullRequest;
        bool nullOut;
        const char* token;
        double x;
        int32_t code;
    };
    // A null request or output gives 1. Null, empty or unregistered tokens and a non-finite point
    // give 2.
    const Case cases[] = {
        {"null request", true, false, kThree, 0, 1},
        {"null out", false, true, kThree, 0, 1},
        {"null token", false, false, nullptr, 0, 2},
        {"empty token", false, false, "", 0, 2},
        {"unregistered token", false, false, "special-session:v1:never", 0, 2},
        {"point not finite", false, false, kThree, std::nan(""), 2},
    };
    for (const Case& c : cases) {
        HueRecoveredSpecialSessionPointRequest request{c.token, c.x, 0.1, 0, 0};
        // The sentinel 7 in both outputs shows that no failure writes a partial result.
        HueRecoveredPickerRgbResult rgb{7, 7, 7};
        HueRecoveredPoint xy{7, 7};
        EXPECT_EQ(hue_recovered_special_session_display_point_to_rgb(c.nullRequest ? nullptr : &request,
                                                                     c.nullOut ? nullptr : &rgb),
                  c.code)
            << c.name;
        EXPECT_EQ(hue_recovered_special_session_display_point_to_xy(c.nullRequest ? nullptr : &request,
                                                                    c.nullOut ? nullptr : &xy),
                  c.code)
            << c.name;
        EXPECT_EQ(rgb.r, 7);
        EXPECT_EQ(xy.x, 7);
    }
}

TEST_F(SessionMapping, CacheComparesTheTokenTextNotItsAddress) {
    const Rgb three = SessionRgb(kThree, 0.6, 0.2);
    const Rgb one = SessionRgb(kOne, 0.6, 0.2);
    ASSERT_GT(RgbDistance(three, one), 0.05);
    // One buffer, rewritten between calls, as a caller that frees and
    // reallocates its token may hand the same address with other text.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", kThree);
    ExpectRgbNear(SessionRgb(buffer, 0.6, 0.2), three, 0.0, "first");
    std::snprintf(buffer, sizeof buffer, "%s", kOne);
    ExpectRgbNear(SessionRgb(buffer, 0.6, 0.2), one, 0.0, "same address, other token");
    // A miss on an unknown token keeps the cached session usable.
    HueRecoveredSpecialSessionPointRequest unknown{"special-session:v1:unknown", 0.6, 0.2, 0, 0};
    HueRecoveredPickerRgbResult out{};
    EXPECT_EQ(hue_recovered_special_session_display_point_to_rgb(&unknown, &out), 2);
    ExpectRgbNear(SessionRgb(buffer, 0.6, 0.2), one, 0.0, "after a miss");
}

TEST_F(SessionMapping, ColourToPointReproducesTheColour) {
    // Colours the wheel shows without a clipped channel come back closely.
    for (const Point2d p : {Point2d{0.45, 0.1}, Point2d{-0.2, 0.5}, Point2d{-0.3, -0.45}, Point2d{0.05, -0.1}}) {
        const Rgb target = SessionRgb(kThree, p.x, p.y);
        const HueRecoveredPickerDisplayRgbRequest request{target.r, target.g, target.b, 0, 0};
        HueRecoveredPoint point{};
        ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &request, &point), 0);
        // The round trip must land within 0.03 of the target in RGB distance, and inside the unit
        // disc allowing 1e-12 for rounding.
        EXPECT_LT(RgbDistance(SessionRgb(kThree, point.x, point.y), target), 0.03) << p.x << "," << p.y;
        EXPECT_LE(point.x * point.x + point.y * point.y, 1.0 + 1e-12);

        const HueRecoveredPickerDisplayRgbRequest flipped{target.r, target.g, target.b, 1, 0};
        HueRecoveredPoint flippedPoint{};
        ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &flipped, &flippedPoint), 0);
        EXPECT_EQ(flippedPoint.x, point.x);
        // Flipping the request negates only the y of the solved point, exactly.
        EXPECT_EQ(flippedPoint.y, -point.y);
    }
    // Channels outside 0..1 solve for the clamped colour.
    const HueRecoveredPickerDisplayRgbRequest wide{1.7, -0.4, 0.5, 0, 0};
    const HueRecoveredPickerDisplayRgbRequest clamped{1.0, 0.0, 0.5, 0, 0};
    HueRecoveredPoint a{}, b{};
    ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &wide, &a), 0);
    ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &clamped, &b), 0);
    // Identical points show each channel is clamped to 0..1 before solving: 1.7 becomes 1 and -0.4
    // becomes 0.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
}

TEST_F(SessionMapping, SingleColourSessionsPlaceEverythingOnOneRay) {
    for (const Rgb& target : {Rgb{0.2, 0.6, 0.9}, Rgb{0.9, 0.5, 0.1}, Rgb{0.4, 0.4, 0.4}, Rgb{1, 1, 1}}) {
        const HueRecoveredPickerDisplayRgbRequest request{target.r, target.g, target.b, 0, 0};
        HueRecoveredPoint p{};
        ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kOne, &request, &p), 0);
        // kOne has one sector centred at angle 0, so every solved point lies on the non-negative x
        // axis with y exactly 0.
        EXPECT_EQ(p.y, 0.0);
        EXPECT_GE(p.x, 0.0);
    }
    const HueRecoveredPickerDisplayRgbRequest white{1, 1, 1, 0, 0};
    HueRecoveredPoint p{};
    ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kOne, &white, &p), 0);
    // White solves to the centre, within 1e-6.
    EXPECT_LT(p.x, 1e-6);
}

TEST_F(SessionMapping, ChromaticityToPoint) {
    // The chromaticity is shown at luminance 0.835 through the wide-gamut
    // matrix and that colour is searched for.
    const Xy xy{0.25, 0.55};
    HueRecoveredSpecialSessionInverseRequest request{};
    request.token = kThree;
    request.x = xy.x;
    request.y = xy.y;
    request.reserved[0] = 99;  // reserved fields play no part
    request.reservedInt[0] = 14;
    HueRecoveredPoint p{};
    ASSERT_EQ(hue_recovered_special_session_xy_to_display_point(&request, &p), 0);
    // The chromaticity inverse must give exactly the same point as the colour inverse applied to
    // WideGamutXyToDisplayRgb of that chromaticity.
    const Rgb shown = WideGamutXyToDisplayRgb(xy);
    const HueRecoveredPickerDisplayRgbRequest byColour{shown.r, shown.g, shown.b, 0, 0};
    HueRecoveredPoint q{};
    ASSERT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &byColour, &q), 0);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    request.flipY = 1;
    HueRecoveredPoint flipped{};
    ASSERT_EQ(hue_recovered_special_session_xy_to_display_point(&request, &flipped), 0);
    // flipY negates the answer's y here, just as it does in the colour inverse.
    EXPECT_EQ(flipped.y, -p.y);

    // y = 0 becomes black and still finds its best point.
    request.y = 0.0;
    EXPECT_EQ(hue_recovered_special_session_xy_to_display_point(&request, &p), 0);

    struct Case {
        const char* name;
        const char* token;
        double y;
        int32_t code;
    };
    // Unlike the colour inverse, a null or empty token here gives 2. Only a null request or a null
    // output gives 1.
    const Case failures[] = {
        {"unregistered", "special-session:v1:never", 0.3, 2},
        {"null token", nullptr, 0.3, 2},
        {"empty token", "", 0.3, 2},
        {"not finite", kThree, INFINITY, 2},
    };
    for (const Case& c : failures) {
        HueRecoveredSpecialSessionInverseRequest r{};
        r.token = c.token;
        r.x = 0.3;
        r.y = c.y;
        // The sentinel output must survive each failure.
        HueRecoveredPoint out{7, 7};
        EXPECT_EQ(hue_recovered_special_session_xy_to_display_point(&r, &out), c.code) << c.name;
        EXPECT_EQ(out.x, 7) << c.name;
    }
    EXPECT_EQ(hue_recovered_special_session_xy_to_display_point(nullptr, &p), 1);
    EXPECT_EQ(hue_recovered_special_session_xy_to_display_point(&request, nullptr), 1);
}

// In the colour inverse, a null or empty token, request or output gives 1, an unregistered token
// gives 2, and a non-finite channel gives 3.
TEST_F(SessionMapping, ColourToPointCodes) {
    const HueRecoveredPickerDisplayRgbRequest request{0.5, 0.2, 0.1, 0, 0};
    const HueRecoveredPickerDisplayRgbRequest nan{std::nan(""), 0.2, 0.1, 0, 0};
    HueRecoveredPoint out{7, 7};
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point(nullptr, &request, &out), 1);
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point("", &request, &out), 1);
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, nullptr, &out), 1);
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &request, nullptr), 1);
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point("special-session:v1:never", &request, &out), 2);
    EXPECT_EQ(hue_recovered_special_session_display_rgb_to_point(kThree, &nan, &out), 3);
    EXPECT_EQ(out.x, 7);
}

// ---- descriptor exports ----------------------------------------------------

TEST_F(SessionMapping, SessionDescriptorExport) {
    const char* five = "special-session:v1:five";
    Register(Request(five, {{0, kRed}, {72, kYellow}, {144, kGreen}, {216, kBlue}, {288, kMagenta}}));
    HueRecoveredSpecialSessionRuntimeDescriptor out;
    // Filling with 0xAB first shows that unused slots are written as zero, not left as they were.
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(hue_recovered_special_session_get_descriptor(five, &out), 0);
    EXPECT_EQ(out.session.version, 2);
    // EXPECT_EQ on two const char* compares addresses, so the export must hand back the same token
    // pointer that was given at registration.
    EXPECT_EQ(out.session.token, five);
    EXPECT_EQ(out.session.anchorCount, 5);
    // No rim entries were given, yet rimCount reports the five derived rim points.
    EXPECT_EQ(out.session.rimCount, 5);
    EXPECT_EQ(out.sectorCount, 5);
    EXPECT_EQ(out.edgeCount, 96u);
    EXPECT_EQ(out.session.anchorPoints[5].x, 0.0);  // unused slots are zero
    EXPECT_EQ(out.sectorCenter01[5], 0.0);
    EXPECT_EQ(out.session.anchorColors[0].reserved, 0.0);
    SpecialSessionDescriptor d;
    ASSERT_TRUE(ResolveSpecialSessionDescriptor(five, &d));
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(out.sectorCenter01[k], d.center01[k]);
        EXPECT_EQ(out.sectorEdgeRgb[k].g, d.edge_rgb[k].g);
        // Evenly spaced sectors: the width between two neighbours is the
        // same seen from either side.
        EXPECT_NEAR(out.sectorBlendNext01[k], out.sectorBlendPrev01[(k + 1) % 5], 1e-12) << k;
        // Every blend width must be positive when a sector has neighbours.
        EXPECT_GT(out.sectorBlendNext01[k], 0.0);
    }
    EXPECT_EQ(out.edgeLab[95].L, d.edge_lab[95].L);
    EXPECT_EQ(out.edgeLab[95].b, d.edge_lab[95].b);

    // A single sector has no neighbour, so both of its blend widths are 0.
    ASSERT_EQ(hue_recovered_special_session_get_descriptor(kOne, &out), 0);
    EXPECT_EQ(out.sectorCount, 1);
    EXPECT_EQ(out.sectorBlendPrev01[0], 0.0);
    EXPECT_EQ(out.sectorBlendNext01[0], 0.0);
}

TEST_F(SessionMapping, TwoSectorBlendWidths) {
    const char* two = "special-session:v1:two";
    Register(Request(two, {{0, kRed}, {180, kBlue}}));
    HueRecoveredSpecialSessionRuntimeDescriptor out;
    ASSERT_EQ(hue_recovered_special_session_get_descriptor(two, &out), 0);
    ASSERT_EQ(out.sectorCount, 2);
    // The two sectors centre at 0 and 0.5 of a turn.
    EXPECT_EQ(out.sectorCenter01[1], 0.5);
    // Spans of pi each: the limit is pi / 3 on both sides.
    const Oklab a = RgbToOklab({out.sectorEdgeRgb[0].r, out.sectorEdgeRgb[0].g, out.sectorEdgeRgb[0].b});
    const Oklab b = RgbToOklab({out.sectorEdgeRgb[1].r, out.sectorEdgeRgb[1].g, out.sectorEdgeRgb[1].b});
    const double d = std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
    // d is the OKLab distance between the two edge colours. s = min(d / 0.18, 1) feeds the
    // smoothstep s²(3 - 2s), so the width runs from 0.3 to 0.42 of the π/3 limit, divided by 2π to
    // express it in turns. If d ≥ 0.18, the width is 0.42 × 1/6 = 0.07 of a turn.
    const double s = std::min(d / 0.18, 1.0);
    const double expected = (0.3 + 0.12 * s * s * (3 - 2 * s)) * (kPi / 3.0) / kTwoPi;
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(out.sectorBlendPrev01[k], expected, 1e-12);
        EXPECT_NEAR(out.sectorBlendNext01[k], expected, 1e-12);
    }
}

TEST(SpecialSessionDescriptorExport, FailuresPrintTheirLinesAndLeaveOutUntouched) {
    HueRecoveredSpecialSessionRuntimeDescriptor out;
    std::memset(&out, 0x5A, sizeof out);
    // The out pointer is printed with %p, so the expected lines use the same formatting for both
    // the real and the null pointer.
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&out));
    char nullPointer[32];
    std::snprintf(nullPointer, sizeof nullPointer, "%p", static_cast<void*>(nullptr));
    struct Case {
        const char* name;
        const char* token;
        bool nullOut;
        int32_t code;
        std::string line;
    };
    // The miss line includes the registry size, taken when the cases are built; none of the
    // failing calls changes that size.
    const Case cases[] = {
        {"null token", nullptr, false, 1, std::string("[HueSpecialSession/get] invalid request token=<null> out=") + pointer + "\n"},
        {"empty token", "", false, 1, std::string("[HueSpecialSession/get] invalid request token= out=") + pointer + "\n"},
        {"null out", "special-session:v1:x", true, 1,
         std::string("[HueSpecialSession/get] invalid request token=special-session:v1:x out=") + nullPointer + "\n"},
        {"miss", "special-session:v1:never", false, 2,
         "[HueSpecialSession/get] miss token=special-session:v1:never registry=" + std::to_string(SpecialSessionCount()) + "\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(hue_recovered_special_session_get_descriptor(c.token, c.nullOut ? nullptr : &out), c.code) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
    // Every byte still holds 0x5A, so no failing call wrote anything to out.
    for (size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
}

TEST(StandardWheelDescriptorExport, DescribesTheStandardWheel) {
    // A null output gives 1.
    EXPECT_EQ(hue_recovered_standard_wheel_get_descriptor(nullptr), 1);
    HueRecoveredStandardWheelDescriptor out;
    std::memset(&out, 0xCD, sizeof out);
    ASSERT_EQ(hue_recovered_standard_wheel_get_descriptor(&out), 0);
    EXPECT_EQ(out.version, 2);
    EXPECT_EQ(out.anchorCount, 6);
    EXPECT_EQ(out.ringCount, 144);
    EXPECT_EQ(out.chromaCurveCount, 13);
    EXPECT_EQ(out.radialCurveCount, 11);
    EXPECT_EQ(out.padding0, 0);
    // Anchor angles in turns. The export's y is the negated sine, so its points are mirrored top
    // to bottom against the usual angle direction.
    const double angles[] = {3.0 / 8, 5.0 / 24, 1.0 / 24, 7.0 / 8, 17.0 / 24, 13.0 / 24};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(out.anchorPoints[k].x, std::cos(kTwoPi * angles[k]), 1e-12) << k;
        EXPECT_NEAR(out.anchorPoints[k].y, -std::sin(kTwoPi * angles[k]), 1e-12) << k;
        Rgb rgb;
        // Anchor colours are the standard wheel's colours at each anchor angle on the rim, at
        // radius 1.
        StandardColorWheel().PositionToRgb({angles[k], 1.0}, &rgb);
        EXPECT_NEAR(out.anchorColors[k].r, rgb.r, 1e-12) << k;
        EXPECT_NEAR(out.anchorColors[k].b, rgb.b, 1e-12) << k;
    }
    Rgb ring;
    // Ring entry i samples the wheel at angle i / 144 on the rim; entry 100 is the one checked.
    StandardColorWheel().PositionToRgb({100.0 / 144, 1.0}, &ring);
    EXPECT_EQ(out.ring[100].g, ring.g);
    EXPECT_EQ(out.chromaCurve[6].x, 0.5);
    EXPECT_EQ(out.chromaCurve[6].y, 0.3);
    // The radial curve's 11 control points, compared exactly.
    const double radial[11][2] = {{0, 0},      {0.04, 0},   {0.1, 0.006}, {0.2, 0.035}, {0.35, 0.11}, {0.5, 0.24},
                                  {0.65, 0.45}, {0.78, 0.66}, {0.88, 0.84}, {0.95, 0.95}, {1, 1}};
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(out.radialCurve[k].x, radial[k][0]) << k;
        EXPECT_EQ(out.radialCurve[k].y, radial[k][1]) << k;
    }
}

}  // namespace
}  // namespace hue_recovered
