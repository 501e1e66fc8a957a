/*
 * Tests the spatial render export hue_recovered_spatial_render and the SpatialMixer effect
 * classes. Lights are given as x, y, z, and zones are coloured records keyed by zone id. The tests
 * expect each light to take the last listed zone whose box holds it, or black when none does.
 * Every rgb result should also carry the chromaticity and brightness that Warp2021Mapper gives for
 * that rgb. Other tests cover brightness scaling, repeated and unknown zone ids, name truncation,
 * non-finite inputs and refused arguments. Two SpatialMixer tests check that zone area effects
 * match the export, and how sphere effects set and blend weights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hue_recovered_screen.h"
#include "picker/color_space_mapper.h"
#include "screen/spatial_effects.h"
#include "screen_frames.h"

namespace hue_recovered {
namespace {

using screen_test::AllBytesAre;
using screen_test::Light;
using screen_test::SentinelOutputs;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A distinct colour for every zone.
HueRecoveredSpatialZoneColor ZoneColour(uint32_t zone) {
    // Fields are zone id, 0, then r = zone/13, g = 1 - zone/13 and b = 0.25 + zone/52. Zone 13,
    // for example, gives (1, 0, 0.5). Each of zones 0 to 13 gets a different colour.
    return {zone, 0, zone / 13.0, 1.0 - zone / 13.0, 0.25 + zone / 52.0};
}

std::vector<HueRecoveredSpatialZoneColor> AllZones() {
    std::vector<HueRecoveredSpatialZoneColor> zones;
    // Makes one record for each zone id from 0 to 13, which are the 14 zones the render tests
    // pass.
    for (uint32_t z = 0; z < 14; ++z) zones.push_back(ZoneColour(z));
    return zones;
}

Xyb Mapped(double r, double g, double b) {
    Xyb xyb;
    Warp2021Mapper().RgbToXyb({r, g, b}, &xyb);
    return xyb;
}

// Uses EXPECT_DOUBLE_EQ, which allows a few ULPs of difference. Black lights are checked against
// the mapper's own result for (0, 0, 0).
void ExpectColour(const HueRecoveredSpatialLightOutput& out, double r, double g, double b, const std::string& label) {
    EXPECT_DOUBLE_EQ(out.r, r) << label;
    EXPECT_DOUBLE_EQ(out.g, g) << label;
    EXPECT_DOUBLE_EQ(out.b, b) << label;
    const Xyb xyb = Mapped(r, g, b);
    EXPECT_DOUBLE_EQ(out.x, xyb.x) << label;
    EXPECT_DOUBLE_EQ(out.y, xyb.y) << label;
    EXPECT_DOUBLE_EQ(out.brightness, xyb.brightness) << label;
}

TEST(SpatialRender, EachLightTakesTheLastZoneWhoseBoxHoldsIt) {
    struct Case {
        const char* name;
        double x, y, z;
        int zone;  // -1: outside every box
    };
    // The middle coordinate is depth: the case at y = -5 still lands in zone 3. The case at 0.33
    // lies on the edge of four boxes and takes zone 6, the last of them. A point at 1.0 still
    // counts as inside, and -1.01 falls outside every box.
    const Case cases[] = {
        {"centre", 0.0, 0.0, 0.0, 3},
        {"upper right: zone 7 over zone 0", 0.5, 0.0, 0.5, 7},
        {"right middle", 0.5, 0.0, 0.0, 6},
        {"bottom centre", 0.0, 0.0, -0.7, 4},
        {"bottom right", 0.7, 0.0, -0.7, 5},
        {"top, right of centre", 0.26, 0.0, 0.7, 8},
        {"top centre", 0.0, 0.0, 0.9, 9},
        {"top, left of centre", -0.2, 0.0, 0.9, 10},
        {"top left", -0.7, 0.0, 0.7, 11},
        {"left middle", -0.7, 0.0, 0.0, 12},
        {"bottom left", -0.5, 0.0, -0.5, 13},
        {"depth is not tested", 0.0, -5.0, 0.0, 3},
        {"on the boundary of zones 0, 1, 3 and 6", 0.33, 0.0, 0.0, 6},
        {"corner of the room", 1.0, 0.0, 1.0, 7},
        {"beyond the right wall", 1.5, 0.0, 0.0, -1},
        {"below the floor", 0.0, 0.0, -1.01, -1},
    };
    std::vector<HueRecoveredSpatialLightInput> lights;
    for (const Case& c : cases) lights.push_back(Light(c.name, c.x, c.y, c.z));
    const std::vector<HueRecoveredSpatialZoneColor> zones = AllZones();
    // Outputs start filled with 0xA5 bytes, as the refusal test checks, so a light that is not
    // written fails its name check.
    std::vector<HueRecoveredSpatialLightOutput> outputs = SentinelOutputs(lights.size());
    ASSERT_EQ(hue_recovered_spatial_render(1.0, lights.data(), static_cast<int32_t>(lights.size()), zones.data(), 14,
                                           outputs.data()),
              0);
    for (size_t i = 0; i < lights.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(outputs[i].name, c.name);
        if (c.zone < 0) {
            ExpectColour(outputs[i], 0, 0, 0, c.name);
        } else {
            const HueRecoveredSpatialZoneColor zc = ZoneColour(static_cast<uint32_t>(c.zone));
            ExpectColour(outputs[i], zc.r, zc.g, zc.b, c.name);
        }
    }
}

TEST(SpatialRender, BrightnessScalesAndTheBrightestChannelStaysAtMostOne) {
    struct Case {
        double brightness;
        double r, g, b;
    } cases[] = {{1.0, 0.6, 0.3, 0.0}, {2.0, 1.0, 0.5, 0.0}, {0.5, 0.3, 0.15, 0.0}, {-1.0, 0.0, 0.0, 0.0}};
    const HueRecoveredSpatialZoneColor zone{3, 0, 0.6, 0.3, -0.2};
    const HueRecoveredSpatialLightInput light = Light("lamp", 0, 0, 0);
    for (const Case& c : cases) {
        HueRecoveredSpatialLightOutput out;
        ASSERT_EQ(hue_recovered_spatial_render(c.brightness, &light, 1, &zone, 1, &out), 0);
        ExpectColour(out, c.r, c.g, c.b, "brightness " + std::to_string(c.brightness));
    }
}

TEST(SpatialRender, LaterRecordsWinAndUnknownZonesAreSkipped) {
    // Zone 3 is listed twice, red then blue, and the later blue is expected to win. Light b at
    // (0.9, 0, 0) lies outside zone 3's box, and the records for ids 14 and 0xFFFFFFFF are
    // expected to be ignored. So b stays black instead of taking their green or white.
    const HueRecoveredSpatialZoneColor zones[] = {
        {3, 0, 1.0, 0.0, 0.0}, {3, 0, 0.0, 0.0, 1.0}, {14, 0, 0.0, 1.0, 0.0}, {0xFFFFFFFFu, 0, 1.0, 1.0, 1.0}};
    const HueRecoveredSpatialLightInput lights[] = {Light("a", 0, 0, 0), Light("b", 0.9, 0, 0)};
    HueRecoveredSpatialLightOutput out[2];
    ASSERT_EQ(hue_recovered_spatial_render(1.0, lights, 2, zones, 4, out), 0);
    ExpectColour(out[0], 0.0, 0.0, 1.0, "zone 3 twice");
    ExpectColour(out[1], 0.0, 0.0, 0.0, "only unknown zones");
}

TEST(SpatialRender, WithoutZonesEveryLightIsBlack) {
    const HueRecoveredSpatialLightInput lights[] = {Light("a", 0, 0, 0), Light("b", 0.5, 0, 0.5),
                                                    Light("c", -0.5, 0, -0.5)};
    const HueRecoveredSpatialZoneColor zone = ZoneColour(3);
    // A count of 0 or -1 with a real zone pointer, and a count of 1 with a null pointer, are all
    // expected to give black for every light.
    for (int32_t zoneCount : {0, -1, 1}) {
        HueRecoveredSpatialLightOutput out[3];
        ASSERT_EQ(hue_recovered_spatial_render(1.0, lights, 3, zoneCount == 1 ? nullptr : &zone, zoneCount, out), 0);
        for (const HueRecoveredSpatialLightOutput& o : out) ExpectColour(o, 0, 0, 0, "zones " + std::to_string(zoneCount));
    }
}

TEST(SpatialRender, NamesAreReadUpToTheirNulAndCutTo63Bytes) {
    HueRecoveredSpatialLightInput lights[2] = {Light("", 0, 0, 0), Light("desk lamp", 0, 0, 0)};
    // A 70-character name only fits its first 64 bytes, with no NUL.
    const std::string seventy(70, 'n');
    // Fills all 64 bytes of the name field with no terminator. The output is expected to hold the
    // first 63 bytes followed by a NUL.
    std::memcpy(lights[0].name, seventy.data(), 64);
    lights[1].name[10] = 'X';  // after the NUL: never read
    HueRecoveredSpatialLightOutput out[2];
    // Filling with 0x7F means the zero padding checked below must be written by the render call
    // itself.
    std::memset(out, 0x7F, sizeof out);
    ASSERT_EQ(hue_recovered_spatial_render(1.0, lights, 2, nullptr, 0, out), 0);
    EXPECT_EQ(std::string(out[0].name), seventy.substr(0, 63));
    EXPECT_STREQ(out[1].name, "desk lamp");
    // "desk lamp" has 9 bytes, so bytes 9 to 63 of the output name must all be zero. The 'X'
    // placed after the input's NUL must not be copied.
    EXPECT_TRUE(AllBytesAre(out[1].name + 9, 55, 0));
}

TEST(SpatialRender, ValuesThatAreNotFiniteComeOutAsDefaults) {
    struct Case {
        const char* name;
        double brightness;
        HueRecoveredSpatialZoneColor zone;
        double r, g, b;
    };
    // A NaN channel becomes 0 while the other channels stay as they are. An infinite channel, NaN
    // brightness or infinite brightness gives black. In every case x, y and brightness take the
    // fixed values checked below instead of mapper results.
    const Case cases[] = {
        {"NaN channel", 1.0, {3, 0, kNaN, 0.5, 0.25}, 0.0, 0.5, 0.25},
        {"infinite channel", 1.0, {3, 0, kInf, 0.5, 0.25}, 0.0, 0.0, 0.0},
        {"NaN brightness", kNaN, {3, 0, 0.4, 0.5, 0.25}, 0.0, 0.0, 0.0},
        // 0 x infinity is not a number either.
        {"infinite brightness", kInf, {3, 0, 0.4, 0.0, 0.0}, 0.0, 0.0, 0.0},
    };
    const HueRecoveredSpatialLightInput light = Light("lamp", 0, 0, 0);
    for (const Case& c : cases) {
        HueRecoveredSpatialLightOutput out;
        ASSERT_EQ(hue_recovered_spatial_render(c.brightness, &light, 1, &c.zone, 1, &out), 0) << c.name;
        EXPECT_EQ(out.r, c.r) << c.name;
        EXPECT_EQ(out.g, c.g) << c.name;
        EXPECT_EQ(out.b, c.b) << c.name;
        EXPECT_EQ(out.x, 0.3127) << c.name;
        EXPECT_EQ(out.y, 0.329) << c.name;
        EXPECT_EQ(out.brightness, 0.0) << c.name;
    }
}

TEST(SpatialRender, RefusesBadArgumentsWithoutWriting) {
    const HueRecoveredSpatialLightInput light = Light("lamp", 0, 0, 0);
    std::vector<HueRecoveredSpatialLightOutput> outputs = SentinelOutputs(1);
    // A light count of zero, a negative count, null lights and null outputs each return 1. The
    // sentinel bytes show that nothing was written.
    EXPECT_EQ(hue_recovered_spatial_render(1.0, &light, 0, nullptr, 0, outputs.data()), 1);
    EXPECT_EQ(hue_recovered_spatial_render(1.0, &light, -3, nullptr, 0, outputs.data()), 1);
    EXPECT_EQ(hue_recovered_spatial_render(1.0, nullptr, 1, nullptr, 0, outputs.data()), 1);
    EXPECT_EQ(hue_recovered_spatial_render(1.0, &light, 1, nullptr, 0, nullptr), 1);
    EXPECT_TRUE(AllBytesAre(outputs.data(), sizeof(HueRecoveredSpatialLightOutput), 0xA5));
}

TEST(SpatialMixer, ZoneEffectsGiveWhatTheExportGives) {
    const std::vector<HueRecoveredSpatialZoneColor> zones = AllZones();
    // Covers the centre, the overlap of zones 7 and 0, the shared edge at 0.33, the bottom left
    // and a point outside the room.
    const double positions[][3] = {{0, 0, 0}, {0.5, 0, 0.5}, {0.33, 0, 0}, {-0.5, 0, -0.5}, {1.5, 0, 0}};
    SpatialMixer mixer;
    std::vector<HueRecoveredSpatialLightInput> inputs;
    for (const auto& p : positions) {
        mixer.AddLight({"light", {p[0], p[1], p[2]}});
        inputs.push_back(Light("light", p[0], p[1], p[2]));
    }
    for (const HueRecoveredSpatialZoneColor& z : zones) {
        // Each zone record becomes an AreaSpatialEffect with alpha 1, added in record order. The
        // checks use EXPECT_EQ, so the mixer and the export must agree exactly, bit for bit.
        mixer.AddEffect(std::make_shared<AreaSpatialEffect>(std::vector<SpatialArea>{ZoneSpatialArea(z.zone)},
                                                            SpatialColor{z.r, z.g, z.b, 1.0}, true));
    }
    mixer.Render();
    std::vector<HueRecoveredSpatialLightOutput> outputs(inputs.size());
    ASSERT_EQ(hue_recovered_spatial_render(1.0, inputs.data(), 5, zones.data(), 14, outputs.data()), 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Relies on lights() keeping the order of AddLight, so index i matches inputs[i].
        const SpatialLight& light = mixer.lights()[i];
        EXPECT_EQ(light.colour.r, outputs[i].r) << i;
        EXPECT_EQ(light.colour.g, outputs[i].g) << i;
        EXPECT_EQ(light.colour.b, outputs[i].b) << i;
        EXPECT_EQ(light.x, outputs[i].x) << i;
        EXPECT_EQ(light.y, outputs[i].y) << i;
        EXPECT_EQ(light.brightness, outputs[i].brightness) << i;
    }
}

TEST(SpatialMixer, EffectsBlendByTheirWeight) {
    const SpatialLight centre{"c", {0, 0, 0}};
    const SpatialLight halfway{"h", {0.5, 0, 0}};
    const SpatialLight outside{"o", {2, 0, 0}};
    struct Case {
        const char* name;
        double radius, intensity;
        const SpatialLight* light;
        double weight;
    } cases[] = {
        {"centre", 1.0, 0.8, &centre, 0.8},
        {"half the radius", 1.0, 0.8, &halfway, 0.6},
        {"outside", 1.0, 0.8, &outside, 0.0},
        {"no radius", 0.0, 0.8, &centre, 0.0},
        {"at most 1", 1.0, 3.0, &centre, 1.0},
        {"never negative", 1.0, -2.0, &centre, 0.0},
    };
    for (const Case& c : cases) {
        const SphereSpatialEffect sphere({0, 0, 0}, c.radius, {0.2, 0.4, 0.6, 0.1}, c.intensity, true);
        const SpatialColor answer = sphere.GetColorForLight(*c.light);
        EXPECT_DOUBLE_EQ(answer.alpha, c.weight) << c.name;
        EXPECT_EQ(answer.b, 0.6) << c.name;
    }

    // Red everywhere, then a half-weight blue sphere; an inactive effect and
    // an empty slot change nothing.
    SpatialMixer mixer;
    // Full-weight red over the whole room, then a blue sphere at weight 0.5. At the centre the
    // expected mix is r = 0.5 and b = 0.5, with alpha 1.
    mixer.AddEffect(std::make_shared<AreaSpatialEffect>(
        std::vector<SpatialArea>{SpatialArea({-1, -1, -1}, {1, 1, 1}, "room", true)}, SpatialColor{1, 0, 0, 1}, true));
    mixer.AddEffect(std::make_shared<SphereSpatialEffect>(Location{0, 0, 0}, 1.0, SpatialColor{0, 0, 1, 1}, 0.5, true));
    // This effect is inactive, and the null slot added next must be skipped: g stays at 0.
    mixer.AddEffect(std::make_shared<AreaSpatialEffect>(
        std::vector<SpatialArea>{SpatialArea({-1, -1, -1}, {1, 1, 1}, "off", false)}, SpatialColor{0, 1, 0, 1}, false));
    mixer.AddEffect(nullptr);
    const SpatialColor mixed = mixer.ApplyEffectsOnLight(centre);
    EXPECT_DOUBLE_EQ(mixed.r, 0.5);
    EXPECT_DOUBLE_EQ(mixed.b, 0.5);
    EXPECT_EQ(mixed.g, 0.0);
    EXPECT_EQ(mixed.alpha, 1.0);
    // includeY: depth 1.5 is outside the room box.
    const SpatialColor deep = mixer.ApplyEffectsOnLight({"d", {0, 1.5, 0}});
    EXPECT_EQ(deep.r, 0.0);
    // After ClearEffects no effect is left, so the centre light gets no red.
    mixer.ClearEffects();
    EXPECT_EQ(mixer.ApplyEffectsOnLight(centre).r, 0.0);
}

}  // namespace
}  // namespace hue_recovered
