/*
 * Tests the package's HueTemperatureMapper, which resolves three temperature functions through a
 * NativeSymbolLookup and turns the engine's channel records into HueRgbColor bytes.
 * temperatureLookup records every name asked for and can withhold one, while kelvinToRgb and
 * pointToRgb copy their inputs into the global g_temperature and answer with its status and
 * record. The tests check the order of the searches and that each mapper searches only once. They
 * also check that engine failures and missing functions become runtime errors, and that the
 * application's display colours match processTemperatureMapper.
 */
#include "core/color/hue_image_temperature_mapper.h"
#include "packages/hue_image_to_colors/hue_image_to_colors.h"

#include "core/color/hue_temperature_mapper.h"
#include "core/color/native_picker_records.h"
#include "core/color/native_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::hue_image_to_colors;
using PackageMapper = quorvel::hue_image_to_colors::HueTemperatureMapper;

namespace {

struct TemperatureEngine {
    int status = 0;
    double kelvin = 0.0;
    native::HueRecoveredPoint point{};
    // Starts at −1, so the later check for 0 shows that the mapper passed the value.
    std::int32_t flipY = -1;
    // Rounded and clamped, these channels give {255, 128, 0}: 1.002 → 255, 0.5 → 127.5 → 128,
    // −0.01 → 0.
    native::HueRecoveredPickerRgbResult answer{1.002, 0.5, -0.01};
};
TemperatureEngine g_temperature;

std::int32_t kelvinToRgb(double kelvin, native::HueRecoveredPickerRgbResult* out)
{
    g_temperature.kelvin = kelvin;
    *out = g_temperature.answer;
    return g_temperature.status;
}

std::int32_t pointToRgb(const native::HueRecoveredPoint* point, std::int32_t flipY,
                        native::HueRecoveredPickerRgbResult* out)
{
    g_temperature.point = *point;
    g_temperature.flipY = flipY;
    *out = g_temperature.answer;
    return g_temperature.status;
}

// Resolves the normalized-to-rgb name; no test calls it.
std::int32_t unused(double, native::HueRecoveredPickerRgbResult*)
{
    return 0;
}

// A lookup that records the names asked for and lacks the ones in `missing`.
NativeSymbolLookup temperatureLookup(std::vector<std::string>* asked, const std::string& missing = {})
{
    return [asked, missing](const char* name) -> void* {
        asked->push_back(name);
        const std::string n = name;
        if (n == missing)
            return nullptr;
        if (n == "hue_recovered_temperature_kelvin_to_rgb")
            return reinterpret_cast<void*>(&kelvinToRgb);
        if (n == "hue_recovered_temperature_normalized_to_rgb")
            return reinterpret_cast<void*>(&unused);
        if (n == "hue_recovered_temperature_point_to_rgb")
            return reinterpret_cast<void*>(&pointToRgb);
        return nullptr;
    };
}

class PackageTemperatureMapperTest : public ::testing::Test {
protected:
    void SetUp() override { g_temperature = TemperatureEngine{}; }
    void TearDown() override { EXPECT_EQ(NativeHeap::liveAllocations(), 0); }
};

TEST_F(PackageTemperatureMapperTest, SendsAndReadsTheEnginesRecords)
{
    std::vector<std::string> asked;
    PackageMapper mapper(temperatureLookup(&asked));
    EXPECT_EQ(mapper.kelvinToRgb(2700.5), (HueRgbColor{255, 128, 0}));
    EXPECT_DOUBLE_EQ(g_temperature.kelvin, 2700.5);
    EXPECT_EQ(mapper.pointToRgb({0.25, -0.75}), (HueRgbColor{255, 128, 0}));
    EXPECT_DOUBLE_EQ(g_temperature.point.x, 0.25);
    EXPECT_DOUBLE_EQ(g_temperature.point.y, -0.75);
    EXPECT_EQ(g_temperature.flipY, 0);
    // After two calls all three names have been searched once, in this order.
    EXPECT_EQ(asked, (std::vector<std::string>{"hue_recovered_temperature_kelvin_to_rgb",
                                               "hue_recovered_temperature_normalized_to_rgb",
                                               "hue_recovered_temperature_point_to_rgb"}));

    g_temperature.status = 4;
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                mapper.kelvinToRgb(3000);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "hue_recovered_temperature_kelvin_to_rgb failed with code 4");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
            try {
                mapper.pointToRgb({0, 0});
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "hue_recovered_temperature_point_to_rgb failed with code 4");
                throw;
            }
        },
        std::runtime_error);
    // Failing calls do not start a new search.
    EXPECT_EQ(asked.size(), 3u) << "searched again";
}

TEST_F(PackageTemperatureMapperTest, AMissingFunctionKeepsFailingWithoutAnotherSearch)
{
    struct Case {
        std::string missing;
        bool kelvinWorks;
        std::size_t searches;
    };
    // The search stops at the first missing name. A missing kelvin function means one search and
    // nothing works. A missing normalized function means two searches; kelvinToRgb still works and
    // pointToRgb fails naming the missing function. A missing point function means all three
    // searches.
    const Case cases[] = {
        {"hue_recovered_temperature_kelvin_to_rgb", false, 1},
        {"hue_recovered_temperature_normalized_to_rgb", true, 2},
        {"hue_recovered_temperature_point_to_rgb", true, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        PackageMapper mapper(temperatureLookup(&asked, c.missing));
        // Two rounds show the failure persists with no second search.
        for (int i = 0; i < 2; ++i) {
            if (c.kelvinWorks)
                EXPECT_NO_THROW(mapper.kelvinToRgb(4000));
            else
                EXPECT_THROW(mapper.kelvinToRgb(4000), std::runtime_error);
            try {
                mapper.pointToRgb({0, 0});
                ADD_FAILURE() << c.missing;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), "Failed to look up symbol '" + c.missing + "'");
            }
        }
        EXPECT_EQ(asked.size(), c.searches) << c.missing;
    }
}

TEST_F(PackageTemperatureMapperTest, TheApplicationsMapperDrawsThePackagesColours)
{
    // The application's display colours must equal the colours from processTemperatureMapper for
    // each temperature.
    for (int kelvin : {1000, 2700, 4000, 6500}) {
        const HueRgbColor rgb = processTemperatureMapper().kelvinToRgb(kelvin);
        EXPECT_EQ(quorvel::HueTemperatureMapper::temperatureToDisplayColor(kelvin), QColor(rgb.r, rgb.g, rgb.b))
            << kelvin;
    }
    const HueRgbColor top = processTemperatureMapper().pointToRgb({0.0, -0.8});
    EXPECT_EQ(quorvel::HueTemperatureMapper::pointToDisplayColor({0.0, -0.8}), QColor(top.r, top.g, top.b));
    // Opposite y values must give different colours, so the sign of y matters.
    EXPECT_NE(top, processTemperatureMapper().pointToRgb({0.0, 0.8}));
}

} // namespace
