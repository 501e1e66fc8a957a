// The music palette editor's state: pins from taps and drags, the limit of
// five, saving new and edited palettes.
#include "features/rhythm/music_palette_editor_state.h"
#include "support/locale_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace {

// A wheel whose colour shows where it was sampled.
MusicPaletteEditorState editor()
{
    return MusicPaletteEditorState(
        [](QPointF p) { return QColor::fromRgbF(float((p.x() + 1) / 2), float((p.y() + 1) / 2), 0.5f); },
        [](const QColor& c) { return QPointF(c.redF() * 2 - 1, c.greenF() * 2 - 1); });
}

} // namespace

TEST(MusicPaletteEditor, TapsAddUpToFivePinsAndDragsStayOnTheWheel)
{
    auto e = editor();
    e.open(std::nullopt);
    EXPECT_FALSE(e.canSave());
    EXPECT_EQ(e.selectedPin(), -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(e.tapWheel(0.1 * i, 0.0));
    EXPECT_FALSE(e.tapWheel(0.9, 0.0));  // a sixth
    EXPECT_EQ(e.colors().size(), 5);
    EXPECT_EQ(e.selectedPin(), 4);

    // Outside the circle: on the rim, in the pointer's direction.
    const QPointF rim = MusicPaletteEditorState::normalize({310 + 155, 155 + 155}, {310, 310});
    EXPECT_NEAR(std::hypot(rim.x(), rim.y()), 1.0, 1e-12);
    EXPECT_NEAR(rim.x(), rim.y() * 2, 1e-12);
    const QPointF inside = MusicPaletteEditorState::normalize({155 + 31, 155}, {310, 310});
    EXPECT_DOUBLE_EQ(inside.x(), 0.2);
    e.dragPin(1, rim.x(), rim.y());
    EXPECT_EQ(e.selectedPin(), 1);
    EXPECT_EQ(e.positions()[1], rim);
    EXPECT_NEAR(e.colors()[1].redF(), (rim.x() + 1) / 2, 1e-2);
    e.dragPin(7, 0, 0);  // no such pin
    EXPECT_EQ(e.selectedPin(), 1);
}

TEST(MusicPaletteEditor, SavingNewEditedAndPresetPalettes)
{
    quorvel::test::useLocale(QStringLiteral("zh_CN"));
    auto e = editor();
    e.open(std::nullopt);
    EXPECT_FALSE(e.save(1).has_value());
    e.tapWheel(0.5, 0.5);
    const auto created = e.save(1700000000123);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id(), "custom_1700000000123");
    EXPECT_EQ(created->name(), QStringLiteral("自定义调色板"));
    EXPECT_TRUE(created->isCustom());

    // A preset opens with its colours but saves as a new custom palette and
    // offers no delete.
    const MusicPalette& preset = MusicPalette::builtInPalettes().first();
    e.open(preset);
    EXPECT_FALSE(e.isEditingExisting());
    EXPECT_EQ(e.colors(), preset.colors());
    EXPECT_EQ(e.selectedPin(), 0);
    const auto fromPreset = e.save(42);
    EXPECT_EQ(fromPreset->id(), "custom_42");
    EXPECT_EQ(fromPreset->name(), QStringLiteral("自定义调色板"));
    quorvel::test::useLocale(QStringLiteral("en_US"));
    EXPECT_EQ(e.save(43)->name(), QStringLiteral("Custom palette"));

    // A custom palette keeps its id and name.
    e.open(MusicPalette("custom_7", "Mine", {QColor(255, 0, 0)}, true));
    EXPECT_TRUE(e.isEditingExisting());
    e.tapWheel(0, 0);
    const auto edited = e.save(99);
    EXPECT_EQ(edited->id(), "custom_7");
    EXPECT_EQ(edited->name(), "Mine");
    EXPECT_EQ(edited->colors().size(), 2);
}
