#pragma once

#include "engine/audio/AudioEngine.h"

namespace engine {

// Plays nothing but keeps the state callers can observe: music counts as playing from play
// (or resume) until stop or pause, volumes are clamped to 0..1, and every started effect gets
// a fresh id.
class SilentAudioEngine final : public AudioEngine {
public:
    void preloadBackgroundMusic(const std::string&) override {}
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return _musicPlaying; }
    float backgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    void preloadEffect(const std::string&) override {}
    void unloadEffect(const std::string&) override {}
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan,
                        float gain) override;
    void stopEffect(unsigned) override {}
    void stopAllEffects() override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    float effectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;

private:
    bool _musicLoaded = false;
    bool _musicPlaying = false;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    unsigned _lastEffectId = 0;
};

} // namespace engine
