/*
 * Maps music sync intensities to translation keys and levels, and snaps transition codes to the
 * nearest standard code.
 */
#include "core/models/music_sync_types.h"

#include <cstdlib>

namespace quorvel {

QString translationKey(MusicSyncIntensity intensity)
{
    switch (intensity) {
    case MusicSyncIntensity::subtle:
        return QStringLiteral("rhythmIntensitySubtle");
    case MusicSyncIntensity::moderate:
        return QStringLiteral("rhythmIntensityModerate");
    case MusicSyncIntensity::high:
        return QStringLiteral("rhythmIntensityHigh");
    case MusicSyncIntensity::intense:
        return QStringLiteral("rhythmIntensityIntense");
    }
    return {};
}

int level(MusicSyncIntensity intensity)
{
    // The level is the enum position: subtle is 0 and intense is 3.
    return static_cast<int>(intensity);
}

int RhythmTransitionCode::normalize(int code)
{
    int best = kCodes.front();
    for (int candidate : kCodes) {
        // Differences are taken in long long so extreme int codes cannot overflow. The strict <
        // keeps the lower code on a tie: 48 gives 32, and 300 gives 224.
        if (std::abs(static_cast<long long>(candidate) - code) < std::abs(static_cast<long long>(best) - code))
            best = candidate;
    }
    return best;
}

} // namespace quorvel
