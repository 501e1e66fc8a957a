/*
 * Checks the rhythm-engine binding, which looks up its native functions by name through a
 * resolver. The Process resolver hides the names it is told to and wraps create, destroy,
 * set_intensity and set_spatial_fixtures so that they count calls and record pointers in static
 * fields. Every other name goes to the real library. Calling resolver() clears that shared state,
 * so a binding is built right after it and the counters are read before the next resolver() call.
 * The tests cover fixture copying, output readback, availability when functions are missing,
 * engine lifetime, and how AudioFftService clamps sensitivity.
 */
#include "core/color/native_color_library.h"
#include "core/services/audio_fft_service.h"
#include "core/services/hue_rhythm_native_ffi.h"

#include "rhythm/hue_rhythm_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace quorvel;

namespace {

// The real functions of the process, with some hidden or wrapped.
struct Process {
    // Names the resolver answers with null, as if the library lacked them.
    QStringList hidden;
    // The wrappers are handed out as plain function pointers and cannot capture. They therefore
    // record into these statics, which every Process shares.
    static inline HueRhythmEngine* created = nullptr;
    static inline int intensityCalls = 0;
    static inline int fixtureCalls = 0;
    static inline std::vector<HueSpatialFixtureC> lastFixtures;

    static HueRhythmEngine* create(int32_t rate)
    {
        created = hue_rhythm_engine_create(rate);
        return created;
    }
    // Stands in for a create that fails, so the binding gets a null engine.
    static HueRhythmEngine* createNothing(int32_t) { return nullptr; }
    static inline HueRhythmEngine* destroyed = nullptr;
    static void destroy(HueRhythmEngine* e)
    {
        destroyed = e;
        hue_rhythm_engine_destroy(e);
    }
    static void setIntensity(HueRhythmEngine* e, int32_t level)
    {
        ++intensityCalls;
        hue_rhythm_engine_set_intensity(e, level);
    }
    static void setFixtures(HueRhythmEngine* e, const HueSpatialFixtureC* f, int32_t n)
    {
        ++fixtureCalls;
        // Copies the array so the test can inspect what was passed after the call returns.
        lastFixtures.assign(f, f + n);
        hue_rhythm_engine_set_spatial_fixtures(e, f, n);
    }

    bool nullEngine = false;

    HueRhythmNativeFfi::Resolver resolver() const
    {
        // The reset happens when the resolver is handed out, so the counters reflect only the
        // binding built from it.
        created = destroyed = nullptr;
        intensityCalls = fixtureCalls = 0;
        lastFixtures.clear();
        // The lambda reads hidden and nullEngine through this, so the Process must stay alive
        // while the binding resolves names.
        return [this](const char* name) -> void* {
            if (hidden.contains(QLatin1String(name)))
                return nullptr;
            if (!std::strcmp(name, "hue_rhythm_engine_create"))
                return reinterpret_cast<void*>(nullEngine ? &createNothing : &create);
            if (!std::strcmp(name, "hue_rhythm_engine_destroy"))
                return reinterpret_cast<void*>(&destroy);
            if (!std::strcmp(name, "hue_rhythm_engine_set_intensity"))
                return reinterpret_cast<void*>(&setIntensity);
            if (!std::strcmp(name, "hue_rhythm_engine_set_spatial_fixtures"))
                return reinterpret_cast<void*>(&setFixtures);
            return lookupNativeSymbol(HueFfiLibrary::open(), name);
        };
    }
};

// Puts x in the third field and x + 0.5 in the sixth, which the tests read back as endX. All other
// coordinates are zero.
SpatialFixtureConfig fixture(const QString& id, int segments, double x)
{
    return {id, segments, x, 0, 0, x + 0.5, 0, 0};
}

}  // namespace

TEST(HueRhythmNativeFfi, FixturesReachTheEngineAndOutputsFollowItsAdvance)
{
    Process process;
    HueRhythmNativeFfi binding(process.resolver());
    ASSERT_TRUE(binding.isAvailable());
    ASSERT_TRUE(Process::created);

    binding.setIntensity(MusicSyncIntensity::intense);
    EXPECT_EQ(Process::intensityCalls, 1);

    // Empty: no call; ids cut to 63 bytes and a NUL.
    binding.setSpatialFixtures({});
    EXPECT_EQ(Process::fixtureCalls, 0);
    const QString longId(70, QLatin1Char('a'));
    binding.setSpatialFixtures({fixture(longId, 2, -0.5), fixture(QStringLiteral("b\u0141"), 1, 0.5)});
    ASSERT_EQ(Process::lastFixtures.size(), 2u);
    EXPECT_EQ(std::strlen(Process::lastFixtures[0].deviceId), 63u);
    EXPECT_EQ(Process::lastFixtures[0].segmentCount, 2);
    EXPECT_FLOAT_EQ(Process::lastFixtures[0].endX, 0.0f);
    EXPECT_EQ(Process::lastFixtures[1].deviceId[1], '\x41');  // U+0141 keeps its low byte

    // Never advanced: no outputs.
    EXPECT_TRUE(binding.getSpatialOutputs().isEmpty());

    // Once something analyses sound and advances the engine, they read back.
    std::vector<float> clicks(512);
    HueRhythmNativePayload payload{};
    for (int block = 0; block < 40; ++block) {
        for (size_t i = 0; i < clicks.size(); ++i)
            clicks[i] = (block % 8 == 0 && i < 200) ? static_cast<float>(0.9 * std::sin(0.05 * i)) : 0.0f;
        hue_rhythm_engine_process_pcm(Process::created, clicks.data(), 512, &payload);
    }
    const QList<SpatialSegmentOutput> outputs = binding.getSpatialOutputs();
    // There is one output per segment: two for the first fixture and one for the second. So the
    // second output is the first fixture's segment 1.
    ASSERT_EQ(outputs.size(), 3);
    EXPECT_EQ(outputs[0].deviceId, QString(63, QLatin1Char('a')));
    EXPECT_EQ(outputs[1].segmentIndex, 1);
    EXPECT_EQ(outputs[2].deviceId, QString::fromLatin1("bA"));
}

TEST(HueRhythmNativeFfi, MissingFunctionsAndANullEngine)
{
    // Without the outputs function the pair is off; the rest still works.
    Process noOutputs;
    noOutputs.hidden = {"hue_rhythm_engine_get_spatial_outputs"};
    HueRhythmNativeFfi partial(noOutputs.resolver());
    EXPECT_TRUE(partial.isAvailable());
    EXPECT_FALSE(partial.hasSpatialFunctions());
    partial.setSpatialFixtures({fixture("a", 1, 0)});
    // The counter was cleared by noOutputs.resolver(), so 0 means this binding sent no fixtures.
    EXPECT_EQ(Process::fixtureCalls, 0);
    EXPECT_TRUE(partial.getSpatialOutputs().isEmpty());
    partial.setIntensity(MusicSyncIntensity::subtle);
    EXPECT_EQ(Process::intensityCalls, 1);

    // A required function missing: unavailable, and nothing is called.
    for (const char* required : {"hue_rhythm_engine_create", "hue_rhythm_engine_process_tick",
                                 "hue_rhythm_engine_set_intensity"}) {
        Process without;
        without.hidden = {QLatin1String(required)};
        HueRhythmNativeFfi none(without.resolver());
        EXPECT_FALSE(none.isAvailable()) << required;
        none.setIntensity(MusicSyncIntensity::high);
        none.setSpatialFixtures({fixture("a", 1, 0)});
        EXPECT_EQ(Process::intensityCalls + Process::fixtureCalls, 0) << required;
        // No engine is created when a required function is missing.
        EXPECT_EQ(Process::created, nullptr) << required;
    }

    // An engine that could not be made.
    Process nothing;
    nothing.nullEngine = true;
    HueRhythmNativeFfi noEngine(nothing.resolver());
    EXPECT_FALSE(noEngine.isAvailable());
    noEngine.setIntensity(MusicSyncIntensity::high);
    EXPECT_EQ(Process::intensityCalls, 0);
    EXPECT_TRUE(noEngine.getSpatialOutputs().isEmpty());
}

TEST(HueRhythmNativeFfi, TheEngineGoesWithTheBinding)
{
    Process process;
    {
        HueRhythmNativeFfi binding(process.resolver());
        ASSERT_TRUE(Process::created);
        EXPECT_EQ(Process::destroyed, nullptr);
    }
    // The destroy wrapper must receive the very pointer create returned, once the binding leaves
    // scope.
    EXPECT_EQ(Process::destroyed, Process::created);

    Process nothing;
    nothing.nullEngine = true;
    { HueRhythmNativeFfi none(nothing.resolver()); }
    // nothing.resolver() cleared destroyed, so a null here shows destroy was never called.
    EXPECT_EQ(Process::destroyed, nullptr) << "no engine, nothing to destroy";
}

TEST(AudioFftService, SensitivityIsClampedAndReachesTheEngine)
{
    // Static because the captureless function pointer below must reach it. It is cleared so that a
    // repeated run starts empty.
    static QList<int> levels;
    levels.clear();
    struct Recording {
        static void setIntensity(HueRhythmEngine* e, int32_t level)
        {
            levels.append(level);
            hue_rhythm_engine_set_intensity(e, level);
        }
    };
    // Only set_intensity is wrapped. Every other name resolves from the real library.
    HueRhythmNativeFfi binding([](const char* name) -> void* {
        if (!std::strcmp(name, "hue_rhythm_engine_set_intensity"))
            return reinterpret_cast<void*>(&Recording::setIntensity);
        return lookupNativeSymbol(HueFfiLibrary::open(), name);
    });
    AudioFftService service(binding);
    EXPECT_EQ(service.animationSensitivity(), 2);
    struct Case {
        int level, stored;
        MusicSyncIntensity intensity;
    };
    // Levels are clamped to 1..4, starting from 2. For example 0 becomes 1 (subtle) and 7 becomes
    // 4 (intense), and each stored level reaches the engine as its matching intensity.
    for (const Case& c : {Case{0, 1, MusicSyncIntensity::subtle}, Case{7, 4, MusicSyncIntensity::intense},
                          Case{3, 3, MusicSyncIntensity::high}, Case{2, 2, MusicSyncIntensity::moderate}}) {
        service.setAnimationSensitivity(c.level);
        EXPECT_EQ(service.animationSensitivity(), c.stored);
        ASSERT_FALSE(levels.isEmpty());
        EXPECT_EQ(levels.last(), static_cast<int>(c.intensity));
    }
    // No audio was fed, so the result is still the empty one.
    EXPECT_EQ(service.result(), AudioFftResult::empty());
}
