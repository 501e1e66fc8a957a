/*
 * Checks how tuning environment variables become extractor settings. The cases cover number and
 * integer parsing, clamps, which record field each key drives, the boolean flag rules, reading
 * under a decimal-comma locale, and the entry-point and pre-sort modes. Each case sets its
 * variables through a ScopedTuning and reads the result through ApplyEnvironmentOverrides or the
 * flag helpers, comparing with a default-constructed ExtractorParams. The defaults the cases rely
 * on are diffHueScale 3.0, candidatePoolLimit 12, hueBinsOverride 0 and occurrenceExp 0.3.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "palette/extractor_params.h"
#include "palette/tuning_environment.h"
#include "palette_images.h"

namespace hue_recovered {
namespace {

using palette_test::GermanNumericLocale;
using palette_test::ScopedTuning;

// Starts from default-constructed params, so any field the environment leaves alone shows its
// default.
ExtractorParams ParamsFromEnvironment() {
    ExtractorParams params;
    ApplyEnvironmentOverrides(&params);
    return params;
}

TEST(PaletteTuning, NumberKeysTakeOnlyWholeFiniteParses) {
    struct Case {
        const char* text;
        double expected;
    };
    // A rejected text leaves the default 3.0. Leading whitespace, exponents, a sign and a
    // hexadecimal prefix are accepted, so "0x10" reads 16. Trailing characters, a comma, blank
    // text, NaN, infinities and values that overflow to infinity are all rejected.
    const Case cases[] = {
        {"4", 4.0},     {"4 ", 3.0},   {"4,0", 3.0},    {" ", 3.0},     {"", 3.0},
        {"abc", 3.0},   {"1.5x", 3.0}, {"1e-3", 1e-3},  {" 2.5", 2.5},  {"-7", -7.0},
        {"nan", 3.0},   {"inf", 3.0},  {"-inf", 3.0},   {"1e999", 3.0}, {"0x10", 16.0},
    };
    for (const Case& c : cases) {
        // The ScopedTuning is rebuilt for each case, so each text is read on its own.
        ScopedTuning tuning("HUE_RECOVERED_DIFF_HUE_SCALE", c.text);
        EXPECT_EQ(ParamsFromEnvironment().diffHueScale, c.expected) << '"' << c.text << '"';
    }
}

TEST(PaletteTuning, IntegerKeysAndClamps) {
    struct Case {
        const char* key;
        const char* text;
        int32_t poolLimit;
        int32_t hueOverride;
    };
    // Pool limits below 1 clamp to 1, and values outside int32 are ignored, leaving 12. The hue
    // override accepts values up to INT32_MAX but refuses exponent notation such as 1e2, keeping
    // 0.
    const Case cases[] = {
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "7", 7, 0},
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "0", 1, 0},
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "-3", 1, 0},
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "12.5", 12, 0},
        // Outside int32: ignored rather than cut to its low 32 bits (which
        // would give 1).
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "4294967297", 12, 0},
        {"HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "99999999999999999999", 12, 0},
        {"HUE_RECOVERED_HUE_BINS_OVERRIDE", "24", 12, 24},
        {"HUE_RECOVERED_HUE_BINS_OVERRIDE", "2147483647", 12, 2147483647},
        {"HUE_RECOVERED_HUE_BINS_OVERRIDE", "4294967297", 12, 0},
        {"HUE_RECOVERED_HUE_BINS_OVERRIDE", "1e2", 12, 0},
    };
    for (const Case& c : cases) {
        ScopedTuning tuning(c.key, c.text);
        const ExtractorParams params = ParamsFromEnvironment();
        EXPECT_EQ(params.candidatePoolLimit, c.poolLimit) << c.key << "=" << c.text;
        EXPECT_EQ(params.hueBinsOverride, c.hueOverride) << c.key << "=" << c.text;
    }
    {
        ScopedTuning tuning("HUE_RECOVERED_CANDIDATE_MIN_HUE_DISTANCE", "-0.2");
        // A negative minimum hue distance clamps to 0.0, while 0.125 passes through unchanged.
        EXPECT_EQ(ParamsFromEnvironment().candidateMinHueDistance, 0.0);
    }
    {
        ScopedTuning tuning("HUE_RECOVERED_CANDIDATE_MIN_HUE_DISTANCE", "0.125");
        EXPECT_EQ(ParamsFromEnvironment().candidateMinHueDistance, 0.125);
    }
}

TEST(PaletteTuning, EveryRecordKeyOverridesItsField) {
    ScopedTuning tuning;
    // Each key is paired with the member pointer it must set, so a key wired to the wrong field
    // fails.
    const struct {
        const char* key;
        double ExtractorParams::*field;
    } keys[] = {
        {"HUE_RECOVERED_IMPORTANCE_VAL_EXP", &ExtractorParams::importanceValExp},
        {"HUE_RECOVERED_IMPORTANCE_SAT_EXP", &ExtractorParams::importanceSatExp},
        {"HUE_RECOVERED_IMPORTANCE_VAL_BIAS", &ExtractorParams::importanceValBias},
        {"HUE_RECOVERED_IMPORTANCE_SAT_BIAS", &ExtractorParams::importanceSatBias},
        {"HUE_RECOVERED_OCCURRENCE_EXP", &ExtractorParams::occurrenceExp},
        {"HUE_RECOVERED_DIFF_HUE_SCALE", &ExtractorParams::diffHueScale},
        {"HUE_RECOVERED_DIFF_HUE_EXP", &ExtractorParams::diffHueExp},
        {"HUE_RECOVERED_DIFF_SV_EXP", &ExtractorParams::diffSvExp},
        {"HUE_RECOVERED_DIFF_SAT_WEIGHT", &ExtractorParams::diffSatWeight},
        {"HUE_RECOVERED_REGION_GROWING_MERGE_THRESHOLD", &ExtractorParams::regionGrowingMergeThreshold},
        {"HUE_RECOVERED_BLACKBODY_MIN_PENALTY", &ExtractorParams::blackbodyMinPenalty},
        {"HUE_RECOVERED_BLACKBODY_MAX_PENALTY", &ExtractorParams::blackbodyMaxPenalty},
        {"HUE_RECOVERED_BLACKBODY_DISTANCE_LIMIT", &ExtractorParams::blackbodyDistanceLimit},
        {"HUE_RECOVERED_BLACKBODY_DISTANCE_EXP", &ExtractorParams::blackbodyDistanceExp},
    };
    for (size_t i = 0; i < std::size(keys); ++i) {
        // Key i gets 0.25 + i, which is distinct for each key and exact in binary. It stays exact
        // after to_string prints it with six decimals, so the exact comparisons below hold.
        tuning.Set(keys[i].key, std::to_string(0.25 + static_cast<double>(i)).c_str());
    }
    const ExtractorParams params = ParamsFromEnvironment();
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(params.*(keys[i].field), 0.25 + static_cast<double>(i)) << keys[i].key;
    }
    // Fields without a key keep their defaults.
    EXPECT_EQ(params.diffValWeight, 0.0);
    EXPECT_EQ(params.weightExp, 0.4);
    EXPECT_EQ(params.hueBins, 18);
}

TEST(PaletteTuning, FlagsAndTheInvertedStrictSwitch) {
    struct Case {
        const char* text;  // null: unset
        bool flag;
        bool strict;
        bool fallbackTrue;
    };
    // Flags are false when unset or empty, and false for text starting with '0'. Any other text is
    // true, even "false" or "off". Strict mode is on unless the text starts with '0'. TuningFlagOr
    // returns its fallback of true when the variable is unset or empty.
    const Case cases[] = {
        {nullptr, false, true, true}, {"", false, true, true},      {"0", false, false, false},
        {"0false", false, false, false}, {"0ff", false, false, false}, {"1", true, true, true},
        {"yes", true, true, true},     {"false", true, true, true},  {"off", true, true, true},
    };
    for (const Case& c : cases) {
        const std::string label = c.text != nullptr ? std::string("\"") + c.text + "\"" : "unset";
        ScopedTuning tuning;
        tuning.Set("HUE_RECOVERED_ENABLE_SELECTION_BIAS", c.text);
        tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", c.text);
        tuning.Set("HUE_RECOVERED_REGION_GROWING_DISABLE_FALLBACK_RERUN", c.text);
        EXPECT_EQ(TuningFlag("HUE_RECOVERED_ENABLE_SELECTION_BIAS"), c.flag) << label;
        EXPECT_EQ(StrictExtractorMode(), c.strict) << label;
        EXPECT_EQ(TuningFlagOr("HUE_RECOVERED_REGION_GROWING_DISABLE_FALLBACK_RERUN", true), c.fallbackTrue)
            << label;
    }
}

TEST(PaletteTuning, RecordFlagsFollowTheVariableOnlyWhenItIsSet) {
    {
        // When the variable is unset, a preset true is left untouched. Set to empty, the record
        // flag is written false, unlike TuningFlagOr, which treats empty as unset.
        ScopedTuning tuning("HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING", nullptr);
        ExtractorParams params;
        params.enableContinuityWeighting = true;
        ApplyEnvironmentOverrides(&params);
        EXPECT_TRUE(params.enableContinuityWeighting);
    }
    {
        ScopedTuning tuning("HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING", "");
        ExtractorParams params;
        params.enableContinuityWeighting = true;
        ApplyEnvironmentOverrides(&params);
        EXPECT_FALSE(params.enableContinuityWeighting);
    }
    {
        ScopedTuning tuning("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS", "1");
        EXPECT_TRUE(ParamsFromEnvironment().enableRegionGrowingBins);
    }
}

TEST(PaletteTuning, NumbersReadTheSameUnderADecimalCommaLocale) {
    ScopedTuning tuning;
    tuning.Set("HUE_RECOVERED_DIFF_HUE_SCALE", "1.5");
    // The comma form is rejected even in the C locale, so occurrenceExp keeps its default 0.3 in
    // both readings.
    tuning.Set("HUE_RECOVERED_OCCURRENCE_EXP", "2,5");
    tuning.Set("HUE_RECOVERED_CANDIDATE_POOL_LIMIT", "9");
    // Read first under the current locale, as the reference.
    const ExtractorParams inC = ParamsFromEnvironment();
    GermanNumericLocale german;
    // Skips rather than fails when the locale cannot be made on this host.
    if (!german.active()) GTEST_SKIP() << "no de_DE.UTF-8 locale could be made";
    // The locale is in force: the C library itself now reads a comma.
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5);
    // Same results under the comma locale: the dot text still reads 1.5 and the comma text is
    // still rejected.
    const ExtractorParams inGerman = ParamsFromEnvironment();
    EXPECT_EQ(inGerman.diffHueScale, 1.5);
    EXPECT_EQ(inGerman.occurrenceExp, inC.occurrenceExp);
    EXPECT_EQ(inGerman.occurrenceExp, 0.3);
    EXPECT_EQ(inGerman.candidatePoolLimit, 9);
}

TEST(PaletteTuning, EntryPointAndPreSortSetMaxModes) {
    struct Case {
        const char* setMax;
        const char* entryPoint;
        bool defaultEntry;
        bool expected;
    };
    // The default entry point holds when the name is unset, empty or exactly
    // extract_palette_and_white; a prefix or an extension does not match. When the pre-sort
    // variable is unset or empty, it follows that answer. Otherwise "0" turns it off, and "1" or
    // "no" turn it on whatever the entry point is.
    const Case cases[] = {
        {nullptr, nullptr, true, true},
        {"", nullptr, true, true},
        {nullptr, "", true, true},
        {nullptr, "extract_palette_and_white", true, true},
        // 26 characters: the default name plus one.
        {nullptr, "extract_palette_and_whitex", false, false},
        {nullptr, "extract_palette_and_whit", false, false},
        {nullptr, "other", false, false},
        {"", "other", false, false},
        {"0", nullptr, true, false},
        {"0", "extract_palette_and_white", true, false},
        {"1", "other", false, true},
        {"no", "other", false, true},
    };
    for (const Case& c : cases) {
        ScopedTuning tuning;
        tuning.Set("HUE_RECOVERED_PRE_SORT_SETMAX", c.setMax);
        tuning.Set("HUE_RECOVERED_ENTRYPOINT", c.entryPoint);
        const std::string label = std::string(c.setMax ? c.setMax : "(unset)") + " / " +
                                  (c.entryPoint ? c.entryPoint : "(unset)");
        EXPECT_EQ(DefaultEntryPointMode(), c.defaultEntry) << label;
        EXPECT_EQ(PreSortSetMaxMode(), c.expected) << label;
    }
}

}  // namespace
}  // namespace hue_recovered
