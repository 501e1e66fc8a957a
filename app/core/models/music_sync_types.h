#pragma once

#include <QString>

#include <array>

namespace quorvel {

// How strongly the lights follow the music.
enum class MusicSyncIntensity { subtle, moderate, high, intense };

QString translationKey(MusicSyncIntensity intensity);
int level(MusicSyncIntensity intensity);

// The eight standard rhythm transition codes.
class RhythmTransitionCode {
public:
    static constexpr std::array<int, 8> kCodes = {0, 32, 64, 96, 128, 160, 192, 224};

    // The nearest standard code; a tie keeps the lower one.
    static int normalize(int code);
};

} // namespace quorvel
