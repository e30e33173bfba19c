#pragma once

#include "engine/audio/AudioEngine.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// SDL_mixer playback (OGG, MP3, WAV). The audio device opens on first use; when there is none,
// one line is logged and every call does nothing.
class SdlAudioEngine final : public AudioEngine {
public:
    SdlAudioEngine();
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine&) = delete;
    SdlAudioEngine& operator=(const SdlAudioEngine&) = delete;

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    float backgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    void preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan,
                        float gain) override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    float effectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;

    // Whether the device is open (it opens on first use).
    bool deviceOpen() const { return _state == State::Open; }

private:
    enum class State { Closed, Open, Unavailable };

    // A chunk at another speed: resampled samples the chunk points into.
    struct Pitched {
        std::vector<unsigned char> samples;
        Mix_Chunk* chunk = nullptr;
    };

    bool ensureDevice();
    Mix_Music* music(const std::string& path);
    Mix_Chunk* effect(const std::string& path);
    Mix_Chunk* pitched(const std::string& path, Mix_Chunk* source, float pitch);
    void applyChannelVolume(int channel);

    State _state = State::Closed;
    int _frequency = 0;
    unsigned short _format = 0;
    int _channels = 0;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    std::string _musicPath;
    std::map<std::string, Mix_Music*> _music;
    std::map<std::string, Mix_Chunk*> _effects;
    std::map<std::pair<std::string, int>, Pitched> _pitched;
    std::vector<unsigned> _channelIds;
    std::vector<float> _channelGains;
    unsigned _lastEffectId = 0;
};

} // namespace engine
