/*
 * Checks how ResolveRunConfiguration turns caller ExtractorParams plus an environment lookup into
 * a RunConfiguration: the wrapper mode and its stage switches, strict logic, the clustering grid
 * and the numeric tuning keys. It also checks the line format, truncation and thread behaviour of
 * HueDebugLog. Most tests pass an in-memory map through LookupIn, so no process state leaks
 * between cases. The locale test instead uses ScopedTuning and the one-argument overload, which,
 * as that test's name says, reads the process environment.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "palette_images.h"
#include "reverse/extraction_settings.h"

namespace hue_reverse {
namespace reverse_settings_test {

using Environment = std::map<std::string, std::string>;

// The lambda keeps a reference to the map, so the map must outlive every call; each test resolves
// within the scope that owns its map. A missing key yields nullptr, which the resolver treats like
// an unset variable. The first mode case, with an empty map, gets the default mode.
EnvironmentLookup LookupIn(const Environment& environment) {
    return [&environment](const char* key) -> const char* {
        const auto it = environment.find(key);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
}

// The nine switches as a bit string: the five post-sort stages, then the
// four selection stages.
std::string Switches(const WrapperDebugState& w) {
    // One character per switch, in a fixed order, with '1' meaning the stage is disabled. For
    // example, "000000010" means only the bridge refinement is off.
    std::string bits;
    for (bool off : {w.disableDominantFamilyRep, w.disableSplitTailReorder, w.disableRoleSourceRep,
                     w.disableCorridorCompletion, w.disableLightRemap, w.disablePathSelection,
                     w.disableStructuredSelection, w.disableBridgeRefine, w.disableSplitSourceSelection}) {
        bits += off ? '1' : '0';
    }
    return bits;
}

// Mode spellings are matched exactly. Upper and lower case forms such as "selection_only" and
// "SELECTION_ONLY" both resolve, but "Strict_So" and "anything" do not. Unknown modes become
// baseline, or strict_so_env once the strict key holds a truthy value. The two iOS modes force
// strict logic and all nine switches on, ignoring "0" for the strict and light-remap keys.
TEST(ReverseRunConfiguration, WrapperModesResolveByTheirExactSpellings) {
    struct Case {
        Environment environment;
        std::string mode;
        bool strict;
        bool scale;
        std::string switches;
    };
    const std::string mode = "HUE_NATIVE_WRAPPER_MODE";
    const std::string strict = "HUE_NATIVE_STRICT_SO_LOGIC";
    // Truthy spellings seen here include 1, true, TRUE, True, on, ON, On and yes. The
    // product_local and FULL_LOCAL rows ignore strict and the dominant-family key but honour the
    // split-source key. In postsort_only the light-remap key adds to the four preset selection
    // switches.
    const Case cases[] = {
        {{}, "extract_palette_and_white", true, true, "111111111"},
        {{{mode, ""}}, "extract_palette_and_white", true, true, "111111111"},
        {{{mode, "IOS_EXTRACT"}, {"HUE_NATIVE_DISABLE_LIGHT_REMAP", "0"}}, "extract_palette_and_white", true, true,
         "111111111"},
        {{{mode, "ios_process"}, {strict, "0"}}, "process_image_for_hue_app", true, false, "111111111"},
        {{{mode, "Strict_So"}}, "baseline", false, false, "000000000"},
        {{{mode, "Strict_So"}, {strict, "on"}}, "strict_so_env", true, false, "000000000"},
        {{{mode, "NATIVE_RESEARCH"}, {"HUE_NATIVE_DISABLE_BRIDGE_REFINE", "TRUE"}}, "strict_so", true, false,
         "000000010"},
        {{{mode, "selection_only"}}, "selection_only", false, false, "111110000"},
        {{{mode, "SELECTION_ONLY"}, {strict, "ON"}, {"HUE_NATIVE_DISABLE_PATH_SELECTION", "1"},
          {"HUE_NATIVE_DISABLE_LIGHT_REMAP", "0"}},
         "selection_only", true, false, "111111000"},
        {{{mode, "postsort_only"}, {"HUE_NATIVE_DISABLE_LIGHT_REMAP", "true"}}, "postsort_only", false, false,
         "000011111"},
        {{{mode, "FULL_LOCAL"}, {strict, "yes"}, {"HUE_NATIVE_DISABLE_SPLIT_SOURCE_SELECTION", "on"}},
         "product_local", false, false, "000000001"},
        {{{mode, "product_local"}, {strict, "On"}, {"HUE_NATIVE_DISABLE_DOMINANT_FAMILY_REP", "True"}},
         "product_local", false, false, "000000000"},
        {{{mode, "anything"}, {strict, "1"}, {"HUE_NATIVE_DISABLE_SPLIT_TAIL_REORDER", "ON"},
          {"HUE_NATIVE_DISABLE_ROLE_SOURCE_REP", "1"}, {"HUE_NATIVE_DISABLE_CORRIDOR_COMPLETION", "true"},
          {"HUE_NATIVE_DISABLE_STRUCTURED_SELECTION", "on"}},
         "strict_so_env", true, false, "011100100"},
    };
    for (const Case& c : cases) {
        const RunConfiguration run = ResolveRunConfiguration(ExtractorParams{}, LookupIn(c.environment));
        // The mode value, or "(unset)", labels a failing case, since several cases share a mode.
        const std::string label = c.environment.count(mode) ? c.environment.at(mode) : "(unset)";
        EXPECT_EQ(run.wrapper.mode, c.mode) << label;
        EXPECT_EQ(run.strictLogic, c.strict) << label;
        // strictSo must mirror strictLogic in every case.
        EXPECT_EQ(run.wrapper.strictSo, c.strict) << label;
        EXPECT_EQ(run.scaleToFullBrightness, c.scale) << label;
        EXPECT_EQ(Switches(run.wrapper), c.switches) << label;
    }
}

// The caller grid 12/3/7 differs from both reset grids, so a kept grid and a reset grid can be
// told apart. A reset gives 4/10/4 with the kShv axis and 64/10/4 with kHsv.
TEST(ReverseRunConfiguration, ClusteringOptionsAndTheGridReset) {
    ExtractorParams caller;
    caller.hueBins = 12;
    caller.saturationBins = 3;
    caller.valueBins = 7;
    struct Case {
        Environment environment;
        int hue, saturation, value;
        bool flatten;
        ReverseClusterAxisMode axis;
        ClusterGateMode gate;
    };
    const std::string axis = "HUE_NATIVE_REVERSE_CLUSTER_AXIS_MODE";
    const std::string dims = "HUE_NATIVE_REVERSE_CLUSTER_DIMS";
    const std::string flatten = "HUE_NATIVE_REVERSE_CLUSTER_FLATTEN";
    const std::string gate = "HUE_NATIVE_REVERSE_CLUSTER_GATE";
    // Baseline mode turns strict logic off, which is the only way the dims, flatten and gate keys
    // are read. The insert in with() adds only keys a case has not already set.
    const Environment baseline = {{"HUE_NATIVE_WRAPPER_MODE", "baseline"}};
    auto with = [&](Environment e) {
        e.insert(baseline.begin(), baseline.end());
        return e;
    };
    // Only "shv", "SHV" and the two legacy_shv spellings select kShv, so "Shv" falls back to kHsv.
    // Likewise "sat" and "SATURATION" select saturation, but "Sat" does not. In the last row,
    // flatten "yes" leaves flatten off, while "ON" turns it on.
    const Case cases[] = {
        // Strict logic always resets the grid and flattens; its keys are not read.
        {{{axis, "shv"}, {dims, "0"}, {flatten, "0"}}, 4, 10, 4, true, ReverseClusterAxisMode::kShv,
         ClusterGateMode::kValue},
        {{{axis, "Shv"}, {gate, "sat"}}, 64, 10, 4, true, ReverseClusterAxisMode::kHsv, ClusterGateMode::kSaturation},
        {{{axis, "LEGACY_SHV"}, {gate, "Sat"}}, 4, 10, 4, true, ReverseClusterAxisMode::kShv, ClusterGateMode::kValue},
        // Without strict logic the caller's grid stays unless the dims key is on.
        {with({{axis, "SHV"}}), 12, 3, 7, false, ReverseClusterAxisMode::kShv, ClusterGateMode::kValue},
        {with({{axis, "legacy_shv"}, {dims, "1"}, {flatten, "ON"}, {gate, "SATURATION"}}), 4, 10, 4, true,
         ReverseClusterAxisMode::kShv, ClusterGateMode::kSaturation},
        {with({{dims, "true"}, {flatten, "yes"}}), 64, 10, 4, false, ReverseClusterAxisMode::kHsv,
         ClusterGateMode::kValue},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const RunConfiguration run = ResolveRunConfiguration(caller, LookupIn(c.environment));
        EXPECT_EQ(run.params.hueBins, c.hue) << i;
        EXPECT_EQ(run.params.saturationBins, c.saturation) << i;
        EXPECT_EQ(run.params.valueBins, c.value) << i;
        EXPECT_EQ(run.flatten, c.flatten) << i;
        EXPECT_EQ(run.axisMode, c.axis) << i;
        EXPECT_EQ(run.gateMode, c.gate) << i;
    }
}

TEST(ReverseRunConfiguration, NumbersParseAsStrtodInTheCLocaleAndMustBeFinite) {
    struct Case {
        const char* text;
        double expected;  // 3.0: the default kept
    };
    // Leading whitespace, a sign, an exponent and hex floats parse. Any trailing character,
    // including a space, rejects the value, as do a decimal comma, nan, infinities and overflow
    // such as 1e400. Each rejection keeps the default of 3.0.
    const Case cases[] = {
        {"2.5", 2.5},   {" 2.5", 2.5},  {"\t+4", 4.0},  {"1e-3", 0.001}, {"0x1p1", 2.0}, {"2.5x", 3.0},
        {"2.5 ", 3.0},  {"", 3.0},      {"x", 3.0},     {"2,5", 3.0},    {"nan", 3.0},  {"inf", 3.0},
        {"-INFINITY", 3.0}, {"1e400", 3.0},
    };
    for (const Case& c : cases) {
        const Environment environment = {{"HUE_NATIVE_DIFF_HUE_SCALE", c.text}};
        EXPECT_EQ(ResolveRunConfiguration(ExtractorParams{}, LookupIn(environment)).params.diffHueScale, c.expected)
            << "'" << c.text << "'";
    }

    // Six distinct values make sure each key lands in its own field and in no other.
    const Environment all = {{"HUE_NATIVE_DIFF_HUE_SCALE", "1.5"}, {"HUE_NATIVE_DIFF_HUE_EXP", "2.5"},
                             {"HUE_NATIVE_DIFF_SV_EXP", "3.5"},    {"HUE_NATIVE_DIFF_SAT_WEIGHT", "4.5"},
                             {"HUE_NATIVE_DIFF_VAL_WEIGHT", "5.5"}, {"HUE_NATIVE_OCCURRENCE_EXP", "6.5"}};
    const ExtractorParams p = ResolveRunConfiguration(ExtractorParams{}, LookupIn(all)).params;
    EXPECT_EQ(std::vector<double>({p.diffHueScale, p.diffHueExp, p.diffSvExp, p.diffSatWeight, p.diffValWeight,
                                   p.occurrenceExp}),
              std::vector<double>({1.5, 2.5, 3.5, 4.5, 5.5, 6.5}));
}

TEST(ReverseRunConfiguration, TheProcessEnvironmentReadsAlikeUnderADecimalCommaLocale) {
    hue_recovered::palette_test::ScopedTuning tuning("HUE_NATIVE_DIFF_SAT_WEIGHT", "0.25");
    tuning.Set("HUE_NATIVE_WRAPPER_MODE", nullptr);
    EXPECT_EQ(ResolveRunConfiguration(ExtractorParams{}).params.diffSatWeight, 0.25);
    // Once a decimal-comma locale is active, "0.25" must still parse and "0,75" must still be
    // rejected. The rejection falls back to the default of 0.5. The log must print 0.25 with a
    // dot, so parsing and formatting both ignore the locale.
    hue_recovered::palette_test::GermanNumericLocale german;
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale available";
    EXPECT_EQ(ResolveRunConfiguration(ExtractorParams{}).params.diffSatWeight, 0.25);
    tuning.Set("HUE_NATIVE_DIFF_SAT_WEIGHT", "0,75");
    EXPECT_EQ(ResolveRunConfiguration(ExtractorParams{}).params.diffSatWeight, 0.5);

    testing::internal::CaptureStderr();
    HueDebugLog("weight=%.2f", 0.25);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[HueExtractor] weight=0.25\n");
}

// The prefix "[HueExtractor] " is 15 characters, and each call ends its line with one '\n'. A
// 2000-character message keeps only its first 1023 characters.
TEST(ReverseTraceLog, WritesOneWholeLineAndCutsLongMessages) {
    testing::internal::CaptureStderr();
    HueDebugLog("bins=%d mode=%s", 12, "strict_so");
    const std::string longText(2000, 'a');
    HueDebugLog("%s", longText.c_str());
    const std::string captured = testing::internal::GetCapturedStderr();
    EXPECT_EQ(captured, "[HueExtractor] bins=12 mode=strict_so\n[HueExtractor] " + std::string(1023, 'a') + "\n");
}

// Eight threads each write 100 lines of one letter repeated 900 times, which is under the 1023
// cut. Any interleaving would show up as a line of the wrong length or with mixed letters.
TEST(ReverseTraceLog, LinesOfConcurrentRunsNeverMix) {
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string body(900, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) HueDebugLog("%s", body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string captured = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    size_t start = 0;
    while (start < captured.size()) {
        const size_t end = captured.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = captured.substr(start, end - start);
        ASSERT_EQ(line.size(), 15u + 900u);
        EXPECT_EQ(line.substr(0, 15), "[HueExtractor] ");
        // Every character after the prefix must equal the first one, so each line holds text from
        // exactly one thread.
        EXPECT_EQ(line.find_first_not_of(line[15], 15), std::string::npos);
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

}  // namespace reverse_settings_test
}  // namespace hue_reverse
