/*
 * Binds the rhythm engine's C functions by name through a resolver, creates one engine, and
 * converts between Qt lists and the engine's fixed-layout records. The constructor checks every
 * required symbol. When one is missing, or creation fails, no usable engine exists and each public
 * call returns without reaching the engine. Fixtures go in and segment outputs come out through
 * structs whose layout is checked against the engine's at compile time.
 */
#include "core/services/hue_rhythm_native_ffi.h"

#include "core/color/native_color_library.h"
#include "log/app_log.h"
#include "rhythm/hue_rhythm_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

// The records as this binding lays them out, held to the engine's own.
struct FixtureRecord {
    // A fixed 64-byte field that holds a NUL-terminated string.
    char deviceId[64];
    int32_t segmentCount;
    float startX, startY, startZ;
    float endX, endY, endZ;
};
struct OutputRecord {
    char deviceId[64];
    int32_t segmentIndex;
    float brightness;
    int32_t transitionCode;
    float x, y, r, g, b;
};
// These checks let an array of these records be passed where the engine expects its own structs.
// The fixture record is 64 + 4 + 6×4 = 92 bytes with no padding, and the output record is 64 + 3×4
// + 5×4 = 96 bytes. Changing either layout fails the build here.
static_assert(sizeof(FixtureRecord) == 92 && sizeof(FixtureRecord) == sizeof(HueSpatialFixtureC));
static_assert(offsetof(FixtureRecord, segmentCount) == offsetof(HueSpatialFixtureC, segmentCount));
static_assert(offsetof(FixtureRecord, startX) == offsetof(HueSpatialFixtureC, startX));
static_assert(offsetof(FixtureRecord, endZ) == offsetof(HueSpatialFixtureC, endZ) && offsetof(FixtureRecord, endZ) == 88);
static_assert(sizeof(OutputRecord) == 96 && sizeof(OutputRecord) == sizeof(HueSpatialSegmentOutputC));
static_assert(offsetof(OutputRecord, segmentIndex) == offsetof(HueSpatialSegmentOutputC, segmentIndex));
static_assert(offsetof(OutputRecord, transitionCode) == offsetof(HueSpatialSegmentOutputC, transitionCode));
static_assert(offsetof(OutputRecord, b) == offsetof(HueSpatialSegmentOutputC, b) && offsetof(OutputRecord, b) == 92);

template <typename F>
void bind(const HueRhythmNativeFfi::Resolver& resolve, const char* name, F& slot)
{
    // A name the resolver cannot find leaves the slot null.
    slot = reinterpret_cast<F>(resolve(name));
}

}  // namespace

HueRhythmNativeFfi& HueRhythmNativeFfi::instance()
{
    // Built on first use. The resolver calls HueFfiLibrary::open() for every name it looks up.
    static HueRhythmNativeFfi binding([](const char* name) {
        return lookupNativeSymbol(HueFfiLibrary::open(), name);
    });
    return binding;
}

HueRhythmNativeFfi::HueRhythmNativeFfi(const Resolver& resolve)
{
    // Every required function must be there, also those this binding never
    // calls: a process without them carries no usable engine.
    const char* required[] = {"hue_rhythm_engine_destroy", "hue_rhythm_engine_set_master_brightness",
                              "hue_rhythm_engine_process_pcm", "hue_rhythm_engine_process_tick",
                              "hue_rhythm_engine_advance_interpolation"};
    bind(resolve, "hue_rhythm_engine_create", m_create);
    bind(resolve, "hue_rhythm_engine_destroy", m_destroy);
    bind(resolve, "hue_rhythm_engine_set_intensity", m_setIntensity);
    // Only the first missing name is recorded, in this order: create, then set_intensity, then the
    // listed names.
    QString missing;
    if (!m_create)
        missing = QStringLiteral("hue_rhythm_engine_create");
    else if (!m_setIntensity)
        missing = QStringLiteral("hue_rhythm_engine_set_intensity");
    for (const char* name : required) {
        if (missing.isEmpty() && !resolve(name))
            missing = QString::fromLatin1(name);
    }
    if (!missing.isEmpty()) {
        AppLog::debug(QStringLiteral("[HueRhythmNativeFfi] Rhythm engine library not loaded: missing ") + missing);
        // No engine is created on this path, so every public call returns early.
        m_create = nullptr;
        m_setIntensity = nullptr;
        return;
    }
    // The fixtures and outputs come as a pair or not at all.
    bind(resolve, "hue_rhythm_engine_set_spatial_fixtures", m_setFixtures);
    bind(resolve, "hue_rhythm_engine_get_spatial_outputs", m_getOutputs);
    // If only one of the pair resolves, it is discarded, so fixtures are never sent without a way
    // to read the outputs.
    if (!m_setFixtures || !m_getOutputs) {
        m_setFixtures = nullptr;
        m_getOutputs = nullptr;
    }
    // One engine per binding, released in the destructor.
    m_engine = m_create(48000);
    m_available = m_engine != nullptr;
    AppLog::debug(m_available
                      ? QStringLiteral("[HueRhythmNativeFfi] Rhythm engine created")
                      : QStringLiteral("[HueRhythmNativeFfi] Rhythm engine could not be created; rhythm from this engine is unavailable"));
}

HueRhythmNativeFfi::~HueRhythmNativeFfi()
{
    // Nothing is destroyed when creation failed or was never attempted.
    if (m_engine && m_destroy)
        m_destroy(m_engine);
}

void HueRhythmNativeFfi::setIntensity(MusicSyncIntensity intensity)
{
    if (!m_available || !m_engine)
        return;
    m_setIntensity(m_engine, static_cast<int32_t>(intensity));
}

void HueRhythmNativeFfi::setSpatialFixtures(const QList<SpatialFixtureConfig>& fixtures)
{
    // An empty list sends nothing, so the engine is not told to clear its fixtures.
    if (!m_available || !m_engine || !m_setFixtures || fixtures.isEmpty())
        return;
    std::vector<FixtureRecord> records(static_cast<size_t>(fixtures.size()));
    // Zeroing fills the rest of each id with NULs, so every id ends within its 64 bytes.
    std::memset(records.data(), 0, records.size() * sizeof(FixtureRecord));
    for (qsizetype i = 0; i < fixtures.size(); ++i) {
        const SpatialFixtureConfig& f = fixtures[i];
        FixtureRecord& r = records[static_cast<size_t>(i)];
        // Each UTF-16 unit as its low byte, at most 63, then the NUL.
        const qsizetype units = std::min<qsizetype>(f.deviceId.size(), 63);
        for (qsizetype u = 0; u < units; ++u)
            r.deviceId[u] = static_cast<char>(f.deviceId.at(u).unicode() & 0xFF);
        r.segmentCount = f.segmentCount;
        r.startX = static_cast<float>(f.startX);
        r.startY = static_cast<float>(f.startY);
        r.startZ = static_cast<float>(f.startZ);
        r.endX = static_cast<float>(f.endX);
        r.endY = static_cast<float>(f.endY);
        r.endZ = static_cast<float>(f.endZ);
    }
    // The count is capped at INT32_MAX to fit the C parameter.
    m_setFixtures(m_engine, records.data(), static_cast<int32_t>(std::min<qsizetype>(records.size(), INT32_MAX)));
}

QList<SpatialSegmentOutput> HueRhythmNativeFfi::getSpatialOutputs()
{
    QList<SpatialSegmentOutput> outputs;
    if (!m_available || !m_engine || !m_getOutputs)
        return outputs;
    // kMaxOutputs zeroed records are offered, and the engine returns how many it filled.
    std::vector<OutputRecord> records(kMaxOutputs);
    std::memset(records.data(), 0, records.size() * sizeof(OutputRecord));
    const int32_t count = m_getOutputs(m_engine, records.data(), kMaxOutputs);
    // A count above kMaxOutputs is capped, and a negative count yields an empty list.
    for (int32_t i = 0; i < std::min(count, kMaxOutputs); ++i) {
        const OutputRecord& r = records[static_cast<size_t>(i)];
        SpatialSegmentOutput o;
        // strnlen stops at the field's end, so an id that fills all 64 bytes without a NUL is
        // still read in bounds.
        o.deviceId = QString::fromLatin1(r.deviceId, static_cast<qsizetype>(strnlen(r.deviceId, sizeof r.deviceId)));
        o.segmentIndex = r.segmentIndex;
        o.brightness = r.brightness;
        o.transitionCode = r.transitionCode;
        o.x = r.x;
        o.y = r.y;
        o.r = r.r;
        o.g = r.g;
        o.b = r.b;
        outputs.append(o);
    }
    return outputs;
}

}  // namespace quorvel
