/*
 * Checks the recovered-palette debug document. It covers the key order and shapes written by
 * FormatRecoveredDebug, its number formatting in any C locale, and when the pick-diagnostics block
 * appears. It also covers how WriteRecoveredDebug saves the document to the path set through
 * hue_recovered_set_debug_json_path. SampleDebug owns one small record of each kind, and View
 * returns a RecoveredDebug that only points into it, so the sample must outlive every view built
 * from it. The file tests share DebugFileTest, which gives each test its own temporary folder and
 * clears the path afterwards so later tests write nothing.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "hue_recovered_palette.h"
#include "palette/debug_json.h"
#include "palette_images.h"

namespace hue_recovered {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using palette_test::ScopedTuning;

// Walks an ordered_json object, which keeps keys in the order they were parsed, so the result is
// the order in which the document wrote them.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, which
// the callers then reject with ASSERT_FALSE or a failed parse.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small but complete set of records: every list holds one element.
struct SampleDebug {
    std::vector<PickStepDebug> steps;
    ExtractorBinsDebug bins;
    StructuredSelectionDebug structured;
    PickDiagnosticsDebug diagnostics;
    // The second entry feeds the number-format test: 1.0 / 3.0 prints as 0.333333, 1e-5 as 1e-05
    // and 3815.22 unchanged. Its WarmAccent role is written as the number 4.
    std::vector<PaletteEntry> picked{{{0.5, 0.25, 0.0}, 0.75, PaletteRole::None},
                                     {{1.0 / 3.0, 1e-5, 3815.22}, 1.0, PaletteRole::WarmAccent}};
    std::vector<PaletteEntry> lifted{{{1.0, 0.5, 0.0}, 0.75, PaletteRole::None}};
    std::vector<WeightedXyb> xyb{{0.3, 0.4, 1.0, 0.75}};

    SampleDebug() {
        PickStepDebug step;
        step.pickNumber = 0;
        step.bestIndex = 2;
        step.bestScore = 0.125;
        step.topCandidates.resize(1);
        step.topCandidates[0].closestPickIndex = -1;
        steps.push_back(step);
        bins.rawBins.resize(1);
        bins.rawBins[0].count = 7;
        // A NaN here must come out as null so the text stays valid JSON.
        bins.rawBins[0].continuitySupport = std::numeric_limits<double>::quiet_NaN();
        bins.filteredBins.resize(1);
        // The largest uint64_t value, read back through get<uint64_t> to prove the count is not
        // passed through a double.
        bins.rawHueSlotAcceptedPixels = {18446744073709551615ull, 0};
        bins.rawHueSlotRawSubBins = {1};
        // The last field of each slot is its regime, written as a name: 2 reads back as "BROKEN"
        // and 7 as "STABLE".
        bins.splitPressureSlots = {{0, 0.5, 0.25, 2.0, 2}, {1, 0, 0, 0, 7}};
        // The last field, 1, reads back as the regime "MIXED".
        bins.componentStructureSlots = {{0, 2, 1, 3, 0.9, 0.1, 1}};
        structured.candidatePool.resize(1);
        structured.topStructuredCombos.resize(1);
        structured.topStructuredCombos[0].candidateIndices = {0, 3};
        structured.familyCoveragePicks.resize(1);
        // One selected index while no roles are set, so "selectedRoles" must still appear, as an
        // empty array.
        structured.selectedIndices = {-1};
        // Enabled, but the diagnostics block also needs the switch passed to FormatRecoveredDebug;
        // DiagnosticsBlockNeedsTheSwitchAndTheEnabledRecord tries each combination.
        diagnostics.enabled = true;
    }

    // Several stages share one vector: beforeSetMax aliases picked, and the last three stages
    // alias lifted. The tests can therefore expect equal arrays, for example "picked" equal to
    // "palette" and "finalPalette" equal to "afterRemap".
    RecoveredDebug View(double metric = 0.5) const {
        RecoveredDebug debug;
        debug.pickSteps = &steps;
        debug.bins = &bins;
        debug.structured = &structured;
        debug.diagnostics = &diagnostics;
        debug.picked = &picked;
        debug.beforeSetMax = &picked;
        debug.afterSetMax = &lifted;
        debug.afterSort = &lifted;
        debug.afterRemap = &lifted;
        debug.xybPalette = &xyb;
        debug.white = {4000.0, 250.0, 1.0};
        debug.extractorMetric = metric;
        return debug;
    }
};

TEST(PaletteDebugJson, DocumentKeysInOrder) {
    const SampleDebug sample;
    const std::string text = FormatRecoveredDebug(sample.View(), false);
    // The document is written compactly, with no space or newline anywhere, including inside the
    // numbers.
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const Json doc = Json::parse(text);

    // With the switch off, "pickDiagnostics" is absent from this top-level order.
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"recovered", "extractorMetric", "palette", "outputFlow",
                                                    "pickSteps", "rawBins", "filteredBins", "splitPressureSlots",
                                                    "componentStructureSlots", "pathOwnership",
                                                    "structuredSelection"}));
    EXPECT_EQ(doc["recovered"], true);
    EXPECT_EQ(Keys(doc["outputFlow"]),
              (std::vector<std::string>{"picked", "beforeSetMax", "afterSetMax", "afterSort", "afterRemap",
                                        "finalPalette", "xybPalette", "white"}));
    EXPECT_EQ(doc["outputFlow"]["finalPalette"], doc["outputFlow"]["afterRemap"]);
    EXPECT_EQ(doc["outputFlow"]["picked"], doc["palette"]);
    EXPECT_EQ(Keys(doc["palette"][0]), (std::vector<std::string>{"rgb", "weight", "role"}));
    EXPECT_EQ(Keys(doc["palette"][0]["rgb"]), (std::vector<std::string>{"r", "g", "b"}));
    EXPECT_EQ(doc["palette"][1]["role"], 4);
    EXPECT_EQ(Keys(doc["outputFlow"]["xybPalette"][0]), (std::vector<std::string>{"x", "y", "brightness", "weight"}));
    EXPECT_EQ(Keys(doc["outputFlow"]["white"]), (std::vector<std::string>{"kelvin", "mired", "brightness"}));

    EXPECT_EQ(Keys(doc["pickSteps"][0]), (std::vector<std::string>{"pickNumber", "bestIndex", "bestScore",
                                                                     "topCandidates"}));
    EXPECT_EQ(Keys(doc["pickSteps"][0]["topCandidates"][0]),
              (std::vector<std::string>{"index", "score", "difference", "h", "s", "v", "baseScore", "importance",
                                        "occurrenceScore", "bblPenalty", "closestPickIndex", "satTerm", "hueTerm",
                                        "valueTerm"}));
    EXPECT_EQ(doc["pickSteps"][0]["topCandidates"][0]["closestPickIndex"], -1);

    const std::vector<std::string> binKeys = {
        "h", "s", "v", "count", "continuitySupport", "gradientMean", "lowGradientShare", "occurrenceNorm",
        "importance", "importanceValueTerm", "importanceSatTerm", "occurrenceScore", "bblPenalty", "baseScore",
        "remapCoolLiftWeight", "remapTargetMax", "remapTargetGain", "remapProxyScore", "highContrastForceRetained",
        "highContrastForceRetentionReason"};
    EXPECT_EQ(Keys(doc["rawBins"][0]), binKeys);
    std::vector<std::string> filteredKeys = binKeys;
    // Removes indices 5 and 6, "gradientMean" and "lowGradientShare", which filtered bins do not
    // carry.
    filteredKeys.erase(filteredKeys.begin() + 5, filteredKeys.begin() + 7);
    EXPECT_EQ(Keys(doc["filteredBins"][0]), filteredKeys);

    EXPECT_EQ(Keys(doc["splitPressureSlots"][0]),
              (std::vector<std::string>{"slotIndex", "rawBoundaryScore", "rawVariationScore", "slotPressureIndex",
                                        "activeRegime"}));
    EXPECT_EQ(doc["splitPressureSlots"][0]["activeRegime"], "BROKEN");
    EXPECT_EQ(doc["splitPressureSlots"][1]["activeRegime"], "STABLE");
    EXPECT_EQ(Keys(doc["componentStructureSlots"][0]),
              (std::vector<std::string>{"slotIndex", "componentCount", "largestComponentBins", "occupiedSubBins",
                                        "largestComponentShare", "fragmentedShare", "activeRegime"}));
    EXPECT_EQ(doc["componentStructureSlots"][0]["activeRegime"], "MIXED");
    // Only the count and the two ends of the 35 path-ownership keys are pinned.
    EXPECT_EQ(doc["pathOwnership"].size(), 35u);
    EXPECT_EQ(Keys(doc["pathOwnership"]).front(), "acceptedPixelCount");
    EXPECT_EQ(Keys(doc["pathOwnership"]).back(), "ownedComponentSeamRatio");

    const Json& structured = doc["structuredSelection"];
    EXPECT_EQ(Keys(structured),
              (std::vector<std::string>{"used", "candidatePoolSize", "candidatePool", "selectedIndices",
                                        "selectedRoles", "selectedH", "selectedS", "selectedV",
                                        "selectedBaseScores", "topStructuredCombos", "familyCoveragePicks"}));
    EXPECT_EQ(structured["candidatePool"][0].size(), 28u);
    EXPECT_EQ(Keys(structured["candidatePool"][0]).back(), "candidatePoolStructureKeep");
    EXPECT_EQ(structured["topStructuredCombos"][0].size(), 20u);
    EXPECT_EQ(structured["topStructuredCombos"][0]["candidateIndices"], Json::parse("[0,3]"));
    EXPECT_EQ(Keys(structured["familyCoveragePicks"][0]),
              (std::vector<std::string>{"pickedIndex", "pickedScore", "selectorStage", "skippedForDuplicateHue"}));
    EXPECT_EQ(structured["selectedRoles"], Json::array());
    // Checks the raw text as well, so the empty array is really written as [] and not dropped or
    // written as null.
    EXPECT_NE(text.find("\"selectedRoles\":[]"), std::string::npos);
}

TEST(PaletteDebugJson, NumbersPrintLikeADefaultStreamInEveryLocale) {
    const SampleDebug sample;
    // 0.1 + 0.2 is 0.30000000000000004, which prints as 0.3 at six significant digits.
    const std::string text = FormatRecoveredDebug(sample.View(0.1 + 0.2), false);
    // Six significant digits; a NaN is null so the document stays JSON.
    EXPECT_NE(text.find("\"extractorMetric\":0.3,"), std::string::npos) << text.substr(0, 60);
    EXPECT_NE(text.find("\"r\":0.333333,\"g\":1e-05,\"b\":3815.22"), std::string::npos);
    EXPECT_NE(text.find("\"continuitySupport\":null"), std::string::npos);
    EXPECT_NE(text.find("\"kelvin\":4000,\"mired\":250,\"brightness\":1"), std::string::npos);
    const Json doc = Json::parse(text);
    EXPECT_TRUE(doc["rawBins"][0]["continuitySupport"].is_null());
    EXPECT_EQ(doc["rawBins"][0]["count"], 7);

    // The C library's locale does not reach the document.
    palette_test::GermanNumericLocale german;
    // The test is skipped rather than failed where the German locale cannot be built on the host.
    if (!german.active()) GTEST_SKIP() << "no de_DE.UTF-8 locale could be made";
    char comma[16];
    std::snprintf(comma, sizeof comma, "%g", 0.5);
    // Proves that the C library now formats with a decimal comma, so an equal document below shows
    // the formatter ignores the global locale.
    ASSERT_STREQ(comma, "0,5");
    EXPECT_EQ(FormatRecoveredDebug(sample.View(0.1 + 0.2), false), text);
}

TEST(PaletteDebugJson, DiagnosticsBlockNeedsTheSwitchAndTheEnabledRecord) {
    SampleDebug sample;
    struct Case {
        bool variable;
        bool enabled;
        bool shown;
    };
    // The cases are switch off with record enabled, switch on with record disabled, and both on;
    // only the last shows the block.
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        sample.diagnostics.enabled = c.enabled;
        const Json doc = Json::parse(FormatRecoveredDebug(sample.View(), c.variable));
        EXPECT_EQ(doc.contains("pickDiagnostics"), c.shown) << c.variable << c.enabled;
        // The diagnostics also add pool-size fields inside "structuredSelection", so that object
        // grows from 11 keys to 27.
        EXPECT_EQ(doc["structuredSelection"].contains("candidatePoolInputSize"), c.shown) << c.variable << c.enabled;
        if (!c.shown) continue;
        const Json& d = doc["pickDiagnostics"];
        EXPECT_EQ(d.size(), 51u);
        EXPECT_EQ(Keys(d).front(), "totalSampledPixels");
        EXPECT_EQ(Keys(d)[6], "rawHueSlotAcceptedPixels");
        EXPECT_EQ(d["rawHueSlotAcceptedPixels"][0].get<uint64_t>(), 18446744073709551615ull);
        EXPECT_EQ(Keys(d).back(), "candidatePoolWarmSmallGapPairs");
        const std::vector<std::string> keys = Keys(doc["structuredSelection"]);
        EXPECT_EQ(keys.size(), 27u);
        EXPECT_EQ(keys[2], "candidatePoolInputSize");
        EXPECT_EQ(keys[17], "candidatePoolJumpStructureExpansionKept");
        EXPECT_EQ(keys[18], "candidatePool");
        // Just before "structuredSelection".
        const std::vector<std::string> top = Keys(doc);
        // The block sits second to last, just before "structuredSelection".
        EXPECT_EQ(top[top.size() - 2], "pickDiagnostics");
    }
}

class DebugFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name make the folder unique, so parallel runs and separate tests
        // never share files.
        folder = fs::temp_directory_path() / ("quorvel-debug-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Starts each test with the pick-diagnostics setting given no value.
        tuning.Set("HUE_RECOVERED_PICK_DIAGNOSTICS", nullptr);
    }
    void TearDown() override {
        // Clears the path so that WriteRecoveredDebug calls in later tests write no file.
        hue_recovered_set_debug_json_path(nullptr);
        fs::remove_all(folder);
    }

    fs::path folder;
    ScopedTuning tuning;
    SampleDebug sample;
};

TEST_F(DebugFileTest, WrittenOnlyWhileAPathIsSet) {
    const fs::path file = folder / "debug.json";
    WriteRecoveredDebug(sample.View());
    // No path has been set yet, so the write must leave the folder empty.
    EXPECT_TRUE(fs::is_empty(folder));  // never set

    using SetPath = int32_t (*)(const char*);
    // Looks the setter up by name in the running program, the way a host application would reach
    // the exported C function.
    const auto setPath = reinterpret_cast<SetPath>(dlsym(dlopen(nullptr, RTLD_NOW), "hue_recovered_set_debug_json_path"));
    ASSERT_NE(setPath, nullptr);
    EXPECT_EQ(setPath(file.c_str()), 0);
    WriteRecoveredDebug(sample.View(0.25));
    const std::string text = ReadText(file);
    ASSERT_FALSE(text.empty());
    // The saved file ends with a newline, unlike the text from FormatRecoveredDebug.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Json::parse(text)["extractorMetric"], 0.25);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Replaced whole by the next document; nothing left beside it.
    WriteRecoveredDebug(sample.View(0.75));
    EXPECT_EQ(Json::parse(ReadText(file))["extractorMetric"], 0.75);
    // Exactly one directory entry remains, so any temporary file used for the write has been
    // removed or renamed away.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    EXPECT_EQ(setPath(nullptr), 0);
    WriteRecoveredDebug(sample.View(0.5));
    // Once the path is cleared, writes do nothing and the last document, with metric 0.75, stays.
    EXPECT_EQ(Json::parse(ReadText(file))["extractorMetric"], 0.75);
}

TEST_F(DebugFileTest, UnwritablePathsAndLinksAreSafe) {
    // A folder that does not exist: nothing happens, nothing is thrown.
    hue_recovered_set_debug_json_path((folder / "missing" / "debug.json").c_str());
    WriteRecoveredDebug(sample.View());
    // The missing parent directory is not created.
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // A link at the path is replaced, never followed.
    const fs::path target = folder / "target.txt";
    std::ofstream(target) << "keep";
    const fs::path link = folder / "debug.json";
    fs::create_symlink(target, link);
    hue_recovered_set_debug_json_path(link.c_str());
    WriteRecoveredDebug(sample.View());
    // The link's target keeps its content; the new document replaces the link itself.
    EXPECT_EQ(ReadText(target), "keep");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(Json::accept(ReadText(link)));
}

TEST_F(DebugFileTest, PathChangesWhileDocumentsAreWritten) {
    const fs::path first = folder / "a.json";
    const fs::path second = folder / "b.json";
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        for (int i = 0; i < 400; ++i) {
            // This cycles second, first, none, first, second, none, and so on: every third call
            // clears the path, and the others alternate between the two files.
            hue_recovered_set_debug_json_path(i % 3 == 2 ? nullptr : (i % 2 ? first : second).c_str());
        }
        stop = true;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&] {
            while (!stop) WriteRecoveredDebug(sample.View());
        });
    }
    switcher.join();
    for (std::thread& writer : writers) writer.join();
    // Whatever was written is one whole document, and no temporary remains.
    for (const fs::path& file : {first, second}) {
        if (fs::exists(file)) {
            EXPECT_TRUE(Json::accept(ReadText(file))) << file;
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Any file other than the two targets would be a leftover temporary file from an
        // interrupted write.
        EXPECT_TRUE(entry.path() == first || entry.path() == second) << entry.path();
    }
}

}  // namespace
}  // namespace hue_recovered
