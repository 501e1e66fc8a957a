/*
 * Checks SceneModel's rules that need no database. They cover resolving a stored colour order into
 * 0-based display positions, reordering colours by that order, clamping colour temperature,
 * deciding which scenes a light can show for a given colour-point count, and building throwaway
 * preview scenes. The last test checks AreaModel's mapping from icon keys to glyph codes. The
 * helpers build scenes whose colour entries differ by index, so any reordering shows up in the
 * expected lists.
 */
#include "core/models/area_model.h"
#include "core/models/scene_model.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

XyyColorData data(int i)
{
    // Each index gets its own x (0.1, 0.2, 0.3 for i = 0, 1, 2) and its own integer field, so two
    // entries compare equal only when they came from the same index.
    return XyyColorData(0.1 * (i + 1), 0.2, 0xFF000000 | (i * 40), 0.0, 0.0);
}

SceneModel sceneWith(int colors, std::optional<QList<int>> order, SceneType type = SceneType::gradient,
                     std::optional<int> presetID = std::nullopt)
{
    QList<XyyColorData> list;
    for (int i = 0; i < colors; ++i)
        list.append(data(i));
    // The order is passed through untouched, so a test can hand in invalid orders and see how the
    // model resolves them.
    return SceneModel({.id = 100, .name = QStringLiteral("S"), .colorDataList = list, .brightness = 1.0, .sortOrder = 1,
                       .colorOrder = std::move(order), .type = type, .presetID = presetID});
}

XYYColor colour(double x, double y)
{
    return XYYColor::fromComponents({x, y}, {0, 0}, QColor(Qt::white));
}

} // namespace

TEST(SceneModel, ResolvesColourOrders)
{
    struct Case {
        std::optional<QList<int>> order;
        int count;
        std::optional<QList<int>> resolved;
    };
    // Both 0-based and 1-based permutations resolve to 0-based positions, so {3, 1, 2} is shifted
    // down by one to {2, 0, 1}. Any list that is not a permutation of 0..n-1 or 1..n resolves to
    // none. A scene with zero colours resolves an empty order to an empty list.
    const Case cases[] = {
        {QList<int>{2, 0, 1}, 3, QList<int>{2, 0, 1}},
        {QList<int>{3, 1, 2}, 3, QList<int>{2, 0, 1}},
        {QList<int>{1, 2, 3}, 3, QList<int>{0, 1, 2}},
        {std::nullopt, 3, std::nullopt},
        {QList<int>{0, 1}, 3, std::nullopt},          // wrong length
        {QList<int>{1, 1, 2}, 3, std::nullopt},       // repeats
        {QList<int>{0, 2, 4}, 3, std::nullopt},       // neither 0..2 nor 1..3
        {QList<int>{}, 0, QList<int>{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneModel::resolveColorOrder(c.order, c.count), c.resolved) << c.count;
}

TEST(SceneModel, DisplayOrderRearrangesColoursOnlyWhenItResolves)
{
    const SceneModel ordered = sceneWith(3, QList<int>{3, 1, 2});
    const QList<QColor> stored = ordered.colors();
    // Order {3, 1, 2} resolves to {2, 0, 1}, so display slot 0 shows stored colour 2, which was
    // built from data(2).
    EXPECT_EQ(ordered.displayOrderedColors(), (QList<QColor>{stored[2], stored[0], stored[1]}));
    EXPECT_EQ(ordered.displayOrderedXyyColors().at(0).colorData(), data(2));

    // Three sevens are not a permutation, so the display falls back to the stored order instead of
    // failing.
    const SceneModel unresolved = sceneWith(3, QList<int>{7, 7, 7});
    EXPECT_EQ(unresolved.displayOrderedColors(), unresolved.colors());
}

TEST(SceneModel, ConstructorSanitisesColourTemperature)
{
    // Only the colour temperature is set, so whatever comes back is the constructor's doing.
    auto kelvinOf = [](std::optional<int> kelvin) {
        return SceneModel({.id = 1, .name = QStringLiteral("k"), .colorTemperature = kelvin}).colorTemperature();
    };
    // A missing value becomes 4000, and other values are clamped into 1000..6500, so 900 reads as
    // 1000 and 9000 as 6500.
    EXPECT_EQ(kelvinOf(std::nullopt), 4000);
    EXPECT_EQ(kelvinOf(900), 1000);
    EXPECT_EQ(kelvinOf(9000), 6500);
    EXPECT_EQ(kelvinOf(2700), 2700);
}

TEST(SceneModel, LightsWithoutColourPointsTakeOnlyShowablePresets)
{
    for (int preset = 1; preset <= 10; ++preset) {
        // With zero colour points, a preset scene shows only for ids 1 to 9, except 5 and 6. A
        // light with one point accepts every preset id tried.
        const bool expected = preset <= 9 && preset != 5 && preset != 6;
        EXPECT_EQ(sceneWith(1, std::nullopt, SceneType::preset, preset).supportsColorPoints(0), expected) << preset;
        EXPECT_TRUE(sceneWith(1, std::nullopt, SceneType::preset, preset).supportsColorPoints(1)) << preset;
    }
    // A preset id on a gradient scene does not count, and a preset scene with no id is refused on
    // a zero-point light.
    EXPECT_FALSE(sceneWith(5, std::nullopt, SceneType::gradient, 3).supportsColorPoints(0));
    EXPECT_FALSE(sceneWith(1, std::nullopt, SceneType::preset).supportsColorPoints(0));
    EXPECT_TRUE(sceneWith(5, std::nullopt).supportsColorPoints(5));
}

TEST(SceneModel, PreviewScenesPadCutOrPickThePreset)
{
    // With no colours there is no preview at all.
    EXPECT_FALSE(SceneModel::createTempSceneForPreview({}, 3, 0.5).has_value());

    const auto single = SceneModel::createTempSceneForPreview({colour(0.3, 0.3)}, 4, 0.5);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->id(), SceneModel::kPreviewId);
    EXPECT_EQ(single->name(), "Preview Gradient");
    EXPECT_EQ(single->type(), SceneType::gradient);
    EXPECT_EQ(single->iconKey(), "gradient_-999999");
    // With 4 passed, the single colour is repeated until the list holds five entries, all with its
    // x.
    EXPECT_EQ(single->colorDataList().size(), 5);
    for (const XyyColorData& entry : single->colorDataList())
        EXPECT_EQ(entry.x(), 0.3);

    QList<XYYColor> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(colour(0.1 + 0.05 * i, 0.3));
    const auto cut = SceneModel::createTempSceneForPreview(seven, 4, 0.5);
    ASSERT_EQ(cut->colorDataList().size(), 5);
    // Seven colours are cut to five and kept in order, so the last entry kept is the fifth input.
    EXPECT_EQ(cut->colorDataList().last().x(), seven.at(4).x());

    // Passing a temperature and a preset id gives a preset preview with one colour entry, the
    // given temperature and no icon key.
    const auto preset = SceneModel::createTempSceneForPreview({colour(0.45, 0.41), colour(0.2, 0.2)}, 4, 0.7, 2700, 3);
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->name(), "Preview Preset");
    EXPECT_EQ(preset->type(), SceneType::preset);
    EXPECT_EQ(preset->presetID(), 3);
    EXPECT_EQ(preset->colorTemperature(), 2700);
    EXPECT_EQ(preset->colorDataList().size(), 1);
    EXPECT_FALSE(preset->iconKey().has_value());
}

TEST(AreaModel, IconKeysMapToGlyphs)
{
    // Keys come in pairs of synonyms that share one glyph. An empty key yields the same glyph as
    // "key".
    const std::pair<const char*, int> cases[] = {
        {"sofa", 63018},    {"living_room", 63018}, {"bed", 62900},     {"bedroom", 62900},
        {"bear", 983623},   {"kids", 983623},       {"tv", 983645},     {"entertainment", 983645},
        {"work", 63073},    {"office", 63073},      {"dining", 983304}, {"kitchen", 983304},
        {"bbq", 63123},     {"outdoor", 63123},     {"stair", 983501},  {"key", 63573},
        {"", 63573},
    };
    for (const auto& [key, glyph] : cases)
        EXPECT_EQ(AreaModel{.iconKey = QString::fromLatin1(key)}.iconData(), glyph) << key;
}
