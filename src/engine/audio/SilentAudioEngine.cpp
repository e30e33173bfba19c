/*
 * Updates a few flags and numbers in place of real playback. Loaded and playing are kept apart so
 * that a paused track can resume while a stopped one cannot.
 */
#include "engine/audio/SilentAudioEngine.h"

#include <algorithm>

namespace engine {

namespace {

// The comparison is false for NaN, so NaN gives 0 just as a negative volume does; 1.5 gives 1.
float clampVolume(float volume) {
    return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

} // namespace

void SilentAudioEngine::playBackgroundMusic(const std::string& path, bool) {
    _musicLoaded = !path.empty();
    _musicPlaying = _musicLoaded;
}

void SilentAudioEngine::stopBackgroundMusic() {
    _musicLoaded = false;
    _musicPlaying = false;
}

void SilentAudioEngine::pauseBackgroundMusic() {
    _musicPlaying = false;
}

void SilentAudioEngine::resumeBackgroundMusic() {
    _musicPlaying = _musicLoaded;
}

void SilentAudioEngine::setBackgroundMusicVolume(float volume) {
    _musicVolume = clampVolume(volume);
}

unsigned SilentAudioEngine::playEffect(const std::string& path, bool, float, float, float) {
    // Pre-increment makes the first id 1, which keeps 0 for an empty path.
    return path.empty() ? 0 : ++_lastEffectId;
}

void SilentAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
}

} // namespace engine
