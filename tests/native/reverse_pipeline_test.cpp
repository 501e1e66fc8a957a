/*
 * Drives the reverse palette pipeline through its C exports and its C++ entry points, using
 * synthetic RGB24 images built in memory. Each call runs inside a stderr capture, which keeps the
 * trace quiet and lets tests search it for the lines a stage or wrapper group writes. Result
 * structs are pre-filled with a byte pattern, so a refused call can be shown to have written
 * nothing. The JSONL debug record path is process-wide state set by hue_set_debug_jsonl_path, and
 * the DebugRecord fixture clears it in TearDown so later tests write no file.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hue_reverse_palette.h"
#include "palette_images.h"
#include "reverse/color_conversions.h"
#include "reverse/debug_record.h"
#include "reverse/extraction_pipeline.h"
#include "reverse/light_remap.h"
#include "reverse/palette_extension.h"

namespace hue_reverse {
namespace reverse_pipeline_test {

using hue_recovered::palette_test::ScopedTuning;

// Tightly packed three-byte pixels: every row is exactly width * 3 bytes with no padding.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    // Builds the C request over the image's own bytes, so the image must outlive the request;
    // format 0 is paired with unpadded three-byte rows.
    HuePaletteRequest Request(int32_t paletteSize) const {
        HuePaletteRequest r{};
        r.pixels = bytes.data();
        r.width = width;
        r.height = height;
        r.stride = width * 3;
        r.pixelFormat = 0;
        r.paletteSize = paletteSize;
        return r;
    }
    // Same buffer as Request, labelled kRgb24, for the C++ entry points; nothing is copied.
    ImageView View() const { return {bytes.data(), width, height, width * 3, kRgb24}; }
};

// Bands of colour with a value gradient and a little deterministic noise.
Image Scene(int width, int height, uint32_t seed = 12345) {
    // Each pixel draws one number from a linear congruential step, so a given seed always yields
    // the same image.
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const int base[6][3] = {{255, 40, 30}, {250, 170, 20}, {40, 200, 60}, {30, 90, 240}, {200, 60, 220}, {180, 180, 170}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which is what keeps the sequence
            // deterministic across platforms.
            seed = seed * 1664525u + 1013904223u;
            // Bands shift diagonally: x contributes 0..5 and y adds 0..2. For width 96 and height
            // 64, x=50 and y=40 give 50*6/96=3 plus 40*3/64=1, so band 4.
            const int band = (x * 6 / width + y * 3 / height) % 6;
            // Shade runs from 40 on the top row to 255 on the bottom row; the max guards a one-row
            // image against division by zero.
            const int shade = 40 + 215 * y / std::max(height - 1, 1);
            // The top four bits give 0..15, shifted to noise of -8..7.
            const int n = static_cast<int>(seed >> 28) - 8;
            uint8_t* px = &image.bytes[(static_cast<size_t>(y) * width + x) * 3];
            // Clamping keeps noise on the brightest bands from wrapping past 255.
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(base[band][c] * shade / 255 + n, 0, 255));
        }
    }
    return image;
}

Image Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Image image{width, height, {}};
    // Appends one r,g,b triple per pixel, giving width * height * 3 bytes.
    for (int i = 0; i < width * height; ++i) image.bytes.insert(image.bytes.end(), {r, g, b});
    return image;
}

// Returns everything written to stderr while run executed. gtest's capture is process-wide, so
// these must not nest.
std::string Captured(const std::function<void()>& run) {
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// Every byte is 0xAB, so any field a call writes will differ from a fresh Filled() or a saved
// copy.
HuePaletteResult Filled() {
    HuePaletteResult r;
    std::memset(&r, 0xAB, sizeof r);
    return r;
}

TEST(ReverseExports, ExtractPaletteArgumentsAndResults) {
    const Image scene = Scene(96, 64);
    struct Case {
        const char* what;
        int32_t paletteSize;
        int code;
    };
    // Sizes outside 1..16 are refused with -1; the accepted sizes span the lower bound, a middle
    // value and the upper bound.
    const Case cases[] = {{"0", 0, -1}, {"17", 17, -1}, {"-3", -3, -1}, {"1", 1, 0}, {"5", 5, 0}, {"16", 16, 0}};
    for (const Case& c : cases) {
        HuePaletteResult result = Filled();
        // A byte copy taken before the call, so a refused call can be shown to have left every
        // byte alone.
        const HuePaletteResult before = result;
        const HuePaletteRequest request = scene.Request(c.paletteSize);
        int code = 0;
        Captured([&] { code = hue_extract_palette(&request, &result); });
        EXPECT_EQ(code, c.code) << c.what;
        if (code == -1) {
            EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0) << c.what;
        } else {
            EXPECT_EQ(result.count, c.paletteSize) << c.what;  // topped up to the size asked for
            EXPECT_GT(result.whiteKelvin, 0.0);
            // Mired is one million over kelvin; for example, 6500 K gives about 153.85 mired.
            EXPECT_NEAR(result.whiteMired, 1e6 / result.whiteKelvin, 1e-6);
        }
    }
    // Unknown pixel format: -2, count 0, white fields 0, colours untouched.
    HuePaletteRequest request = scene.Request(5);
    // Format 4 with four-byte rows keeps the stride consistent, so the refusal comes from the
    // format alone.
    request.pixelFormat = 4;
    request.stride = scene.width * 4;
    HuePaletteResult result = Filled();
    // Unlike -1, this code clears the count and the white and brightness fields while the colour
    // slots keep the fill pattern.
    EXPECT_EQ(hue_extract_palette(&request, &result), -2);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.whiteKelvin, 0.0);
    EXPECT_EQ(result.whiteMired, 0.0);
    EXPECT_EQ(result.brightness, 0.0);
    EXPECT_EQ(result.colors[0].r, Filled().colors[0].r);

    // Rows shorter than their pixels, null pointers: refused untouched.
    request = scene.Request(5);
    // One byte short of width * 3, so the last pixel of each row would run into the next row.
    request.stride = scene.width * 3 - 1;
    result = Filled();
    EXPECT_EQ(hue_extract_palette(&request, &result), -1);
    // Count still holds the fill pattern, so the refused call wrote nothing.
    EXPECT_EQ(result.count, Filled().count);
    request = scene.Request(5);
    request.pixelFormat = 2;  // four bytes a pixel in rows of three
    // Result is not refilled here; it still holds the fill left untouched by the refusal above.
    EXPECT_EQ(hue_extract_palette(&request, &result), -1);
    request = scene.Request(5);
    request.pixels = nullptr;
    EXPECT_EQ(hue_extract_palette(&request, &result), -1);
    // Null request and null result are each refused on their own.
    EXPECT_EQ(hue_extract_palette(nullptr, &result), -1);
    EXPECT_EQ(hue_extract_palette(&request, nullptr), -1);

    // All darker than the threshold: clustered again, still colours.
    const Image dark = Flat(20, 20, 40, 20, 10);
    request = dark.Request(3);
    result = Filled();
    Captured([&] { EXPECT_EQ(hue_extract_palette(&request, &result), 0); });
    // Even a single flat colour is topped up to the requested count of 3.
    EXPECT_EQ(result.count, 3);
}

TEST(ReverseExports, FoundByNameInTheProcess) {
    // A null name gives a handle to the main program and its global libraries, so dlsym looks up
    // the exports by their unmangled C names.
    void* self = dlopen(nullptr, RTLD_NOW);
    for (const char* name : {"hue_extract_palette", "hue_extend_palette", "hue_rgb_to_xyb_2021", "hue_rgb_to_xyb_legacy",
                             "hue_xyb_to_rgb_2021", "hue_set_debug_jsonl_path"}) {
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    }
}

TEST(ReverseExports, ExtendAndConvert) {
    // Fields are r, g, b and then weight, as the weight check further down reads them.
    std::vector<HueReverseRgb> colours = {{1, 0, 0, 0.3}, {0, 1, 0, 0.2}, {0, 0, 1, 0.1},
                                          {1, 1, 0, 0.1}, {0, 1, 1, 0.1}, {1, 0, 1, 0.2}};
    HuePaletteResult result = Filled();
    // Six colours are reduced to four, and two are extended to five below; both directions
    // succeed.
    EXPECT_EQ(hue_extend_palette(colours.data(), 6, 4, &result), 0);
    EXPECT_EQ(result.count, 4);
    EXPECT_EQ(result.whiteKelvin, Filled().whiteKelvin);  // white fields untouched
    EXPECT_EQ(hue_extend_palette(colours.data(), 2, 5, &result), 0);
    EXPECT_EQ(result.count, 5);
    // Zero and 17 are refused whether they are the input count or the output count.
    for (int bad : {0, 17}) {
        EXPECT_EQ(hue_extend_palette(colours.data(), bad, 4, &result), -1);
        EXPECT_EQ(hue_extend_palette(colours.data(), 2, bad, &result), -1);
    }
    // NaN sits within the first three colours, so the three-colour call reads it and is refused.
    colours[1].g = NAN;
    EXPECT_EQ(hue_extend_palette(colours.data(), 3, 4, &result), -1);

    const HueReverseRgb bright{1.2, 0.5, 0.5, 0.0};
    HueReversePoint xy{};
    double brightness = 0.0;
    EXPECT_EQ(hue_rgb_to_xyb_2021(&bright, &xy, &brightness), 0);
    // Brightness keeps the unclamped 1.2, while the chromaticity matches the colour with red
    // clamped to 1.0.
    EXPECT_EQ(brightness, 1.2);
    const Point clamped = ConvertRgbToWarpXy2021({1.0, 0.5, 0.5, 0.0});
    EXPECT_EQ(xy.x, clamped.x);
    EXPECT_EQ(xy.y, clamped.y);
    EXPECT_EQ(hue_rgb_to_xyb_legacy(&bright, &xy, &brightness), 0);
    EXPECT_EQ(brightness, 1.2);
    const HueReverseRgb nan{NAN, 0.5, 0.5, 0.0};
    EXPECT_EQ(hue_rgb_to_xyb_2021(&nan, &xy, &brightness), -1);
    EXPECT_EQ(hue_rgb_to_xyb_legacy(&nan, &xy, &brightness), -1);
    EXPECT_EQ(hue_rgb_to_xyb_2021(nullptr, &xy, &brightness), -1);

    HueReverseRgb rgb{9, 9, 9, 9};
    const HueReversePoint white{0.31272661, 0.32902313};
    // Negative brightness is refused, and the output keeps its 9s, as the next line shows.
    EXPECT_EQ(hue_xyb_to_rgb_2021(&white, -0.01, &rgb), -1);
    EXPECT_EQ(rgb.r, 9.0);
    EXPECT_EQ(hue_xyb_to_rgb_2021(&white, NAN, &rgb), -1);
    const HueReversePoint nanPoint{NAN, 0.3};
    EXPECT_EQ(hue_xyb_to_rgb_2021(&nanPoint, 0.5, &rgb), -1);
    // Zero brightness gives zeros in every channel and in the weight.
    EXPECT_EQ(hue_xyb_to_rgb_2021(&white, 0.0, &rgb), 0);
    EXPECT_EQ(rgb.r + rgb.g + rgb.b + rgb.weight, 0.0);
    // At brightness 1 the largest channel is exactly 1.
    EXPECT_EQ(hue_xyb_to_rgb_2021(&white, 1.0, &rgb), 0);
    EXPECT_NEAR(std::max({rgb.r, rgb.g, rgb.b}), 1.0, 1e-9);
}

TEST(ReversePipeline, StrictLogicByDefault) {
    const Image scene = Scene(120, 80);
    std::vector<Rgb> palette;
    // Empty braces take the default parameters; no wrapper mode is set, so the default group runs.
    const std::string log = Captured([&] { palette = ExtractHueLikePalette(scene.View(), 5, {}); });
    ASSERT_EQ(palette.size(), 5u);
    // Every returned colour is scaled so its largest channel is 1.
    for (const Rgb& c : palette) EXPECT_NEAR(std::max({c.r, c.g, c.b}), 1.0, 1e-9);
    // The start line is matched as a fixed prefix, which pins the version tag, the stage list and
    // the echoed arguments.
    EXPECT_NE(log.find("extract start version=reverse-v3 extract2-cluster-calcbin-pick-sort pure-hsv-greedy width=120 "
                       "height=80 palette_size=5 "),
              std::string::npos);
    EXPECT_NE(log.find("selection final_strategy=greedy"), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] picked score "), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] sort path_before="), std::string::npos);
    // Markers written by other strategies must be absent from the default run.
    for (const char* absent : {"path score", "structured score", "split-select", "observed-bridge", "picked-corridor",
                               "structured-cool-first"}) {
        EXPECT_EQ(log.find(absent), std::string::npos) << absent;
    }
    // Size 0 with null pixels fails as an invalid image first.
    ImageView null = scene.View();
    null.pixels = nullptr;
    // Image validation comes before the size-0 shortcut, so null pixels throw even when nothing is
    // requested.
    EXPECT_THROW(ExtractHueLikePalette(null, 0, {}), std::invalid_argument);
    // A valid image with size 0 returns an empty palette without throwing.
    EXPECT_TRUE(ExtractHueLikePalette(scene.View(), 0, {}).empty());
}

// Which stages a group runs shows in the trace: the split selection's census
// line belongs to the selection stages, the sort line to every group whose
// picked order is not kept.
TEST(ReversePipeline, WrapperGroupsRunTheirStages) {
    const Image scene = Scene(120, 80);
    struct Case {
        const char* mode;
        bool selection;
        bool scaled;
    };
    // Only selection_only and product_local should log the split-select census; only
    // extract_palette_and_white is checked for max-channel scaling.
    const Case cases[] = {{"process_image_for_hue_app", false, false}, {"extract_palette_and_white", false, true},
                          {"strict_so", false, false},                 {"selection_only", true, false},
                          {"postsort_only", false, false},             {"product_local", true, false}};
    for (const Case& c : cases) {
        // The tuning is held for one loop pass, so each mode starts from a clean setting.
        ScopedTuning mode("HUE_NATIVE_WRAPPER_MODE", c.mode);
        std::vector<Rgb> palette;
        const std::string log = Captured([&] { palette = ExtractHueLikePalette(scene.View(), 5, {}); });
        ASSERT_FALSE(palette.empty()) << c.mode;
        EXPECT_EQ(log.find("split-select source") != std::string::npos, c.selection) << c.mode;
        // Every group logs a final selection strategy, whatever stages it runs.
        EXPECT_NE(log.find("selection final_strategy="), std::string::npos) << c.mode;
        if (c.scaled) {
            for (const Rgb& col : palette) EXPECT_NEAR(std::max({col.r, col.g, col.b}), 1.0, 1e-9) << c.mode;
        }
    }
    // Switched off one by one in the local group.
    ScopedTuning local("HUE_NATIVE_WRAPPER_MODE", "product_local");
    // A second variable on the same guard turns off split source selection inside the local group.
    local.Set("HUE_NATIVE_DISABLE_SPLIT_SOURCE_SELECTION", "ON");
    const std::string log = Captured([&] { ExtractHueLikePalette(scene.View(), 5, {}); });
    EXPECT_EQ(log.find("split-select source"), std::string::npos);
}

TEST(ReversePipeline, RepeatedAndConcurrentRunsAgree) {
    std::vector<Image> images = {Scene(160, 90), Scene(64, 64, 99), Flat(30, 30, 200, 30, 30)};
    // Red rises across x, green falls and blue stays at 128, in eight identical rows.
    Image gradient{256, 8, {}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 256; ++x) {
            gradient.bytes.insert(gradient.bytes.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), 128});
        }
    }
    images.push_back(gradient);
    ScopedTuning mode("HUE_NATIVE_WRAPPER_MODE", "product_local");
    for (const Image& image : images) {
        std::vector<Rgb> first;
        // A single-threaded baseline the eight concurrent runs must match.
        Captured([&] { first = ExtractHueLikePalette(image.View(), 5, {}); });
        std::vector<std::vector<Rgb>> results(8);
        // One capture spans all threads because gtest's capture is process-wide; a per-thread
        // Captured would nest.
        testing::internal::CaptureStderr();
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Each thread writes only its own slot and only reads the shared image, so no lock is
            // needed.
            threads.emplace_back([&, t] { results[static_cast<size_t>(t)] = ExtractHueLikePalette(image.View(), 5, {}); });
        }
        for (std::thread& t : threads) t.join();
        testing::internal::GetCapturedStderr();
        for (const std::vector<Rgb>& r : results) {
            ASSERT_EQ(r.size(), first.size());
            // Byte comparison: even a last-bit floating-point difference between runs fails.
            EXPECT_EQ(std::memcmp(r.data(), first.data(), sizeof(Rgb) * r.size()), 0);
        }
    }
}

// Each test gets its own temporary folder, and TearDown resets the debug path before the folder is
// removed.
class DebugRecord : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the Xs in place, so the array itself holds the folder's name.
        char pattern[] = "/tmp/reverse-debug-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        hue_set_debug_jsonl_path(nullptr);
        std::filesystem::remove_all(m_folder);
    }
    // A missing file gives an empty list, since the stream fails on the first read.
    std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string m_folder;
};

TEST_F(DebugRecord, TwoRunsTwoLinesInTheirOrder) {
    const Image scene = Scene(80, 60);
    const std::string path = m_folder + "/record.jsonl";
    Captured([&] { ExtractHueLikePalette(scene.View(), 4, {}); });
    EXPECT_FALSE(std::filesystem::exists(path));  // no path: no file

    hue_set_debug_jsonl_path(path.c_str());
    // Palette sizes 4 then 1 should give two lines in that order.
    Captured([&] {
        ExtractHueLikePalette(scene.View(), 4, {});
        ExtractHueLikePalette(scene.View(), 1, {});
    });
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Permission bits must be exactly owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(lines[0]);
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    // ordered_json keeps the keys in file order, so this checks both the key set and its sequence.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "image", "paletteSize", "darkThreshold", "avgV",
                                              "minOccurrenceThreshold", "wrapper", "sorter", "rawBins", "bins",
                                              "pickSteps", "pickedBins", "palette"}));
    EXPECT_EQ(record["image"]["width"], 80);
    // With no mode set, the record shows extract_palette_and_white as the wrapper that ran.
    EXPECT_EQ(record["wrapper"]["mode"], "extract_palette_and_white");
    EXPECT_EQ(record["sorter"]["applied"], true);
    // Compared as dumped text, so the key order and number formatting of the sorter config are
    // fixed.
    EXPECT_EQ(record["sorter"]["config"].dump(),
              "{\"closeLoop\":true,\"distanceMode\":2,\"whitePenalty\":true,\"directionMode\":1,\"luminanceWeight\":0.15,"
              "\"exactSortMaxColors\":9,\"regionPenalties\":[1.2,1.1]}");
    // One pick step per requested colour: four for size 4.
    EXPECT_EQ(record["pickSteps"].size(), 4u);
    EXPECT_EQ(record["palette"].size(), 4u);
    EXPECT_EQ(record["pickedBins"][0].begin().key(), "order");
    EXPECT_EQ(record["bins"][0].begin().key(), "index");
    // Checked on the raw line because parsing would hide the fixed six-decimal formatting.
    EXPECT_NE(lines[0].find("\"darkThreshold\":0.300000,"), std::string::npos);
    // A single colour: the sorter's per-colour lists are empty and the keys
    // are left out.
    const nlohmann::ordered_json single = nlohmann::ordered_json::parse(lines[1]);
    EXPECT_FALSE(single["sorter"]["inputColors"][0].contains("lstar"));
    EXPECT_TRUE(single["sorter"]["edges"].empty());

    // Clearing the path stops appends; the file keeps its two lines.
    hue_set_debug_jsonl_path(nullptr);
    Captured([&] { ExtractHueLikePalette(scene.View(), 4, {}); });
    EXPECT_EQ(Lines(path).size(), 2u);
}

TEST_F(DebugRecord, EmptyPickStepsAndEscapedText) {
    const std::vector<Bin> none;
    const std::vector<PickStepDebug> steps;
    const std::vector<Rgb> colours = {{1, 0, 0, 0.5}};
    // Null pixels with only dimensions set: the record is built directly, without running
    // extraction.
    const ImageView image{nullptr, 3, 2, 9, kRgb24};
    const ExtractorParams params;
    WrapperDebugState wrapper;
    // The literal is split so d is not read as part of the \x01 escape, and the explicit length 8
    // keeps every character.
    wrapper.mode = std::string("a\"b\\c\x01" "d\n", 8);
    DebugRecordInputs in;
    in.image = &image;
    in.params = &params;
    // A NaN average must be written as JSON null.
    in.avgV = NAN;
    in.rawBins = in.bins = in.pickedBins = &none;
    in.pickSteps = &steps;
    in.inputColors = in.palette = &colours;
    in.wrapper = &wrapper;
    const std::string text = BuildExtractionDebugJson(in);
    EXPECT_NE(text.find("\"pickSteps\":[]"), std::string::npos);
    EXPECT_NE(text.find("\"mode\":\"a\\\"b\\\\c\\u0001d\\n\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"avgV\":null"), std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    // Round trip: the parsed mode equals the raw string.
    EXPECT_EQ(parsed["wrapper"]["mode"], wrapper.mode);

    // Numbers in the C locale whatever the process locale says.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null where the German locale is not installed; the comparison is then
    // skipped.
    const std::string again = BuildExtractionDebugJson(in);
    // The C locale is restored before asserting, so a failure cannot leave the process in the
    // German locale.
    std::setlocale(LC_ALL, "C");
    if (german != nullptr) {
        EXPECT_EQ(again, text);
    }
}

TEST_F(DebugRecord, MissingFolderAndConcurrentWriters) {
    const Image scene = Scene(60, 40);
    // Two missing folder levels, so the open fails on every run.
    const std::string missing = m_folder + "/no/such/record.jsonl";
    hue_set_debug_jsonl_path(missing.c_str());
    std::string log = Captured([&] {
        ExtractHueLikePalette(scene.View(), 3, {});
        ExtractHueLikePalette(scene.View(), 3, {});
    });
    size_t failures = 0;
    // The first search includes the full path and later ones the shorter prefix; one message per
    // run gives 2.
    for (size_t at = log.find("failed to open debug jsonl path: " + missing); at != std::string::npos;
         at = log.find("failed to open debug jsonl path", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 2u);

    // A symbolic link is never followed.
    const std::string target = m_folder + "/target";
    const std::string link = m_folder + "/link.jsonl";
    // The target holds one byte; if it is still one byte afterwards, nothing was appended through
    // the link.
    std::ofstream(target).put('x');
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    hue_set_debug_jsonl_path(link.c_str());
    log = Captured([&] { ExtractHueLikePalette(scene.View(), 3, {}); });
    EXPECT_NE(log.find("failed to open debug jsonl path"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(target), 1u);

    const std::string path = m_folder + "/shared.jsonl";
    hue_set_debug_jsonl_path(path.c_str());
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // Eight threads times three runs each must give 24 lines.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread uses its own width and seed, so the records differ.
            const Image own = Scene(40 + t, 30, 7 + t);
            // Palette sizes cycle through 2..5.
            for (int k = 0; k < 3; ++k) ExtractHueLikePalette(own.View(), 2 + t % 4, {});
        });
    }
    for (std::thread& t : threads) t.join();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 24u);
    // Every line parses on its own, so writes from different threads did not interleave within a
    // line.
    for (const std::string& line : lines) EXPECT_NO_THROW(nlohmann::json::parse(line));
}

// Three dim, low-chroma colours; a fresh vector on each call, so the comparisons below see the
// originals.
std::vector<Rgb> Muddy() { return {{0.3, 0.25, 0.2, 0.4}, {0.2, 0.3, 0.4, 0.3}, {0.35, 0.3, 0.3, 0.3}}; }

TEST(ReverseLightRemap, LiftsMuddyPalettesAndLeavesOthers) {
    // Answers null for every key, so every setting takes its default.
    const auto none = [](const char*) -> const char* { return nullptr; };
    std::vector<Rgb> empty;
    ApplyLightRemap(&empty, {}, none);
    EXPECT_TRUE(empty.empty());

    std::vector<Rgb> muddy = Muddy();
    ApplyLightRemap(&muddy, {}, none);
    bool changed = false;
    for (size_t i = 0; i < muddy.size(); ++i) {
        if (std::memcmp(&muddy[i], &Muddy()[i], sizeof(Rgb)) != 0) {
            changed = true;
            // A changed colour has its weight zeroed and gets lighter in Oklab L.
            EXPECT_EQ(muddy[i].weight, 0.0);
            EXPECT_GT(RgbToOklab(muddy[i]).L, RgbToOklab(Muddy()[i]).L);
        } else {
            EXPECT_GT(muddy[i].weight, 0.0);  // a skipped colour keeps its weight
        }
        EXPECT_GE(std::min({muddy[i].r, muddy[i].g, muddy[i].b}), 0.0);
        EXPECT_LE(std::max({muddy[i].r, muddy[i].g, muddy[i].b}), 1.0);
    }
    EXPECT_TRUE(changed);

    // A malformed or non-finite scale counts as 1; 0 switches its term off.
    std::map<std::string, std::string> env;
    const auto lookup = [&](const char* key) -> const char* {
        auto it = env.find(key);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    // Each value is compared with the default-run result in muddy, so malformed input behaves like
    // scale 1.
    for (const char* malformed : {"0.5x", "nan", "inf", ""}) {
        env = {{"HUE_NATIVE_LIGHT_REMAP_SCENE_SCALE", malformed}};
        std::vector<Rgb> p = Muddy();
        ApplyLightRemap(&p, {}, lookup);
        EXPECT_EQ(std::memcmp(p.data(), muddy.data(), sizeof(Rgb) * p.size()), 0) << malformed;
    }
    // Every need switched off: strength 0, nothing changes.
    env = {{"HUE_NATIVE_LIGHT_REMAP_SCENE_SCALE", "0"},
           {"HUE_NATIVE_LIGHT_REMAP_LOW_ENDPOINT_SCALE", "0"},
           {"HUE_NATIVE_LIGHT_REMAP_MUDDY_SCALE", "0"}};
    std::vector<Rgb> p = Muddy();
    ApplyLightRemap(&p, {}, lookup);
    EXPECT_EQ(std::memcmp(p.data(), Muddy().data(), sizeof(Rgb) * p.size()), 0);
    // Without roles every ONLY flag skips every colour.
    for (const char* flag : {"HUE_NATIVE_LIGHT_REMAP_ONLY_COOL_ENDPOINTS", "HUE_NATIVE_LIGHT_REMAP_ONLY_COOL_STEPS",
                             "HUE_NATIVE_LIGHT_REMAP_ONLY_RIGHT_ENDPOINT"}) {
        // Roles are empty, so no colour has the role a flag asks for.
        env = {{flag, "on"}};
        p = Muddy();
        ApplyLightRemap(&p, {}, lookup);
        EXPECT_EQ(std::memcmp(p.data(), Muddy().data(), sizeof(Rgb) * p.size()), 0) << flag;
    }
    // A light, compact, colourful palette is left alone, weights included.
    const std::vector<Rgb> light = {{1.0, 0.55, 0.45, 0.3}, {1.0, 0.6, 0.4, 0.3}, {0.98, 0.5, 0.42, 0.4}};
    p = light;
    ApplyLightRemap(&p, {}, none);
    EXPECT_EQ(std::memcmp(p.data(), light.data(), sizeof(Rgb) * p.size()), 0);
    // A bright saturated orange in the strong warm role keeps its colour.
    std::vector<Rgb> withOrange = Muddy();
    withOrange.push_back({1.0, 0.45, 0.1, 0.2});
    // Roles line up with colours by index; only the appended orange has one.
    std::vector<PaletteRole> roles = {PaletteRole::kNone, PaletteRole::kNone, PaletteRole::kNone,
                                      PaletteRole::kWarmStrong};
    ApplyLightRemap(&withOrange, roles, none);
    // The orange keeps its weight; changed colours here get weight 0.
    EXPECT_EQ(withOrange[3].weight, 0.2);
}

TEST(ReverseExtension, CountsPathsAndBrightness) {
    EXPECT_TRUE(ExtendHueLikePalette({}, 4).empty());
    EXPECT_TRUE(ExtendHueLikePalette({{1, 0, 0, 1}}, 0).empty());
    EXPECT_TRUE(ExtendHueLikePalette({{1, 0, 0, 1}}, -2).empty());

    // Two near-equal reds merge: the first colour, the weights summed.
    const std::vector<Rgb> reds = {{0.9, 0.1, 0.1, 0.25}, {0.91, 0.1, 0.1, 0.5}, {0.1, 0.2, 0.9, 0.25}};
    // Expected weight 0.25 + 0.5 = 0.75, keeping the first red's colour.
    std::vector<Rgb> out = ExtendHueLikePalette(reds, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].weight, 0.75);
    EXPECT_GT(out[0].r, out[0].b);

    // More colours than asked: the first ones in input order.
    const std::vector<Rgb> many = {{1, 0, 0, 0.1}, {0, 1, 0, 0.2}, {0, 0, 1, 0.3}};
    // The first two in input order: red, then green with weight 0.2.
    out = ExtendHueLikePalette(many, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].weight, 0.2);

    // A chromatic colour with whites: the whites are dropped; one colour
    // extended to 4 gives 2 before it and 1 after it.
    const std::vector<Rgb> withWhites = {{1, 1, 1, 0.4}, {0.2, 0.5, 1.0, 0.3}, {1, 0.95, 0.9, 0.3}};
    out = ExtendHueLikePalette(withWhites, 4);
    ASSERT_EQ(out.size(), 4u);
    // The input is scaled to max channel 1 before conversion; index 2 holds the original hue
    // because two colours are placed before it.
    const ExtColor centre = ConvertToExtColor(SetRgbMaxExact(withWhites[1], 1.0));
    const ExtColor placed = ConvertToExtColor(out[2]);
    EXPECT_NEAR(placed.lch.h, centre.lch.h, 1e-6);
    for (const Rgb& c : out) {
        // Every output takes the single chromatic colour's weight, 0.3.
        EXPECT_EQ(c.weight, 0.3);
        EXPECT_NEAR(std::max({c.r, c.g, c.b}), 1.0, 1e-9);  // the mean brightness of the input
    }
    const double h0 = ConvertToExtColor(out[0]).lch.h, h1 = ConvertToExtColor(out[1]).lch.h;
    const double h3 = ConvertToExtColor(out[3]).lch.h;
    // Signed hue step in turns, wrapped into (-0.5, 0.5]. For a=0.9 and b=0.1, b-a=-0.8, its floor
    // is -1, so d=0.2: a step forward.
    const auto step = [](double a, double b) {
        double d = b - a - std::floor(b - a);
        return d > 0.5 ? d - 1.0 : d;
    };
    EXPECT_GT(step(placed.lch.h, h1), 0.0);  // stepped forward before it
    EXPECT_GT(step(h1, h0), 0.0);            // the farthest first
    EXPECT_LT(step(placed.lch.h, h3), 0.0);  // stepped back after it

    // Whites only: on the locus, hottest first, never above 6500 K at the
    // cool end.
    Rgb warm = ConvertWarpXyToRgb2021(PlankianLocusFromTemperature(3000.0, 0.0), 1.0);
    // Locus points at 3000 K and 5000 K, each scaled to brightness 1.
    Rgb cool = ConvertWarpXyToRgb2021(PlankianLocusFromTemperature(5000.0, 0.0), 1.0);
    warm.weight = cool.weight = 0.5;
    out = ExtendHueLikePalette({warm, cool}, 7);
    ASSERT_EQ(out.size(), 7u);
    // Starting at infinity lets the first colour pass the strictly-falling check.
    double previous = INFINITY;
    for (const Rgb& c : out) {
        const double k = ConvertToExtColor(c).kelvin;
        EXPECT_LT(k, previous);
        // A 1 K tolerance above 6500 K for rounding in the kelvin round trip.
        EXPECT_LE(k, 6500.0 + 1.0);
        previous = k;
    }
    // Near-black converts to zeros.
    const ExtColor black = ConvertToExtColor({0, 0, 0, 0});
    EXPECT_EQ(black.lch.L + black.lch.C + black.lch.h, 0.0);

    std::vector<int> counts;
    // Three items across gaps of 30, 10 and 30: the narrow middle gap gets none, and the two equal
    // gaps split the rest.
    FitItemsInGaps({30.0, 10.0, 30.0}, &counts, 3, 10.0);
    EXPECT_EQ(counts, (std::vector<int>{2, 0, 1}));  // ties to the lower index, the largest spacing first
}

}  // namespace reverse_pipeline_test
}  // namespace hue_reverse
