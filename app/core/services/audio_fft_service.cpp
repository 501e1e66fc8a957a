/*
 * Clamps the rhythm page's sensitivity level to 1..4, keeps it, and passes it to the native engine
 * binding as the matching intensity.
 */
#include "core/services/audio_fft_service.h"

#include "core/services/hue_rhythm_native_ffi.h"

#include <algorithm>

namespace quorvel {

AudioFftService& AudioFftService::instance()
{
    static AudioFftService* service = new AudioFftService(HueRhythmNativeFfi::instance());
    return *service;
}

AudioFftService::AudioFftService(HueRhythmNativeFfi& binding, QObject* parent) : QObject(parent), m_binding(binding) {}

MusicSyncIntensity AudioFftService::intensityForLevel(int level)
{
    // Level 1 gives enum value 0 and level 4 gives 3; a level of 9 clamps to 4 and gives 3.
    return static_cast<MusicSyncIntensity>(std::clamp(level, 1, 4) - 1);
}

void AudioFftService::setAnimationSensitivity(int level)
{
    const int clamped = std::clamp(level, 1, 4);
    if (clamped != m_animationSensitivity) {
        m_animationSensitivity = clamped;
        emit animationSensitivityChanged();
    }
    // Sent even when the level is unchanged, so a repeated call re-sends the value to the engine.
    m_binding.setIntensity(intensityForLevel(clamped));
}

}  // namespace quorvel

#include "moc_audio_fft_service.cpp"
