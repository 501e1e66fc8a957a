#pragma once

#include "core/models/music_sync_types.h"

#include <QList>
#include <QString>

#include <functional>

namespace quorvel {

// One light (or chain of light segments) placed in the room.
struct SpatialFixtureConfig {
    QString deviceId;
    int segmentCount = 1;
    double startX = 0, startY = 0, startZ = 0;
    double endX = 0, endY = 0, endZ = 0;
};

struct SpatialSegmentOutput {
    QString deviceId;
    int segmentIndex = 0;
    double brightness = 0;
    int transitionCode = 0;
    double x = 0, y = 0;
    double r = 0, g = 0, b = 0;
};

// The App's own rhythm engine, reached through the capture plug-in's C
// functions found by name in the running process. Separate from the engine
// the plug-in analyses audio with; this one is never fed or advanced, so
// its outputs stay empty until something advances it.
class HueRhythmNativeFfi {
public:
    // The address of a function by name, or null.
    using Resolver = std::function<void*(const char* name)>;

    static constexpr int kMaxOutputs = 128;

    // The process's binding, started on first use with the process image.
    static HueRhythmNativeFfi& instance();
    // Tests hand in their own resolver.
    explicit HueRhythmNativeFfi(const Resolver& resolver);
    // The engine it made goes with it.
    ~HueRhythmNativeFfi();
    HueRhythmNativeFfi(const HueRhythmNativeFfi&) = delete;
    HueRhythmNativeFfi& operator=(const HueRhythmNativeFfi&) = delete;

    bool isAvailable() const { return m_available; }
    bool hasSpatialFunctions() const { return m_setFixtures && m_getOutputs; }

    void setIntensity(MusicSyncIntensity intensity);
    // An empty list makes no call: the engine keeps its fixtures.
    void setSpatialFixtures(const QList<SpatialFixtureConfig>& fixtures);
    QList<SpatialSegmentOutput> getSpatialOutputs();

private:
    using Engine = void*;
    Engine (*m_create)(int32_t) = nullptr;
    void (*m_destroy)(Engine) = nullptr;
    void (*m_setIntensity)(Engine, int32_t) = nullptr;
    void (*m_setFixtures)(Engine, const void*, int32_t) = nullptr;
    int32_t (*m_getOutputs)(Engine, void*, int32_t) = nullptr;
    Engine m_engine = nullptr;
    bool m_available = false;
};

}  // namespace quorvel
