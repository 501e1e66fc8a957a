// The effect preset store on a database file: seeding, the older key scheme
// replaced without losing the user's presets, sort orders of saved presets,
// single-row deletion, rows that cannot be read, and a restart.
#include "core/registries/registries_test_support.h"

#include "core/database/effect_preset_dao.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Each test gets its own database file. open() builds a repository over it and waits for
// initialize, which is where the seeding and the older-scheme replacement happen.
class EffectPresets : public ::testing::Test {
protected:
    // This can be called twice in one test to act as a restart over the same rows. The new
    // repository replaces the field.
    std::shared_ptr<EffectPresetRepository> open()
    {
        repository = EffectPresetRepository::create(database.db());
        await(repository->initialize());
        return repository;
    }
    // This reads stored rows through the DAO, not the repository's cache.
    std::vector<EffectPresetRecord> rows() { return DriftEffectPresetDao(database.db()).fetchAllPresets(); }
    std::map<QString, EffectPresetRecord> rowsById()
    {
        std::map<QString, EffectPresetRecord> map;
        for (const EffectPresetRecord& record : rows())
            map[record.id] = record;
        return map;
    }
    // Each section becomes one string of preset ids joined by commas, in display order, so a whole
    // layout compares in one EXPECT_EQ.
    QStringList sectionIds() const
    {
        QStringList ids;
        for (const EffectPanelSection& section : repository->loadSections()) {
            QStringList group;
            for (const EffectPresetDefinition& preset : section.presets)
                group << preset.id;
            ids << group.join(QLatin1Char(','));
        }
        return ids;
    }
    // A row as a user preset or an older release writes it.
    void insert(const QString& id, const QString& titleKey, const QString& sectionTitleKey = QStringLiteral("effect_row_candle"),
                int effectType = 1, const QString& kind = QStringLiteral("candle"))
    {
        // Each field gets a fixed value, so later checks can tell whether the row was rewritten.
        // For example, updatedAt 1234 survives only if the row was never touched.
        EffectPresetRecord r;
        r.id = id;
        r.sectionKey = QStringLiteral("candle");
        r.sectionTitleKey = sectionTitleKey;
        r.sectionSortOrder = 1;
        r.titleKey = titleKey;
        r.effectTypeValue = effectType;
        r.visualKind = kind;
        r.accentColorValue = 0xFF112233;
        r.defaultBrightness = 90;
        r.defaultSpeed = 5;
        r.defaultColorX = 0.5;
        r.defaultColorY = 0.4;
        r.itemSortOrder = 4;
        r.createdAt = r.updatedAt = 1234;
        DriftEffectPresetDao(database.db()).upsertPreset(r);
    }
    static EffectPresetDefinition newPreset(EffectType type, const QString& id)
    {
        // A shipped candle preset is copied with a new id, title and type, so it can be saved
        // under any effect type.
        EffectPresetDefinition preset = *EffectPresetLibrary::find(QStringLiteral("candle-default"));
        preset.id = id;
        preset.title = QStringLiteral("Mine");
        preset.effectType = type;
        return preset;
    }

    LogCapture logs;
    TempAppDirs dirs;
    ManualClock clock;
    TestDatabase database{dirs};
    std::shared_ptr<EffectPresetRepository> repository;
};

// This is the layout right after seeding. It has three candle presets and four fireplace ones, and
// the custom-colour entry comes first in the fireplace section.
const QStringList kSeededSections = {
    QStringLiteral("candle-default,candle-orange,candle-warm-white"),
    QStringLiteral("fireplace-custom,fireplace-default,fireplace-purple,fireplace-green"),
};

} // namespace

TEST_F(EffectPresets, AnEmptyTableIsSeededWithTheShippedRowsInTheirSections)
{
    open();
    const auto stored = rowsById();
    ASSERT_EQ(stored.size(), 7u);
    EXPECT_EQ(sectionIds(), kSeededSections);
    const EffectPresetRecord& warmWhite = stored.at(QStringLiteral("candle-warm-white"));
    // Warm white is defined by a colour temperature of 6500, so both colour forms (xy and RGB)
    // stay empty.
    EXPECT_EQ(warmWhite.temperature, 6500);
    EXPECT_FALSE(warmWhite.defaultColorX.has_value());
    EXPECT_FALSE(warmWhite.defaultColorRgbValue.has_value());
    const EffectPresetRecord& purple = stored.at(QStringLiteral("fireplace-purple"));
    // Purple is stored as an RGB value, and the same value serves as its accent colour.
    EXPECT_EQ(purple.defaultColorRgbValue, 0xFF7C53FF);
    EXPECT_EQ(purple.accentColorValue, 0xFF7C53FF);
    EXPECT_EQ(purple.visualKind, QStringLiteral("fireplace"));
    EXPECT_EQ(purple.sectionTitleKey, QStringLiteral("effect_row_fireplace"));
    EXPECT_TRUE(stored.at(QStringLiteral("fireplace-custom")).isCustomColorEntry);
    EXPECT_EQ(stored.at(QStringLiteral("fireplace-custom")).visualKind, QStringLiteral("customColor"));
    // The definitions agree with the library held in code.
    const EffectPresetDefinition orange = repository->loadSections()[0].presets[1];
    EXPECT_EQ(orange.title, QStringLiteral("candleLight"));
    EXPECT_EQ(orange.subtitle, QStringLiteral("effect_variant_orange"));
    EXPECT_EQ(orange.toEffectData().brightness, 66);
    EXPECT_EQ(orange.resolvedColor().toBluetoothBytes(),
              EffectPresetLibrary::find(QStringLiteral("candle-orange"))->resolvedColor().toBluetoothBytes());
}

// A table holding only user rows is not seeded. The one row keeps its updatedAt of 1234 and forms
// the only section.
TEST_F(EffectPresets, UserRowsAloneAreLeftAsTheyAre)
{
    insert(QStringLiteral("candle-runtime-1"), QStringLiteral("Reading"));
    open();
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].updatedAt, 1234);
    EXPECT_EQ(sectionIds(), QStringList{QStringLiteral("candle-runtime-1")});
}

// Rows in the older scheme, found here by title key effect_preset_candle or by section title key
// effect_preset_section_fire, cause a reseed. Both old rows go and the seven shipped rows come in.
// The user row stays, giving 1 + 7 = 8.
TEST_F(EffectPresets, OlderKeySchemeRowsAreReplacedAndUserPresetsKept)
{
    insert(QStringLiteral("candle-runtime-1"), QStringLiteral("Reading"));
    insert(QStringLiteral("old-candle"), QStringLiteral("effect_preset_candle"));
    insert(QStringLiteral("old-fire"), QStringLiteral("Fire"), QStringLiteral("effect_preset_section_fire"));
    open();
    const auto stored = rowsById();
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_FALSE(stored.count(QStringLiteral("old-candle")));
    EXPECT_FALSE(stored.count(QStringLiteral("old-fire")));
    ASSERT_TRUE(stored.count(QStringLiteral("candle-runtime-1")));
    EXPECT_EQ(stored.at(QStringLiteral("candle-runtime-1")).updatedAt, 1234);
    EXPECT_TRUE(stored.count(QStringLiteral("fireplace-green")));
}

// Only fireplace-green's insert is refused, partway through the reseed. initialize throws, and the
// old row is still the only one, so the replacement is all or nothing.
TEST_F(EffectPresets, AFailedReseedLeavesTheTableAsItWas)
{
    insert(QStringLiteral("old-candle"), QStringLiteral("effect_preset_candle"));
    database.exec("CREATE TRIGGER refuse_green BEFORE INSERT ON effect_presets WHEN NEW.id = 'fireplace-green' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    repository = EffectPresetRepository::create(database.db());
    EXPECT_ANY_THROW(await(repository->initialize()));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, QStringLiteral("old-candle"));
}

// Resaving a shipped preset keeps its sort order of 1. A new fireplace preset goes one past the
// highest order, 6 + 1 = 7. Glow has no shipped rows, so its presets go into the "effect" section
// with section order 99 and are numbered from 1.
TEST_F(EffectPresets, SavedPresetsKeepTheirPlaceOrFollowTheirEffect)
{
    open();
    EffectPresetDefinition candle = *EffectPresetLibrary::find(QStringLiteral("candle-default"));
    candle.defaultBrightness = 120;
    await(repository->savePreset(candle));
    await(repository->savePreset(newPreset(EffectType::fireplace, QStringLiteral("fireplace-runtime-1"))));
    await(repository->savePreset(newPreset(EffectType::glow, QStringLiteral("glow-runtime-1"))));
    await(repository->savePreset(newPreset(EffectType::glow, QStringLiteral("glow-runtime-2"))));

    const auto stored = rowsById();
    EXPECT_EQ(stored.at(QStringLiteral("candle-default")).itemSortOrder, 1);
    EXPECT_EQ(stored.at(QStringLiteral("candle-default")).defaultBrightness, 120);
    // Fireplace rows hold 1, 4, 5 and 6.
    EXPECT_EQ(stored.at(QStringLiteral("fireplace-runtime-1")).itemSortOrder, 7);
    const EffectPresetRecord& glow = stored.at(QStringLiteral("glow-runtime-1"));
    EXPECT_EQ(glow.itemSortOrder, 1);
    EXPECT_EQ(glow.sectionKey, QStringLiteral("effect"));
    EXPECT_EQ(glow.sectionTitleKey, QStringLiteral("lightEffects"));
    EXPECT_EQ(glow.sectionSortOrder, 99);
    EXPECT_EQ(stored.at(QStringLiteral("glow-runtime-2")).itemSortOrder, 2);
    EXPECT_EQ(sectionIds().last(), QStringLiteral("glow-runtime-1,glow-runtime-2"));
}

TEST_F(EffectPresets, DeletingRemovesOneRowAndLeavesTheOthersTimes)
{
    open();
    // The clock moves between the save and the snapshot. If a delete touched other rows'
    // timestamps, the record comparison below would catch it.
    clock.advance(5s);
    await(repository->savePreset(newPreset(EffectType::candle, QStringLiteral("candle-runtime-1"))));
    clock.advance(5s);
    const auto before = rowsById();

    // Deleting an unknown id does not throw and removes nothing.
    await(repository->deletePreset(QStringLiteral("no-such-preset")));
    EXPECT_EQ(rows().size(), before.size());

    await(repository->deletePreset(QStringLiteral("candle-runtime-1")));
    const auto after = rowsById();
    EXPECT_EQ(after.size(), before.size() - 1);
    EXPECT_FALSE(after.count(QStringLiteral("candle-runtime-1")));
    // Whole records are compared, timestamps included, for every row that remains.
    for (const auto& [id, record] : after)
        EXPECT_EQ(record, before.at(id)) << id.toStdString();
    EXPECT_EQ(sectionIds(), kSeededSections);
}

// One row has an unknown visual kind, "lamp", and another an unknown effect type value, 42. Both
// are stored but left out of the sections, and each id is logged. fromModel itself throws
// invalid_argument for the unknown type.
TEST_F(EffectPresets, RowsThatCannotBeReadAreSkippedWithALogLine)
{
    open();
    insert(QStringLiteral("strange-kind"), QStringLiteral("A"), QStringLiteral("effect_row_candle"), 1, QStringLiteral("lamp"));
    insert(QStringLiteral("strange-effect"), QStringLiteral("B"), QStringLiteral("effect_row_candle"), 42);
    open();
    EXPECT_EQ(sectionIds(), kSeededSections);
    EXPECT_TRUE(logs.contains(QStringLiteral("strange-kind")));
    EXPECT_TRUE(logs.contains(QStringLiteral("strange-effect")));
    EXPECT_THROW(EffectPresetDefinition::fromModel(EffectPresetModel{.effectTypeValue = 42}), std::invalid_argument);
}

// After the reopen, the saved row and the deletion both hold. Because the table still has shipped
// rows in the current scheme, candle-orange is not seeded back.
TEST_F(EffectPresets, EverythingSurvivesARestart)
{
    open();
    await(repository->savePreset(newPreset(EffectType::candle, QStringLiteral("candle-runtime-1"))));
    await(repository->deletePreset(QStringLiteral("candle-orange")));
    const QStringList before = sectionIds();
    database.reopen();
    open();
    EXPECT_EQ(sectionIds(), before);
    EXPECT_EQ(before.first(), QStringLiteral("candle-default,candle-warm-white,candle-runtime-1"));
}
