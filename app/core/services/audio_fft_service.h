#pragma once

#include "core/models/music_sync_types.h"

#include <QObject>

namespace quorvel {

class HueRhythmNativeFfi;

// The only result there is: it carries nothing the App reads.
struct AudioFftResult {
    static AudioFftResult empty() { return {}; }
    bool operator==(const AudioFftResult&) const = default;
};

// Holds the music animation sensitivity of the rhythm page and hands it to
// the App's rhythm engine. It captures and analyses no sound: music analysis
// happens in the capture plug-in and arrives in its events.
class AudioFftService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int animationSensitivity READ animationSensitivity NOTIFY animationSensitivityChanged)
public:
    static AudioFftService& instance();
    // Tests hand in their own binding.
    explicit AudioFftService(HueRhythmNativeFfi& binding, QObject* parent = nullptr);

    int animationSensitivity() const { return m_animationSensitivity; }
    const AudioFftResult& result() const { return m_result; }

    // Levels 1..4 (clamped): subtle, moderate, high, intense.
    void setAnimationSensitivity(int level);
    static MusicSyncIntensity intensityForLevel(int level);

signals:
    void animationSensitivityChanged();
    // Listened to by the rhythm page; nothing here changes the result.
    void resultChanged();

private:
    HueRhythmNativeFfi& m_binding;
    int m_animationSensitivity = 2;
    AudioFftResult m_result;
};

}  // namespace quorvel
